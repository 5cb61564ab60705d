// A card-list file from outside: whatever it reads, written and read again,
// must come back the same, and writing that again must give the same bytes.
// Read in small groups it must give the same outcome and the same cards as
// read whole; the input's first byte sets the group size.
#include "FuzzScratch.h"
#include "cardlist/RfKeyXml.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

int Flag(int value)
{
    return value == 1 ? 1 : 0;
}

// What a file keeps of a card: the texts, and each weekday as 1 or 0.
bool SameAsWritten(const CardRecord& a, const CardRecord& b)
{
    return a.Name == b.Name && a.Code == b.Code && a.DoorNumber == b.DoorNumber &&
           a.TimeStart == b.TimeStart && a.TimeEnd == b.TimeEnd && Flag(a.Mon) == b.Mon &&
           Flag(a.Tue) == b.Tue && Flag(a.Wed) == b.Wed && Flag(a.Thur) == b.Thur &&
           Flag(a.Fri) == b.Fri && Flag(a.Sat) == b.Sat && Flag(a.Sun) == b.Sun;
}

bool SameCard(const CardRecord& a, const CardRecord& b)
{
    return a.ID == b.ID && a.Mon == b.Mon && a.Tue == b.Tue && a.Wed == b.Wed && a.Thur == b.Thur &&
           a.Fri == b.Fri && a.Sat == b.Sat && a.Sun == b.Sun && a.WebRelay == b.WebRelay &&
           a.Tags == b.Tags && a.Frequency == b.Frequency && a.DoorNumber == b.DoorNumber &&
           a.Name == b.Name && a.Code == b.Code && a.TimeStart == b.TimeStart &&
           a.TimeEnd == b.TimeEnd && a.Owner == b.Owner;
}

// The grouped reading against the whole one on the same file.
void CheckGroups(const std::string& path, int group, int wholeResult, const CardRecord* whole)
{
    const CardRecord* expected = whole;
    bool same = true;
    const int result = CRfKeyXml::ReadRfxmlGroups(
        path.c_str(),
        [&](const CardRecord* chain) {
            for (; chain; chain = chain->next, expected = expected ? expected->next : nullptr)
                same = same && expected && SameCard(*chain, *expected);
        },
        group);
    if (result != wholeResult || !same || expected)
        std::abort();
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzScratch& scratch = FuzzScratch::Get();
    const std::string input = scratch.File("input.xml");
    const std::string first = scratch.File("first.xml");
    const std::string second = scratch.File("second.xml");
    if (!FuzzScratch::Write(input, data, size))
        std::abort();

    CardRecord* read = nullptr;
    const int result = CRfKeyXml::LoadRfxmlFile(input.c_str(), &read);
    CheckGroups(input, size > 0 ? data[0] % 8 + 1 : 1, result, read);
    if (result != 0 || !read) {
        FreeCardList(read);
        return 0;
    }
    if (WriteRfxmlFile(read, first.c_str()) != 0)
        std::abort();
    CardRecord* again = nullptr;
    if (CRfKeyXml::LoadRfxmlFile(first.c_str(), &again) != 0)
        std::abort();
    int number = 1;
    const CardRecord* a = read;
    const CardRecord* b = again;
    for (; a && b; a = a->next, b = b->next, ++number) {
        if (!SameAsWritten(*a, *b) || b->ID != number)
            std::abort();
    }
    if (a || b)
        std::abort();
    if (WriteRfxmlFile(again, second.c_str()) != 0 || ReadAll(first) != ReadAll(second))
        std::abort();
    FreeCardList(read);
    FreeCardList(again);
    return 0;
}
