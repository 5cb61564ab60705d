// A card-list file from outside: whatever it reads, written and read again,
// must come back the same, and writing that again must give the same bytes.
#include "FuzzScratch.h"
#include "cardlist/RfKeyXml.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

void Free(CardRecord* list)
{
    while (list) {
        CardRecord* next = list->next;
        delete list;
        list = next;
    }
}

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
    if (CRfKeyXml::LoadRfxmlFile(input.c_str(), &read) != 0 || !read)
        return 0;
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
    Free(read);
    Free(again);
    return 0;
}
