/*
 * Adds to a database that has the card table a per-owner change counter, a card-end table, two
 * card indexes and four triggers on RfcardInfo that count each change of an owner's card list.
 * Install holds the connection's lock, does nothing when RfcardInfo is absent or every object
 * already exists, and otherwise runs each statement of kInstall. Each statement says IF NOT
 * EXISTS, so a partial earlier install is completed without error.
 */
#include "store/CardMarks.h"

#include "store/CppSQLite3DB.h"
#include "store/CppSQLite3Exception.h"

#include <iterator>

namespace {

// Counts one change of the owner's list, opening its row at the first
// (one statement: a card written costs one more index look-up).
#define KV_COUNT_CHANGE(row)                                                                       \
    "INSERT INTO CardListChanges(Owner, Changes, Sent) VALUES (" row ".Owner, 1, 0) "              \
    "ON CONFLICT(Owner) DO UPDATE SET Changes = Changes + 1;"

// Every column of a card but its row version.
#define KV_CARD_FIELDS                                                                             \
    "ID, Name, Code, DoorNumber, Mon, Tue, Wed, Thur, Fri, Sat, Sun, TimeStart, TimeEnd, "         \
    "WebRelay, Tags, Frequency, Owner"

// Complete compares its count of names with this array's size, so an object added here must also
// be named in Complete's query. The update triggers watch every card column but the row version. A
// card moved from owner A to owner B counts once for A (UpdateOld) and once for B (UpdateNew). A
// card edited within A counts only once, because UpdateNew needs the owner to differ.
const char* const kInstall[] = {
    "CREATE TABLE IF NOT EXISTS CardListChanges ("
    " Owner TEXT PRIMARY KEY, Changes INTEGER NOT NULL, Sent INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS RfcardEnds (CardID INTEGER PRIMARY KEY, Ends TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS RfcardEndsByEnd ON RfcardEnds(Ends)",
    "CREATE INDEX IF NOT EXISTS RfcardInfoByUpperCode ON RfcardInfo(upper(Code))",
    "CREATE INDEX IF NOT EXISTS RfcardInfoByName ON RfcardInfo(Name)",
    "CREATE TRIGGER IF NOT EXISTS CardListChangesInsert AFTER INSERT ON RfcardInfo"
    " WHEN new.Owner IS NOT NULL BEGIN " KV_COUNT_CHANGE("new") " END",
    "CREATE TRIGGER IF NOT EXISTS CardListChangesDelete AFTER DELETE ON RfcardInfo"
    " WHEN old.Owner IS NOT NULL BEGIN " KV_COUNT_CHANGE("old") " END",
    // A row version moving on (store/RowVersions.h) is no change of the list.
    "CREATE TRIGGER IF NOT EXISTS CardListChangesUpdateOld AFTER UPDATE OF " KV_CARD_FIELDS
    " ON RfcardInfo"
    " WHEN old.Owner IS NOT NULL BEGIN " KV_COUNT_CHANGE("old") " END",
    "CREATE TRIGGER IF NOT EXISTS CardListChangesUpdateNew AFTER UPDATE OF " KV_CARD_FIELDS
    " ON RfcardInfo"
    " WHEN new.Owner IS NOT NULL AND old.Owner IS NOT new.Owner BEGIN " KV_COUNT_CHANGE(
        "new") " END",
};

// True only when all the objects of kInstall exist; a count query that returns no row reads as
// incomplete.
bool Complete(CppSQLite3DB& db)
{
    CppSQLite3Query q = db.Query(QStringLiteral(
        "select count(*) from sqlite_master where name in ('CardListChanges', 'RfcardEnds',"
        " 'RfcardEndsByEnd', 'RfcardInfoByUpperCode', 'RfcardInfoByName', 'CardListChangesInsert',"
        " 'CardListChangesDelete', 'CardListChangesUpdateOld', 'CardListChangesUpdateNew')"));
    return !q.AtEnd() && q.IntField(0) == int(std::size(kInstall));
}

// The indexes and triggers are made on RfcardInfo, so Install does nothing in a database without
// it.
bool HasCardTable(CppSQLite3DB& db)
{
    return !db.Query(QStringLiteral("select 1 from sqlite_master where type='table' and "
                                    "name='RfcardInfo'"))
                .AtEnd();
}

} // namespace

void CCardMarks::Install(CppSQLite3DB& db)
{
    std::lock_guard guard(db.Lock());
    if (!HasCardTable(db) || Complete(db))
        return;
    for (const char* sql : kInstall)
        db.Execute(QString::fromLatin1(sql));
}
