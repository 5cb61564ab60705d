/*
 * Tests the card table through CDbAccess on every store backend. The cases cover saving (insert,
 * or update by code within one owner), exact owner-key filtering of counts and lists, reads and
 * deletes of missing rows, quoting of hostile text, and failures once the table is dropped. The
 * last two tests save whole lists with SaveCardsAs inside CStoreOperation::Run and compare the
 * result with saving the cards one by one. Card builds a full record for a code and owner, and
 * Codes turns a returned chain into code@owner strings and frees it.
 */
#include "cardlist/CardTransfer.h"
#include "store/DbAccess.h"
#include "store/StoreOperation.h"
#include "support/LogCapture.h"
#include "support/StoreBackends.h"

#include <gtest/gtest.h>

namespace {

CDbAccess* Db()
{
    return CDbAccess::GetInstance();
}

// Saturday and Sunday keep the record's defaults, which read back as 0. OwnerKey(12) is the stored
// owner form, "12;".
CardRecord Card(const QString& code, int owner, const QString& name = QStringLiteral("Holder"))
{
    CardRecord c;
    c.Name = name;
    c.Code = code;
    c.DoorNumber = QStringLiteral("13");
    c.Mon = c.Tue = c.Wed = c.Thur = c.Fri = 1;
    c.TimeStart = QStringLiteral("00:00");
    c.TimeEnd = QStringLiteral("23:59");
    c.WebRelay = 1;
    c.Owner = OwnerKey(owner);
    return c;
}

std::vector<QString> Codes(CardRecord* head)
{
    std::vector<QString> codes;
    // Takes ownership of the chain and frees it after copying, like Ids in the paging tests.
    for (CardRecord* c = head; c; c = c->next)
        codes.push_back(c->Code + QLatin1Char('@') + c->Owner);
    FreeCardList(head);
    return codes;
}

class CardTable : public BackendTest {};

} // namespace

TEST_P(CardTable, SaveInsertsThenUpdatesByCodeWithinItsOwner)
{
    CardRecord first = Card(QStringLiteral("AB12"), 12);
    // The given ID is kept on the record but not used for the row: GetCardById(1) later finds this
    // card.
    first.ID = 77;
    ASSERT_EQ(Db()->SaveCard(&first), 0);
    EXPECT_EQ(first.ID, 77) << "an insert leaves the record's ID as given";

    // Same code and owner as `first`, so this save updates row 1 and copies its ID into the
    // record.
    CardRecord changed = Card(QStringLiteral("AB12"), 12, QStringLiteral("Changed"));
    changed.DoorNumber = QStringLiteral("2");
    changed.Sat = 1;
    changed.TimeStart = QStringLiteral("08:00");
    changed.WebRelay = 20;
    changed.Tags = 1;
    changed.Frequency = 5;
    ASSERT_EQ(CDbAccess::GetInstance()->SaveCard(&changed), 0);
    EXPECT_EQ(changed.ID, 1) << "the record takes the existing row's ID";

    // The same code under another owner is a separate row.
    CardRecord other = Card(QStringLiteral("AB12"), 2);
    ASSERT_EQ(Db()->SaveCard(&other), 0);
    EXPECT_EQ(Db()->SaveCard(nullptr), -1);

    // An empty owner lists the cards of every owner.
    EXPECT_EQ(Codes(Db()->ListCards(QString())),
              (std::vector<QString>{QStringLiteral("AB12@12;"), QStringLiteral("AB12@2;")}));
    CardRecord read;
    ASSERT_EQ(Db()->GetCardById(1, &read), 0);
    EXPECT_EQ(read.Name, QStringLiteral("Changed"));
    EXPECT_EQ(read.DoorNumber, QStringLiteral("2"));
    EXPECT_EQ(read.Sat, 1);
    EXPECT_EQ(read.Sun, 0);
    EXPECT_EQ(read.TimeStart, QStringLiteral("08:00"));
    EXPECT_EQ(read.TimeEnd, QStringLiteral("23:59"));
    EXPECT_EQ(read.WebRelay, 20);
    EXPECT_EQ(read.Tags, 1);
    EXPECT_EQ(read.Frequency, 5);
    EXPECT_EQ(read.Owner, QStringLiteral("12;"));
}

