#pragma once
// Packets as they travel: the header around a body.
#include "Logic/SocketMsg.h"

int BuildReqConnMsg(const ReqConnParams* params, SocketMsg* msg);
int BuildReqStatusMsg(const QString* protocal, SocketMsg* msg);

// Writes the ten header bytes for a body of `bodyLength` bytes.
void WritePacketHeader(uint8_t* packet, int id, int bodyLength);
int PacketMessageId(const uint8_t* packet);     // little-endian at offset 4
int PacketPayloadLength(const uint8_t* packet); // big-endian at offset 8
