#pragma once
#include "records/CardRecord.h"
#include "store/DbAccess.h"

// SaveCard for many cards: the same lookup by code within the owner, then an
// update of every column of the row found or an insert, with the three
// statements compiled once for the connection and the
// values bound instead of written into the text. Each save takes the store's
// lock; run many inside a CStoreBatch so they share one transaction.
class CCardSaver {
public:
    // As CDbAccess::SaveCard: 0 saved, -1 failed; the record's ID becomes that
    // of the row found.
    static int Save(CardRecord& card);
};
