/*
 * Builds and reads an index of each owner's cards in blocks. Install holds the lock and acts only
 * when RfcardInfo exists and any of the five parts is missing. It then drops all five and makes
 * them again: the table, its filling from the cards, and the triggers that keep each block's count
 * N current. Count sums an owner's N, and Locate walks its blocks in StartID order until an offset
 * falls inside one.
 */
#include "store/CardPages.h"

#include "store/CppSQLite3DB.h"
#include "store/CppSQLite3Exception.h"
#include "store/DbAccess.h"

namespace {

// The block that holds card ID `id` of `owner` (both trigger row references).
#define KV_BLOCK_OF(owner, id)                                                                     \
    "(SELECT max(StartID) FROM RfcardBlocks WHERE Owner = " owner " AND StartID <= " id ")"

// Adds a card to its block, first opening a block where none holds it yet.
// Only a card appended after every other card of its owner may open a new
// block behind a full last one, so a block never needs to be cut in two.
#define KV_ADD_CARD(split)                                                                         \
    "INSERT INTO RfcardBlocks(Owner, StartID, N) SELECT new.Owner, new.ID, 0 "                     \
    "WHERE NOT EXISTS (SELECT 1 FROM RfcardBlocks WHERE Owner = new.Owner AND StartID <= "         \
    "new.ID)" split ";"                                                                            \
    "UPDATE RfcardBlocks SET N = N + 1 WHERE Owner = new.Owner AND StartID = " KV_BLOCK_OF(        \
        "new.Owner", "new.ID") ";"

// Takes one from the block that held the card. It then deletes that block if it is empty, finding
// the same block again because its row still exists. A block's StartID may stay after that card is
// gone, since only the counts and the order matter.
#define KV_REMOVE_CARD                                                                             \
    "UPDATE RfcardBlocks SET N = N - 1 WHERE Owner = old.Owner AND StartID = " KV_BLOCK_OF(        \
        "old.Owner", "old.ID") ";"                                                                 \
                               "DELETE FROM RfcardBlocks WHERE Owner = old.Owner AND N <= 0 AND "  \
                               "StartID = " KV_BLOCK_OF("old.Owner", "old.ID") ";"

// Table, filling and triggers, one statement each; the table comes first.
const char* const kInstall[] = {
    "CREATE TABLE RfcardBlocks ("
    " Owner TEXT NOT NULL, StartID INTEGER NOT NULL, N INTEGER NOT NULL,"
    " PRIMARY KEY (Owner, StartID)) WITHOUT ROWID",
    "INSERT INTO RfcardBlocks(Owner, StartID, N)"
    " SELECT Owner, min(ID), count(*) FROM (SELECT Owner, ID,"
    "  (row_number() OVER (PARTITION BY Owner ORDER BY ID) - 1) / 1008 AS Block"
    "  FROM RfcardInfo WHERE Owner IS NOT NULL) GROUP BY Owner, Block",
    "CREATE TRIGGER RfcardBlocksInsert AFTER INSERT ON RfcardInfo WHEN new.Owner IS NOT NULL "
    "BEGIN " KV_ADD_CARD(
        " OR ((SELECT N FROM RfcardBlocks WHERE Owner = new.Owner ORDER BY StartID DESC LIMIT 1)"
        " >= 1008 AND new.ID >= (SELECT max(ID) FROM RfcardInfo WHERE Owner = new.Owner))") " END",
    "CREATE TRIGGER RfcardBlocksDelete AFTER DELETE ON RfcardInfo WHEN old.Owner IS NOT NULL "
    "BEGIN " KV_REMOVE_CARD " END",
    "CREATE TRIGGER RfcardBlocksMoveOut AFTER UPDATE OF Owner, ID ON RfcardInfo"
    " WHEN old.Owner IS NOT NULL AND (old.Owner IS NOT new.Owner OR old.ID <> new.ID) "
    "BEGIN " KV_REMOVE_CARD " END",
    "CREATE TRIGGER RfcardBlocksMoveIn AFTER UPDATE OF Owner, ID ON RfcardInfo"
    " WHEN new.Owner IS NOT NULL AND (old.Owner IS NOT new.Owner OR old.ID <> new.ID) "
    "BEGIN " KV_ADD_CARD("") " END",
};

// The table comes first because Install drops it as a table and the rest as triggers. PresentParts
// counts these same five names.
const char* const kParts[] = {"RfcardBlocks", "RfcardBlocksInsert", "RfcardBlocksDelete",
                              "RfcardBlocksMoveOut", "RfcardBlocksMoveIn"};

// The owner's blocks in order; the owner is ?1.
const QString kBlocksOf =
    QStringLiteral("select StartID, N from RfcardBlocks where Owner=?1 order by StartID");

} // namespace

