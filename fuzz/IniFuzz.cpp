// A settings file from outside, then one value written into it: the value must
// read back exactly as written, and every other key must keep its value.
#include "FuzzScratch.h"
#include "base/IniFile.h"

#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

namespace {

// The keys the program keeps, and the spellings a hand-edited file may use.
const char* const kSections[] = {"HttpAuth", "Other"};
const char* const kKeys[] = {"AuthMode", "User", "Password"};
// Passed as the last argument of every read below.
constexpr int kBig = 1 << 20;

struct Seen {
    QString values[std::size(kSections)][std::size(kKeys)];
};

Seen ReadEverything(const CIniFile& ini)
{
    Seen seen;
    for (size_t s = 0; s < std::size(kSections); ++s)
        for (size_t k = 0; k < std::size(kKeys); ++k)
            seen.values[s][k] =
                ini.ReadString(QString::fromLatin1(kSections[s]), QString::fromLatin1(kKeys[k]),
                               QStringLiteral("<none>"), kBig);
    return seen;
}

// how 0 keeps the spelling, 1 lowers it and 2 raises it: "AuthMode" becomes "authmode" or
// "AUTHMODE". The check below expects a write under any of these to read back under the program's
// own spelling.
QString Spelled(const char* name, int how)
{
    const QString text = QString::fromLatin1(name);
    return how == 1 ? text.toLower() : how == 2 ? text.toUpper() : text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input is taken in a fixed order: section, key, spelling, value, and the rest as the
    // file's content.
    FuzzedDataProvider input(data, size);
    const size_t s = input.ConsumeIntegralInRange<size_t>(0, std::size(kSections) - 1);
    const size_t k = input.ConsumeIntegralInRange<size_t>(0, std::size(kKeys) - 1);
    const int how = input.ConsumeIntegralInRange<int>(0, 2);
    const QString value = QString::fromUtf8(input.ConsumeRandomLengthString(256));
    const std::string file = input.ConsumeRemainingBytesAsString();

    const std::string path = FuzzScratch::Get().File("Setting.ini");
    if (!FuzzScratch::Write(path, file.data(), file.size()))
        std::abort();
    const CIniFile ini(QString::fromStdString(path));
    const Seen before = ReadEverything(ini);

    // A value holding a line break must be refused with a non-zero result. Any other value must be
    // accepted with 0.
    const bool breaks = value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'));
    const int written = ini.WriteString(Spelled(kSections[s], how), Spelled(kKeys[k], how), value);
    if (breaks != (written != 0))
        std::abort();
    // After a refused write, nothing more is checked.
    if (written != 0)
        return 0;

    const Seen after = ReadEverything(ini);
    for (size_t s2 = 0; s2 < std::size(kSections); ++s2)
        for (size_t k2 = 0; k2 < std::size(kKeys); ++k2) {
            // The one pair written must read back as the new value. Every other pair must still
            // read what it read before the write.
            const QString& expected = s2 == s && k2 == k ? value : before.values[s2][k2];
            if (after.values[s2][k2] != expected)
                std::abort();
        }
    // Its result is not checked; the call only has to get through whatever text the key holds.
    ini.ReadInt(Spelled(kSections[s], how), Spelled(kKeys[k], how), -1);
    return 0;
}
