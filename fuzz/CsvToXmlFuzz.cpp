// Whatever the CSV reader takes must survive the XML card list it is sent as
// (an export, an Update To Device): written and read back, the same cards in
// every field the XML list writes (it never writes WebRelay, Tags and
// Frequency).
#include "FuzzScratch.h"
#include "cardlist/CsvCardList.h"
#include "cardlist/RfKeyXml.h"

#include <cstdio>
#include <cstdlib>

namespace {

int Flag(int value)
{
    return value == 1 ? 1 : 0;
}

bool SameInXml(const CardRecord& a, const CardRecord& b)
{
    return a.Name == b.Name && a.Code == b.Code && a.DoorNumber == b.DoorNumber &&
           a.TimeStart == b.TimeStart && a.TimeEnd == b.TimeEnd && Flag(a.Mon) == b.Mon &&
           Flag(a.Tue) == b.Tue && Flag(a.Wed) == b.Wed && Flag(a.Thur) == b.Thur &&
           Flag(a.Fri) == b.Fri && Flag(a.Sat) == b.Sat && Flag(a.Sun) == b.Sun;
}

void Fail(const char* what, const CardRecord* a, const CardRecord* b)
{
    std::fprintf(stderr, "%s\n", what);
    if (a)
        std::fprintf(stderr, "CSV: name [%s] code [%s]\n", qPrintable(a->Name),
                     qPrintable(a->Code));
    if (b)
        std::fprintf(stderr, "XML: name [%s] code [%s]\n", qPrintable(b->Name),
                     qPrintable(b->Code));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CardRecord* read = nullptr;
    if (!CCsvCardList::Parse(reinterpret_cast<const char*>(data), size, &read).isEmpty())
        return 0;
    const std::string path = FuzzScratch::Get().File("cards.xml");
    if (WriteRfxmlFile(read, path.c_str()) != 0)
        Fail("the XML card list could not be written", read, nullptr);
    CardRecord* back = nullptr;
    if (CRfKeyXml::LoadRfxmlFile(path.c_str(), &back) != 0 && read)
        Fail("the XML card list written could not be read", read, nullptr);
    const CardRecord* a = read;
    const CardRecord* b = back;
    for (; a && b; a = a->next, b = b->next)
        if (!SameInXml(*a, *b))
            Fail("a card changed on its way through the XML card list", a, b);
    if (a || b)
        Fail("the XML card list holds another number of cards", a, b);
    FreeCardList(read);
    FreeCardList(back);
    return 0;
}
