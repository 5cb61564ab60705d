/*
 * Cuts packets out of a TCP byte stream. FramePacket finds one packet at the front of a stretch,
 * or says which tail to keep. FrameStretch calls it until the stretch runs out and hands each
 * packet to the callback in the same reused SocketMsg, rewriting only Data and Length, then leaves
 * any tail in carry.
 */
#include "Logic/PacketFramer.h"

#include <cstring>

FrameResult FramePacket(const uint8_t* data, int length, SocketMsg* msg)
{
    int search = 0;
    for (;;) {
        int i = search;
        while (i + 1 < length && !(data[i] == 0xBC && data[i + 1] == 0xDE))
            ++i;
        if (i + 1 >= length) {
            FrameResult none;
            if (length > 0 && data[length - 1] == 0xBC)
                none.keepFrom = length - 1;
            return none;
        }
        if (length - i < kPacketHeaderLength)
            return {false, 0, i};
        // The size is the header length plus the body length: header bytes 00 0A 00 1E give 10 +
        // 30 = 40.
        const int size = ((data[i + 6] << 8) | data[i + 7]) + ((data[i + 8] << 8) | data[i + 9]);
        // A size below the header's own ten bytes is as invalid as one above 4096:
        // taking it would consume nothing and find the same magic again.
        if (size > kMaxPacketLength || size < kPacketHeaderLength) {
            search = i + 2;
            continue;
        }
        if (length - i < size)
            return {false, 0, i};
        std::memcpy(msg->Data, data + i, size_t(size));
        msg->Length = size;
        // consumed counts the skipped bytes too, so three stray bytes before a 40-byte packet give
        // 43.
        return {true, i + size, -1};
    }
}

void FrameStretch(const uint8_t* stretch, int length, SocketMsg& msg, std::vector<uint8_t>& carry,
                  const std::function<void(SocketMsg&)>& packet)
{
    int pos = 0;
    while (pos < length) {
        const FrameResult r = FramePacket(stretch + pos, length - pos, &msg);
        if (!r.packet) {
            if (r.keepFrom < 0)
                carry.clear();
            else
                carry.assign(stretch + pos + r.keepFrom, stretch + length);
            return;
        }
        packet(msg);
        pos += r.consumed;
    }
    carry.clear();
}