// The fill statement and the insert trigger write 1008 as text. Take an owner with IDs 1..1008 in
// one block: appending ID 2000 as the newest card opens a block at 2000 with N 1. An ID below the
// owner's max joins the block before it, so a block's N can pass 1008.
static_assert(CCardPages::kBlock == 1008, "the triggers' block size");

namespace {
// The fill and the triggers read RfcardInfo, so Install does nothing without it.
bool HasCardTable(CppSQLite3DB& db)
{
    return !db.Query(QStringLiteral("select 1 from sqlite_master where type='table' and "
                                    "name='RfcardInfo'"))
                .AtEnd();
}

// The number of the five parts present; 0 if the count query returns no row.
int PresentParts(CppSQLite3DB& db)
{
    CppSQLite3Query q = db.Query(QStringLiteral(
        "select count(*) from sqlite_master where name in ('RfcardBlocks', 'RfcardBlocksInsert',"
        " 'RfcardBlocksDelete', 'RfcardBlocksMoveOut', 'RfcardBlocksMoveIn')"));
    return q.AtEnd() ? 0 : q.IntField(0);
}
} // namespace

void CCardPages::Install(CppSQLite3DB& db)
{
    // Holds the connection's re-entrant lock across the check and the rebuild, so another thread's
    // statement cannot run between them.
    std::lock_guard guard(db.Lock());
    // Any part missing means the blocks may no longer match the cards, since triggers only count
    // changes made while they exist. So everything is dropped and refilled.
    if (!HasCardTable(db) || PresentParts(db) == int(std::size(kParts)))
        return;
    // Whatever part is missing, the blocks are made afresh from the cards.
    for (const char* part : kParts)
        db.Execute(
            QStringLiteral("drop %1 if exists %2")
                .arg(QLatin1String(part == kParts[0] ? "table" : "trigger"), QLatin1String(part)));
    // The fill numbers each owner's cards by ID and groups positions by 1008. For example, 2500
    // cards give blocks of 1008, 1008 and 484, each starting at its first card's ID.
    for (const char* sql : kInstall)
        db.Execute(QString::fromLatin1(sql));
}

// An owner without blocks gives 0 through coalesce; any store error gives -1.
int CCardPages::Count(const QString& owner)
{
    try {
        CppSQLite3Query q = CppSQLite3DB::GetInstance().Query(
            QStringLiteral("select coalesce(sum(N), 0) from RfcardBlocks where Owner=?1"), {owner});
        return q.AtEnd() ? 0 : q.IntField(0);
    } catch (const CppSQLite3Exception&) {
        return -1;
    }
}

// Take blocks (1, 1008) and (2000, 500) with offset 1010. The first block fails 1010 < 1008, so
// before becomes 1008. The second passes 1010 < 1508, giving startId 2000 and skip 2. The card is
// the third of the owner's cards from ID 2000 on.
bool CCardPages::Locate(const QString& owner, int offset, int& startId, int& skip)
{
    // A negative offset is refused before any query.
    if (offset < 0)
        return false;
    try {
        CppSQLite3Query q = CppSQLite3DB::GetInstance().Query(kBlocksOf, {owner});
        for (int before = 0; !q.AtEnd(); q.MoveNext()) {
            const int n = q.IntField(1);
            if (offset < before + n) {
                startId = q.IntField(0);
                skip = offset - before;
                return true;
            }
            before += n;
        }
    } catch (const CppSQLite3Exception&) {
    }
    // Past the end, or after a swallowed store error, the out values are left unchanged.
    return false;
}
