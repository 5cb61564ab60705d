/*
 * Checks that the store's page blocks give the same pages and counts as reading an owner's whole
 * card list and cutting it into pages of kPage. AddCards inserts numbered cards with plain SQL on
 * either backend, outside the program's save path, so the blocks must follow changes made directly
 * in RfcardInfo. ExpectPagesAsPlainList compares both ways of reading for one owner. The tests
 * change the table in steps (deletes, owner moves, appends, a refused insert, a file with missing
 * blocks) and compare after each.
 */
#include "store/CardPages.h"
#include "store/CppSQLite3DB.h"
#include "store/DbAccess.h"
#include "store/SqliteStore.h"
#include "store/StoreBackend.h"
#include "support/StoreBackends.h"
#include "support/TestProgramDir.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The page length of every ListCardsPage call, and the step between PageLocate checks.
constexpr int kPage = 18;

CppSQLite3DB& Sql()
{
    return CppSQLite3DB::GetInstance();
}

// Takes ownership of the chain: after copying the IDs in list order it frees the chain, so callers
// must not use `head` afterwards.
std::vector<int> Ids(CardRecord* head)
{
    std::vector<int> ids;
    for (CardRecord* c = head; c; c = c->next)
        ids.push_back(c->ID);
    FreeCardList(head);
    return ids;
}

// Cards numbered from..to, owner by number: every third card is device 11's,
// the others device 1's, so each device's IDs have gaps from the start.
void AddCards(int from, int to)
{
    // Both branches give card i the name H<i> and an eight-digit upper-case hex code; for example,
    // i = 4000 gets 00000FA0. Owner is '11;' when i % 3 is 0, so card 3 is device 11's and cards 1
    // and 2 are device 1's.
    if (Store().Type() == CStoreBackend::Kind::Postgres) {
        ASSERT_EQ(Store().Execute(
                      QStringLiteral(
                          "insert into RfcardInfo(Name, Code, DoorNumber, Mon, Tue, Wed, Thur, "
                          "Fri, Sat, Sun, TimeStart, TimeEnd, WebRelay, Tags, Frequency, Owner) "
                          "select 'H' || i, upper(lpad(to_hex(i), 8, '0')), '1', 1, 1, 1, 1, 1, "
                          "0, 0, '00:00', '23:59', 1, 0, 0, case i % 3 when 0 then '11;' else "
                          "'1;' end from generate_series(%1, %2) i order by i")
                          .arg(from)
                          .arg(to)),
                  0);
        // Without this return, the SQLite statement would also run against the server.
        return;
    }
    Sql().Execute(
        QStringLiteral("insert into RfcardInfo(Name, Code, DoorNumber, Mon, Tue, Wed, Thur, Fri, "
                       "Sat, Sun, TimeStart, TimeEnd, WebRelay, Tags, Frequency, Owner) "
                       "with recursive n(i) as (select %1 union all select i + 1 from n where i < "
                       "%2) select 'H' || i, printf('%08X', i), '1', 1, 1, 1, 1, 1, 0, 0, '00:00', "
                       "'23:59', 1, 0, 0, case i % 3 when 0 then '11;' else '1;' end from n")
            .arg(from)
            .arg(to));
}

// Every page and the count read through the blocks equal the plain whole-list
// read cut into pages of 18.
void ExpectPagesAsPlainList(const QString& owner, const char* step)
{
    // The plain whole-list read is the reference both counts and every page are compared with.
    const std::vector<int> all = Ids(CDbAccess::GetInstance()->ListCards(owner));
    ASSERT_EQ(CDbAccess::GetInstance()->CountOwnerCards(owner), int(all.size())) << step;
    ASSERT_EQ(CDbAccess::GetInstance()->CountCards(owner), int(all.size())) << step;
    // The blocks themselves answer (a page read the plain way where they do
    // not would hide a missing or miscounted block): the count, and where each
    // page starts.
    EXPECT_EQ(Store().PageCount(owner), int(all.size())) << step;
    for (size_t first = 0; first < all.size(); first += kPage) {
        int startId = 0;
        int skip = 0;
        ASSERT_TRUE(Store().PageLocate(owner, int(first), startId, skip))
            << step << ", " << qPrintable(owner) << " page from " << first;
        // lower_bound needs ListCards to return IDs in ascending order. For example, with startId
        // at index 30 and skip 6, the page must start at first = 36.
        const auto from = std::lower_bound(all.begin(), all.end(), startId);
        EXPECT_EQ(size_t(from - all.begin()) + size_t(skip), first)
            << step << ", " << qPrintable(owner) << " page from " << first;
    }
    // Runs one page past the end, so the page after the last card must come back empty; for an
    // owner with no cards only first = 0 is checked.
    for (size_t first = 0; first < all.size() + kPage; first += kPage) {
        // std::min clamps both ends, so the last partial page and the empty one past the end are
        // cut correctly.
        const std::vector<int> want(all.begin() + std::min(first, all.size()),
                                    all.begin() + std::min(first + kPage, all.size()));
        ASSERT_EQ(Ids(CDbAccess::GetInstance()->ListCardsPage(owner, int(first), kPage)), want)
            << step << ", " << qPrintable(owner) << " page from " << first;
    }
}

