#include "store/CardSaver.h"

#include "store/BoundStatement.h"
#include "store/CppSQLite3DB.h"

#include <sqlite3.h>

namespace {

// Column order of the insert's and the update's values: Name ... Owner as
// ?1 ... ?16, and the update's row ID as ?17.
const char16_t kLookup[] = u"select ID from RfcardInfo where Code=?1 and Owner=?2";
const char16_t kInsert[] =
    u"insert into RfcardInfo(Name, Code, DoorNumber, Mon, Tue, Wed, Thur, Fri, Sat, Sun, "
    u"TimeStart, TimeEnd, WebRelay, Tags, Frequency, Owner) "
    u"values(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)";
const char16_t kUpdate[] =
    u"update RfcardInfo set Name=?1, Code=?2, DoorNumber=?3, Mon=?4, Tue=?5, Wed=?6, Thur=?7, "
    u"Fri=?8, Sat=?9, Sun=?10, TimeStart=?11, TimeEnd=?12, WebRelay=?13, Tags=?14, "
    u"Frequency=?15, Owner=?16 where ID=?17";

void BindCard(sqlite3_stmt* stmt, const CardRecord& c)
{
    BindText(stmt, 1, c.Name);
    BindText(stmt, 2, c.Code);
    BindText(stmt, 3, c.DoorNumber);
    const int days[] = {c.Mon, c.Tue, c.Wed, c.Thur, c.Fri, c.Sat, c.Sun};
    for (int i = 0; i < 7; ++i)
        sqlite3_bind_int(stmt, 4 + i, days[i]);
    BindText(stmt, 11, c.TimeStart);
    BindText(stmt, 12, c.TimeEnd);
    sqlite3_bind_int(stmt, 13, c.WebRelay);
    sqlite3_bind_int(stmt, 14, c.Tags);
    sqlite3_bind_int(stmt, 15, c.Frequency);
    BindText(stmt, 16, c.Owner);
}

} // namespace

int CCardSaver::Save(CardRecord& card)
{
    CppSQLite3DB& db = CppSQLite3DB::GetInstance();
    std::lock_guard guard(db.Lock());
    sqlite3_stmt* const lookup = db.Cached(kLookup);
    sqlite3_stmt* const insert = db.Cached(kInsert);
    sqlite3_stmt* const update = db.Cached(kUpdate);
    if (!lookup || !insert || !update)
        return -1;
    // Every matching row is read and the last one wins, as SaveCard's lookup
    // does; a failed lookup counts as no row.
    bool exists = false;
    BindText(lookup, 1, card.Code);
    BindText(lookup, 2, card.Owner);
    int rc;
    while ((rc = sqlite3_step(lookup)) == SQLITE_ROW) {
        card.ID = sqlite3_column_int(lookup, 0);
        exists = true;
    }
    sqlite3_reset(lookup);
    sqlite3_clear_bindings(lookup);
    if (rc != SQLITE_DONE)
        exists = false;
    sqlite3_stmt* write = exists ? update : insert;
    BindCard(write, card);
    if (exists)
        sqlite3_bind_int(write, 17, card.ID);
    return RunToEnd(write) ? 0 : -1;
}
