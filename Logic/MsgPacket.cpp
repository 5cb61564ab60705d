/*
 * Frames request messages for the wire: BuildPacket zeroes the record, has a CMsgHandle builder
 * write the body just past the header, then writes the header once the body's length is known. The
 * two public builders only check pointers and pick the message id and body writer.
 */
#include "Logic/MsgPacket.h"

#include "Logic/MsgHandle.h"

#include <cstring>

void WritePacketHeader(uint8_t* packet, int id, int bodyLength)
{
    packet[0] = 0xBC;
    packet[1] = 0xDE;
    packet[2] = 0;
    packet[3] = 0;
    // The id goes low byte first, so 0x0102 becomes 02 01.
    packet[4] = uint8_t(id & 0xFF);
    packet[5] = uint8_t((id >> 8) & 0xFF);
    packet[6] = 0;
    // Bytes 6–7 hold the header length and 8–9 the body length, both big-endian; the framer adds
    // them, so a 30-byte body gives 10 + 30 = 40 bytes.
    packet[7] = kPacketHeaderLength;
    packet[8] = uint8_t((bodyLength >> 8) & 0xFF);
    packet[9] = uint8_t(bodyLength & 0xFF);
}

int PacketMessageId(const uint8_t* packet)
{
    return packet[4] | (packet[5] << 8);
}

int PacketPayloadLength(const uint8_t* packet)
{
    return (packet[8] << 8) | packet[9];
}

namespace {

template <class Build> int BuildPacket(SocketMsg* msg, int id, Build build)
{
    std::memset(msg, 0, sizeof *msg);
    int length = 0;
    // On a failed body the record stays all zeros, Length included.
    if (build(reinterpret_cast<char*>(msg->Data + kPacketHeaderLength), &length) != 0)
        return -1;
    WritePacketHeader(msg->Data, id, length);
    msg->Length = length + kPacketHeaderLength;
    return 0;
}

} // namespace

int BuildReqConnMsg(const ReqConnParams* params, SocketMsg* msg)
{
    if (!params || !msg)
        return -1;
    return BuildPacket(msg, MSG_ID_REQUEST_CONNECTION, [&](char* body, int* length) {
        return CMsgHandle::BuildRequestConnection(body, params, length);
    });
}

int BuildReqStatusMsg(const QString* protocal, SocketMsg* msg)
{
    if (!protocal || !msg)
        return -1;
    return BuildPacket(msg, MSG_ID_REQUEST_STATUS, [&](char* body, int* length) {
        return CMsgHandle::BuildRequestStatus(body, protocal, length);
    });
}
