// A device connection's byte stream, received in pieces of any size: the
// carry-over between receives must never outgrow its buffer, every packet
// handed on must be whole, and the pieces must give the same packets as the
// whole stream framed at once.
#include "Logic/PacketFramer.h"

#include <cstdlib>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>

namespace {

using Packets = std::vector<std::vector<uint8_t>>;

void Collect(Packets& into, const SocketMsg& msg)
{
    const uint8_t* d = msg.Data;
    const int announced = ((d[6] << 8) | d[7]) + ((d[8] << 8) | d[9]);
    if (msg.Length < kPacketHeaderLength || msg.Length > kMaxPacketLength || d[0] != 0xBC ||
        d[1] != 0xDE || announced != msg.Length)
        std::abort();
    into.emplace_back(d, d + msg.Length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    auto msg = std::make_unique<SocketMsg>();
    std::vector<uint8_t> stream;
    std::vector<uint8_t> carry;
    Packets pieces;
    // As the server's receive buffer: the carry-over, then one receive of at most a packet.
    std::vector<uint8_t> stretch(2 * kMaxPacketLength);
    while (input.remaining_bytes() > 0) {
        const size_t want = input.ConsumeIntegralInRange<size_t>(1, kMaxPacketLength);
        const std::vector<uint8_t> got = input.ConsumeBytes<uint8_t>(want);
        if (got.empty())
            break;
        if (carry.size() > size_t(kMaxPacketLength))
            std::abort();
        if (!carry.empty())
            std::memcpy(stretch.data(), carry.data(), carry.size());
        std::memcpy(stretch.data() + carry.size(), got.data(), got.size());
        FrameStretch(stretch.data(), int(carry.size() + got.size()), *msg, carry,
                     [&](SocketMsg& m) { Collect(pieces, m); });
        stream.insert(stream.end(), got.begin(), got.end());
    }

    Packets whole;
    std::vector<uint8_t> rest;
    FrameStretch(stream.data(), int(stream.size()), *msg, rest,
                 [&](SocketMsg& m) { Collect(whole, m); });
    if (whole != pieces || rest != carry)
        std::abort();
    return 0;
}
