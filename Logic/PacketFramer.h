#pragma once
#include "Logic/SocketMsg.h"

#include <functional>
#include <vector>

// What one look at the start of a stretch found.
struct FrameResult {
    bool packet = false; // a packet was copied into the record
    int consumed = 0;    // with a packet: bytes used up to its end
    int keepFrom = -1;   // without: first byte to keep for the next receive, -1 none
};

// Finds the next packet in a stretch of a byte stream: skips bytes before the
// magic BC DE, keeps a trailing lone BC, and skips two bytes past a header that
// announces more than 4096 bytes.
FrameResult FramePacket(const uint8_t* data, int length, SocketMsg* msg);

// Cuts one connection's stream: `stretch` holds what the connection carried
// over from its earlier receives followed by what it just received. Each whole
// packet is copied into `msg` and handed to `packet`; the unconsumed tail, never
// longer than one packet, is left in `carry` for the next receive.
void FrameStretch(const uint8_t* stretch, int length, SocketMsg& msg, std::vector<uint8_t>& carry,
                  const std::function<void(SocketMsg&)>& packet);