TEST_P(CardTable, AnOwnerSeesOnlyItsOwnCards)
{
    // Owners 1 and 11 come twice with the same codes, so the second round updates; 3 owners × 2
    // codes gives 6 rows.
    for (int owner : {1, 11, 21, 1, 11})
        for (const char* code : {"C1", "C2"}) {
            CardRecord c = Card(QString::fromLatin1(code) + QString::number(owner), owner);
            Db()->SaveCard(&c);
        }
    EXPECT_EQ(Db()->CountCards(OwnerKey(1)), 2);
    EXPECT_EQ(Codes(Db()->ListCards(OwnerKey(1))),
              (std::vector<QString>{QStringLiteral("C11@1;"), QStringLiteral("C21@1;")}));
    EXPECT_EQ(Db()->CountCards(QString()), 6);
    // "1" without the semicolon matches no key, and key "1;" does not match "11;" or "21;".
    EXPECT_EQ(Db()->CountCards(QStringLiteral("1")), 0) << "the key matches exactly";

    EXPECT_EQ(Db()->CountCards(OwnerKey(11)), 2);
    EXPECT_EQ(Codes(Db()->ListCards(OwnerKey(11))),
              (std::vector<QString>{QStringLiteral("C111@11;"), QStringLiteral("C211@11;")}));
    EXPECT_EQ(Db()->ListCards(OwnerKey(5)), nullptr);

    // A page from offset 1 of length 18 holds only owner 21's second card.
    EXPECT_EQ(Codes(Db()->ListCardsPage(OwnerKey(21), 1, 18)),
              (std::vector<QString>{QStringLiteral("C221@21;")}));
}

TEST_P(CardTable, ReadsDeletesAndMisses)
{
    LogCapture log;
    CardRecord given;
    given.Name = QStringLiteral("as given");
    // A missing ID still returns 0 and leaves the record as it was.
    EXPECT_EQ(Db()->GetCardById(99, &given), 0);
    EXPECT_EQ(given.Name, QStringLiteral("as given"));
    EXPECT_TRUE(log.WaitFor(
        QStringLiteral("=====SQL===GET====select * from RfcardInfo where ID=99=======")));
    // A null record is refused with -1, and deleting a missing ID is not an error.
    EXPECT_EQ(Db()->GetCardById(1, nullptr), -1);
    EXPECT_EQ(Db()->DeleteCardById(99), 0);

    CardRecord c = Card(QStringLiteral("AB12"), 1, QString(32, QLatin1Char('n')));
    Db()->SaveCard(&c);
    CardRecord fits = Card(QStringLiteral("AB13"), 1, QString(31, QLatin1Char('n')));
    Db()->SaveCard(&fits);
    CardRecord a, b;
    Db()->GetCardById(1, &a);
    Db()->GetCardById(2, &b);
    // The 32-character name reads back empty while the row itself stays; 31 characters are kept
    // whole.
    EXPECT_TRUE(a.Name.isEmpty());
    EXPECT_EQ(a.Code, QStringLiteral("AB12"));
    EXPECT_EQ(b.Name.size(), 31);
    EXPECT_EQ(Db()->DeleteCardById(1), 0);
    EXPECT_EQ(Db()->CountCards(OwnerKey(1)), 1);
}

TEST_P(CardTable, HostileTextsAreStoredVerbatim)
{
    CardRecord c =
        Card(QStringLiteral("x'); drop table RfcardInfo;--"), 1, QStringLiteral("O'Brien"));
    c.DoorNumber = QStringLiteral("1'");
    ASSERT_EQ(Db()->SaveCard(&c), 0);
    CardRecord again = c; // same code, same owner: an update, not a second row
    again.Name = QStringLiteral("D'Arcy");
    ASSERT_EQ(Db()->SaveCard(&again), 0);
    CardRecord evil = Card(QStringLiteral("Z9"), 1);
    // An owner key holding quotes is a key of its own, so it adds no card to owner 1; and is
    // counted only under its exact text.
    evil.Owner = QStringLiteral("1;' or '1'='1");
    ASSERT_EQ(Db()->SaveCard(&evil), 0);

    EXPECT_EQ(Db()->CountCards(OwnerKey(1)), 1);
    CardRecord read;
    Db()->GetCardById(1, &read);
    EXPECT_EQ(read.Name, QStringLiteral("D'Arcy"));
    EXPECT_EQ(read.Code, QStringLiteral("x'); drop table RfcardInfo;--"));
    EXPECT_EQ(read.DoorNumber, QStringLiteral("1'"));
    EXPECT_EQ(Db()->CountCards(QStringLiteral("1;' or '1'='1")), 1);
}

