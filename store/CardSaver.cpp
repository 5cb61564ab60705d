/*
 * Runs the store's bound card save inside WriteInTransaction and returns its result.
 */
#include "store/CardSaver.h"

#include "store/StoreBackend.h"

int CCardSaver::Save(CardRecord& card)
{
    return WriteInTransaction(Store(), [&] { return Store().SaveCardBound(card); });
}
