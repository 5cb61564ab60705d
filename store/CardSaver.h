#pragma once
#include "store/CardRecord.h"

struct sqlite3_stmt;

// SaveCard for many cards: the same lookup by code within the owner, then an
// update of every column of the row found or an insert, with the three
// statements compiled once and the values bound instead of written into the
// text. Each save takes the store's lock; run many inside a CStoreBatch so they
// share one transaction.
class CCardSaver {
public:
    CCardSaver();
    ~CCardSaver();
    CCardSaver(const CCardSaver&) = delete;
    CCardSaver& operator=(const CCardSaver&) = delete;

    // As CDbAccess::SaveCard: 0 saved, -1 failed; the record's ID becomes that
    // of the row found.
    int Save(CardRecord& card);

private:
    sqlite3_stmt* m_lookup = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_update = nullptr;
};
