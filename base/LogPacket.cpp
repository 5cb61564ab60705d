/*
 * Encodes a log line as a datagram of little-endian 16-bit units (a marker, the level, a tag
 * padded to 16 units, then the text), and Decode reverses it for any even length from the header
 * size up.
 */
#include "base/LogPacket.h"

#include <iterator>

namespace LogPacket {

namespace {
const char16_t kTag[] = u"Kestrovane";
// The tag field is always 16 units; shorter tags are padded with zero units, where Decode stops
// reading the tag.
constexpr int kTagUnits = 16;

char16_t UnitAt(const QByteArray& in, qsizetype off)
{
    return static_cast<char16_t>(static_cast<unsigned char>(in[off]) |
                                 (static_cast<unsigned char>(in[off + 1]) << 8));
}
} // namespace

QByteArray Build(int level, const QString& text)
{
    // Text longer than kMaxTextUnits is left out entirely, giving a header-only packet rather than
    // a truncated one.
    const bool fits = text.size() <= kMaxTextUnits;
    // Sized once and filled in place: every unit little-endian.
    QByteArray out(kHeaderSize + (fits ? 2 * text.size() : 0), Qt::Uninitialized);
    char* at = out.data();
    const auto put = [&at](char16_t u) {
        *at++ = static_cast<char>(u & 0xFF);
        *at++ = static_cast<char>(u >> 8);
    };
    put(0xBFBE);
    put(static_cast<char16_t>(level));
    constexpr int kTagLength = int(std::size(kTag)) - 1;
    for (int i = 0; i < kTagUnits; ++i)
        put(i < kTagLength ? kTag[i] : u'\0');
    if (fits)
        for (QChar c : text)
            put(c.unicode());
    return out;
}

std::optional<Decoded> Decode(const QByteArray& d)
{
    if (d.size() < kHeaderSize || d.size() % 2 != 0 || UnitAt(d, 0) != 0xBFBE)
        return std::nullopt;
    Decoded r;
    r.level = UnitAt(d, 2);
    for (int i = 0; i < kTagUnits; ++i) {
        const char16_t u = UnitAt(d, 4 + 2 * i);
        if (u == 0)
            break;
        r.tag += QChar(u);
    }
    for (qsizetype off = kHeaderSize; off < d.size(); off += 2)
        r.text += QChar(UnitAt(d, off));
    return r;
}

} // namespace LogPacket