TEST_P(CardTable, FailuresReadAsNoCards)
{
    // With the table gone, every write reports -1 and every read comes back as no cards.
    Store().Execute(QStringLiteral("drop table RfcardInfo"));
    CardRecord c = Card(QStringLiteral("AB12"), 1);
    EXPECT_EQ(Db()->SaveCard(&c), -1);
    EXPECT_EQ(Db()->CountCards(OwnerKey(1)), 0);
    EXPECT_EQ(Db()->ListCards(OwnerKey(1)), nullptr);
    EXPECT_EQ(Db()->UpdateCardById(&c), -1);
    EXPECT_EQ(Db()->DeleteCardById(1), -1);
    CardRecord r;
    EXPECT_EQ(Db()->GetCardById(1, &r), -1);
}

// Instantiates CardTable once for each store backend.
KV_ON_EVERY_BACKEND(CardTable);

// A list stored as one operation (an import, a copy, a pull) ends as saving
// its cards one by one would leave it, whichever way the store takes many rows:
// a card of a stored code is replaced in its row, a code twice in the list
// ends as its last, new codes come in list order; a card the store refuses is
// left out, the others stored.
TEST_P(CardTable, AListStoredAtOnceEndsAsOneByOne)
{
    CardRecord a = Card(QStringLiteral("A1"), 5, QStringLiteral("old A"));
    CardRecord b = Card(QStringLiteral("B2"), 5, QStringLiteral("old B"));
    ASSERT_EQ(Db()->SaveCard(&a), 0);
    ASSERT_EQ(Db()->SaveCard(&b), 0);
    // FindCardByCode fills in the stored row's ID so it can be checked after the list replaces
    // that row.
    ASSERT_EQ(Db()->FindCardByCode(OwnerKey(5), QStringLiteral("A1"), &a), 0);
    ASSERT_GT(a.ID, 0);
    CardRecord other = Card(QStringLiteral("C3"), 6, QStringLiteral("another device's"));
    ASSERT_EQ(Db()->SaveCard(&other), 0);
    // The store refuses code BAD.
    ASSERT_EQ(Store().Execute(
                  OnServer()
                      ? QStringLiteral("create function kvrefuse() returns trigger language "
                                       "plpgsql as $$begin if new.Code = 'BAD' then raise "
                                       "exception 'refused'; end if; return new; end$$; create "
                                       "trigger RefuseBad before insert on RfcardInfo for each "
                                       "row execute function kvrefuse()")
                      : QStringLiteral("create trigger RefuseBad before insert on RfcardInfo when "
                                       "new.Code = 'BAD' begin select raise(abort, 'refused'); "
                                       "end")),
              0);
    // Expected outcome: A1 and B2 replaced, BAD refused, C3 stored once as its last name "last C",
    // then D4 and the tab code added after the existing rows in list order.
    const std::vector<std::pair<const char*, const char*>> list = {
        {"C3", "first C"}, {"A1", "new A"}, {"BAD", "refused"},      {"D4", "D"},
        {"C3", "last C"},  {"B2", "new B"}, {"tab\there", "a\\b\nc"}};
    CardRecord* chain = nullptr;
    // The chain is built from the back so that it runs in list order; every card has owner 0 until
    // SaveCardsAs stores it under OwnerKey(5).
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        auto* c =
            new CardRecord(Card(QString::fromUtf8(it->first), 0, QString::fromUtf8(it->second)));
        c->next = chain;
        chain = c;
    }
    int undone = -1;
    const CStoreOperation::Result r = CStoreOperation::Run(QStringLiteral("Import"), [&] {
        // SaveCardsAs returns the number of cards left out, 1 here for BAD, and Run reports the
        // same count as Undone.
        undone = SaveCardsAs(chain, OwnerKey(5));
        return true;
    });
    // The chain was allocated with new, so it is freed here before the checks.
    FreeCardList(chain);
    EXPECT_TRUE(r.Stored);
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(r.Undone, 1);

    std::vector<std::pair<QString, QString>> stored;
    CardRecord* rows = Db()->ListCards(OwnerKey(5));
    for (CardRecord* c = rows; c; c = c->next) {
        stored.push_back({c->Code, c->Name});
        if (c->Code == QStringLiteral("A1"))
            EXPECT_EQ(c->ID, a.ID) << "replaced in its row";
    }
    FreeCardList(rows);
    const std::vector<std::pair<QString, QString>> want = {
        {"A1", "new A"}, {"B2", "new B"}, {"C3", "last C"}, {"D4", "D"}, {"tab\there", "a\\b\nc"}};
    EXPECT_EQ(stored, want);
    // Owner 6's C3 shares a code with the list and must be untouched.
    EXPECT_EQ(Db()->CountCards(OwnerKey(6)), 1) << "another owner's card of the same code stays";
}