// Fixture for tests that run on SQLite only, since they use the SQLite singleton and reopen the
// file at dir.DbPath().
class CardPages : public ::testing::Test {
protected:
    TestProgramDir dir;
};

class CardPagesOnEveryStore : public BackendTest {};

} // namespace

TEST_P(CardPagesOnEveryStore, EveryPageMatchesThePlainListThroughInsertsDeletesAndMoves)
{
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    // After each step, owners 1;, 11;, 2; and 3; are all compared; no step gives owner 3; a card,
    // so it covers an empty owner.
    const Step steps[] = {
        {"filled", [] { AddCards(1, 3500); }},
        {"every seventh card deleted",
         [] { Store().Execute(QStringLiteral("delete from RfcardInfo where ID % 7 = 0")); }},
        {"a run longer than a block deleted",
         [] {
             // IDs 900 to 2600 span 1701 cards removed in one statement.
             Store().Execute(
                 QStringLiteral("delete from RfcardInfo where ID between 900 and 2600"));
         }},
        {"device 11's cards in the middle moved to device 1",
         [] {
             // Only multiples of 3 in 2601..3000 are device 11's, so these become device 1 cards
             // in the middle of device 1's ID range.
             Store().Execute(
                 QStringLiteral("update RfcardInfo set Owner='1;' where Owner='11;' and "
                                "ID between 2601 and 3000"));
         }},
        {"device 1's first cards moved away",
         [] {
             // Device 1's cards below 50 go to owner 2;, which is why owner 2; appears in the
             // checked list.
             Store().Execute(
                 QStringLiteral("update RfcardInfo set Owner='2;' where Owner='1;' and ID < 50"));
         }},
        {"appended after the gaps", [] { AddCards(3501, 4800); }},
        {"one card saved by the program, another updated in place",
         [] {
             CardRecord c;
             c.Code = QStringLiteral("NEW");
             c.Owner = OwnerKey(1);
             ASSERT_EQ(CDbAccess::GetInstance()->SaveCard(&c), 0);
             // 00000FA0 is the code AddCards gave card 4000, which belongs to device 1 (4000 % 3 =
             // 1) and survives the seventh-card delete; the second save updates that row in place.
             c.Code = QStringLiteral("00000FA0");
             c.Name = QStringLiteral("changed");
             ASSERT_EQ(CDbAccess::GetInstance()->SaveCard(&c), 0);
         }},
    };
    for (const Step& step : steps) {
        step.change();
        for (const char* owner : {"1;", "11;", "2;", "3;"})
            ExpectPagesAsPlainList(QString::fromLatin1(owner), step.name);
    }
}

TEST_F(CardPages, ARefusedCardLeavesTheCountAsItWas)
{
    AddCards(1, 30);
    // An AFTER INSERT trigger aborts once the row is already in, so the insert and any block
    // bookkeeping it caused must both be undone.
    Sql().Execute(QStringLiteral("create trigger RefuseLate after insert on RfcardInfo when "
                                 "new.Code = 'X' begin select raise(abort, 'refused'); end"));
    CardRecord c;
    c.Code = QStringLiteral("X");
    c.Owner = OwnerKey(1);
    // -1 is how SaveCard reports the refused insert.
    EXPECT_EQ(CDbAccess::GetInstance()->SaveCard(&c), -1);
    ExpectPagesAsPlainList(QStringLiteral("1;"), "after the refused card");
}

TEST_F(CardPages, AFileWithoutBlocksGetsThemFilledOnOpening)
{
    AddCards(1, 2500);
    Sql().Execute(QStringLiteral("delete from RfcardInfo where ID % 5 = 0"));
    // An older file: no blocks and a trigger gone; opening again rebuilds both.
    Sql().Execute(QStringLiteral("drop trigger RfcardBlocksDelete"));
    Sql().Execute(QStringLiteral("delete from RfcardBlocks where StartID > 100"));
    // ... as earlier programs left it, recording no schema steps.
    Sql().Execute(QStringLiteral("drop table StoreSchema"));
    // Opening again must recreate the trigger and refill the blocks.
    CSqliteStore::OpenFile(dir.DbPath());
    // This delete after reopening shows that the recreated delete trigger keeps the blocks right.
    Sql().Execute(QStringLiteral("delete from RfcardInfo where ID between 10 and 20"));
    for (const char* owner : {"1;", "11;"})
        ExpectPagesAsPlainList(QString::fromLatin1(owner), "reopened");
}

// Instantiates CardPagesOnEveryStore once for each store backend.
KV_ON_EVERY_BACKEND(CardPagesOnEveryStore);
