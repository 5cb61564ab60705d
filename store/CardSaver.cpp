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

sqlite3_stmt* Prepare(const char16_t* sql)
{
    sqlite3* db = CppSQLite3DB::GetInstance().Handle();
    sqlite3_stmt* stmt = nullptr;
    if (db &&
        sqlite3_prepare16_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    return stmt;
}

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

CCardSaver::CCardSaver()
{
    std::lock_guard guard(CppSQLite3DB::GetInstance().Lock());
    m_lookup = Prepare(kLookup);
    m_insert = Prepare(kInsert);
    m_update = Prepare(kUpdate);
}

CCardSaver::~CCardSaver()
{
    std::lock_guard guard(CppSQLite3DB::GetInstance().Lock());
    sqlite3_finalize(m_lookup);
    sqlite3_finalize(m_insert);
    sqlite3_finalize(m_update);
}

int CCardSaver::Save(CardRecord& card)
{
    if (!m_lookup || !m_insert || !m_update)
        return -1;
    std::lock_guard guard(CppSQLite3DB::GetInstance().Lock());
    // Every matching row is read and the last one wins, as SaveCard's lookup
    // does; a failed lookup counts as no row.
    bool exists = false;
    BindText(m_lookup, 1, card.Code);
    BindText(m_lookup, 2, card.Owner);
    int rc;
    while ((rc = sqlite3_step(m_lookup)) == SQLITE_ROW) {
        card.ID = sqlite3_column_int(m_lookup, 0);
        exists = true;
    }
    sqlite3_reset(m_lookup);
    sqlite3_clear_bindings(m_lookup);
    if (rc != SQLITE_DONE)
        exists = false;
    sqlite3_stmt* write = exists ? m_update : m_insert;
    BindCard(write, card);
    if (exists)
        sqlite3_bind_int(write, 17, card.ID);
    return RunToEnd(write) ? 0 : -1;
}