TEST_P(CardTable, AGroupStoredAtOnceTakesNoFallbackAndEndsAsOneByOne)
{
    // A stored card the group replaces, and a group with a code twice and
    // names holding every character the server's bulk copy escapes.
    CardRecord stored = Card(QStringLiteral("B2"), 5, QStringLiteral("old B"));
    ASSERT_EQ(Db()->SaveCard(&stored), 0);
    CardRecord storedToo = Card(QStringLiteral("B2"), 6, QStringLiteral("old B"));
    ASSERT_EQ(Db()->SaveCard(&storedToo), 0);
    // Nine entries with A1 twice give eight rows; "\\N" is the text PostgreSQL's COPY text format
    // reads as NULL, so it must arrive as those two characters.
    const std::vector<std::pair<const char*, const char*>> list = {{"A1", "first A"},
                                                                   {"B2", "tab\there"},
                                                                   {"C3", "back\\slash"},
                                                                   {"D4", "line\nbreak"},
                                                                   {"E5", "quote ' and \""},
                                                                   {"A1", "last A"},
                                                                   {"F6", "Ærø Łukasz σοφία"},
                                                                   {"G7", "\\N"},
                                                                   {"H8", ""}};
    std::vector<CardRecord> cards;
    for (const auto& [code, name] : list)
        cards.push_back(Card(QString::fromUtf8(code), 0, QString::fromUtf8(name)));
    // The chain points into `cards`, so the vector must not grow after this.
    for (size_t i = 0; i + 1 < cards.size(); ++i)
        cards[i].next = &cards[i + 1];

    // The server stores the group at once; the careful pass (one by one
    // under savepoints) must not have run.
    EXPECT_EQ(Store().BulkSaves(), OnServer());
    bool careful = false;
    const CStoreOperation::Result r = CStoreOperation::Run(QStringLiteral("Import"), [&] {
        // Each call's mode is ORed in, so a single careful call fails the check.
        careful = careful || CStoreOperation::Careful();
        return SaveCardsAs(&cards[0], OwnerKey(5)) == 0;
    });
    EXPECT_TRUE(r.Stored);
    EXPECT_FALSE(careful) << "the fallback ran";
    // The same cards saved one by one for another owner.
    for (CardRecord c : cards) {
        c.next = nullptr;
        c.Owner = OwnerKey(6);
        ASSERT_EQ(Db()->SaveCard(&c), 0);
    }

    const auto fields = [](int owner) {
        std::vector<QStringList> rows;
        CardRecord* head = Db()->ListCards(OwnerKey(owner));
        for (CardRecord* c = head; c; c = c->next)
            rows.push_back(
                {c->Name, c->Code, c->DoorNumber,
                 QStringLiteral("%1%2%3%4%5%6%7")
                     .arg(c->Mon)
                     .arg(c->Tue)
                     .arg(c->Wed)
                     .arg(c->Thur)
                     .arg(c->Fri)
                     .arg(c->Sat)
                     .arg(c->Sun),
                 c->TimeStart, c->TimeEnd,
                 QStringLiteral("%1/%2/%3").arg(c->WebRelay).arg(c->Tags).arg(c->Frequency)});
        FreeCardList(head);
        return rows;
    };
    const std::vector<QStringList> atOnce = fields(5);
    // B2 comes first because it is the row stored earlier, and the second A1 replaces the first.
    ASSERT_EQ(atOnce.size(), 8u);
    EXPECT_EQ(atOnce[0][0], QStringLiteral("tab\there")) << "replaced in its row";
    EXPECT_EQ(atOnce[1][0], QStringLiteral("last A")) << "a code twice ends as its last";
    EXPECT_EQ(atOnce, fields(6));
    // Both are found by the folded name.
    CardRecord* found = Db()->FindCardsEverywhere(QStringLiteral("ÆRØ ŁUKASZ ΣΟΦΊΑ"));
    EXPECT_EQ(Codes(found),
              (std::vector<QString>{QStringLiteral("F6@5;"), QStringLiteral("F6@6;")}));
}
