#include "store/CardSaver.h"

#include "store/StoreBackend.h"

int CCardSaver::Save(CardRecord& card)
{
    return Store().SaveCardBound(card);
}
