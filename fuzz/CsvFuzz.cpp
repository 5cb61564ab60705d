// A CSV card list from outside: whatever it reads, written and read again,
// must give the same file.
#include "cardlist/CsvCardList.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CardRecord* read = nullptr;
    if (!CCsvCardList::Parse(reinterpret_cast<const char*>(data), size, &read).isEmpty())
        return 0;
    const QByteArray written = CCsvCardList::Format(read);
    CardRecord* again = nullptr;
    if (!CCsvCardList::Parse(written.constData(), size_t(written.size()), &again).isEmpty() ||
        CCsvCardList::Format(again) != written)
        std::abort();
    FreeCardList(read);
    FreeCardList(again);
    return 0;
}
