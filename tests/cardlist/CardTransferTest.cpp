/*
 * Tests the card transfer use cases against the store: importing an XML card file for a device
 * owner, copying cards between owners, exporting a list, and bulk saving. Each test gets a fresh
 * TestProgramDir through the fixture. Cards are seeded with Save and read back per owner with
 * Cards or ListCards. Imports go through a helper that runs CCardService::Import on a thread of
 * its own and joins it. Store failures are forced with SQLite triggers that abort inserts of
 * chosen codes.
 */
#include "cardlist/CardTransfer.h"
#include "cardlist/RfKeyXml.h"
#include "store/CppSQLite3DB.h"
#include "store/CppSQLite3Query.h"
#include "store/DbAccess.h"
#include "support/CardText.h"
#include "support/StoreLists.h"
#include "support/TestProgramDir.h"
#include "usecase/CardService.h"

#include <QFile>
#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace {

CDbAccess* Db()
{
    return CDbAccess::GetInstance();
}

// Builds a minimal card for one owner: door 1, open from 00:00 to 23:59, the other fields as
// CardRecord constructs them. OwnerKey turns the device number into the stored owner text, which
// is "12;" for 12, as the first test checks.
CardRecord Card(const QString& code, int owner, const QString& name)
{
    CardRecord c;
    c.Code = code;
    c.Name = name;
    c.DoorNumber = QStringLiteral("1");
    c.TimeStart = QStringLiteral("00:00");
    c.TimeEnd = QStringLiteral("23:59");
    c.Owner = OwnerKey(owner);
    return c;
}

// An import as both front ends run it: on a thread of its own.
Outcome Import(const std::string& path, int owner)
{
    Outcome outcome;
    // The lambda captures outcome by reference, and join() returns only after the thread has
    // written it, so the return reads a finished value.
    std::thread([&] {
        outcome = CCardService::Import(QString::fromStdString(path), OwnerKey(owner));
    }).join();
    return outcome;
}

// Fixture that gives each test its own program directory, with a helper that writes a file into it
// and returns the full path for Import or the parsers.
class CardTransfer : public ::testing::Test {
protected:
    std::string WriteFile(const char* name, const QByteArray& text)
    {
        QFile f(dir.File(QString::fromUtf8(name)));
        // A failed open is recorded as a test failure, but the path is still returned, so the
        // caller goes on with a missing or empty file.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName().toStdString();
    }

    TestProgramDir dir;
};

// Three cards. Only C1 carries the extra attributes: door 12, Mon, relay 2, tags 1 and frequency
// 30. C2 and C3 give just an ID, a name and a code, and C3's name holds an apostrophe that must
// survive into the store.
const QByteArray kThreeCards =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeyData>\n"
    "    <Key ID=\"1\" Name=\"A\" Code=\"C1\" DoorNum=\"12\" Mon=\"1\" TimeStart=\"07:00\" "
    "TimeEnd=\"19:00\" DoorWebRelay=\"2\" Tags=\"1\" Frequency=\"30\"/>\n"
    "    <Key ID=\"2\" Name=\"B\" Code=\"C2\"/>\n"
    "    <Key ID=\"3\" Name=\"O'Neil\" Code=\"C3\"/>\n"
    "</KeyData>\n";

} // namespace

TEST_F(CardTransfer, ImportTwiceLeavesOneRowPerCardWithTheExtraAttributes)
{
    // Owner 3 already holds code C1. The import for owner 12 must leave it alone, so codes are
    // unique per owner, not across owners.
    Save(Card(QStringLiteral("C1"), 3, QStringLiteral("other device")));
    const std::string file = WriteFile("three.xml", kThreeCards);
    EXPECT_TRUE(Import(file, 12).Ok());
    // A second import of the same file must update rather than duplicate, leaving still one row
    // per code.
    EXPECT_TRUE(Import(file, 12).Ok());

    EXPECT_EQ(Cards(12),
              (std::map<QString, QString>{{QStringLiteral("C1"), QStringLiteral("A")},
                                          {QStringLiteral("C2"), QStringLiteral("B")},
                                          {QStringLiteral("C3"), QStringLiteral("O'Neil")}}));
    EXPECT_EQ(Cards(3).size(), 1u) << "another device's card of the same code is untouched";

    // ListCards returns a linked list that the caller frees with FreeCardList. The checks expect
    // C1 first and C2 next.
    CardRecord* list = Db()->ListCards(OwnerKey(12));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->DoorNumber, QStringLiteral("12"));
    EXPECT_EQ(list->Mon, 1);
    EXPECT_EQ((std::vector<int>{list->WebRelay, list->Tags, list->Frequency}),
              (std::vector<int>{2, 1, 30}));
    // C2 gave no relay, tags or frequency, so each is stored as 0.
    EXPECT_EQ((std::vector<int>{list->next->WebRelay, list->next->Tags, list->next->Frequency}),
              (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(list->Owner, QStringLiteral("12;"));
    FreeCardList(list);
}

TEST_F(CardTransfer, ACardThatFailsToStoreIsSkippedAndTheOthersStored)
{
    // More cards than one batch, so the failure sits inside a stored batch.
    QByteArray xml = "<KeyData>\n";
    // The keys carry codes 0 to 1199. The trigger below refuses codes 7 and 600, and the import
    // must skip only those two and still store the other 1198.
    for (int i = 0; i < 1200; ++i)
        xml += "<Key Code=\"" + QByteArray::number(i) + "\"/>\n";
    CppSQLite3DB::GetInstance().Execute(QStringLiteral(
        "create trigger RefuseSome before insert on RfcardInfo when new.Code in ('7', '600') "
        "begin select raise(abort, 'refused'); end"));
    const Outcome imported = Import(WriteFile("many.xml", xml + "</KeyData>\n"), 5);
    // Leaving out any card makes the whole outcome Failed, while the detail counts what was left
    // out, here 2 of 1200.
    EXPECT_EQ(imported.kind, Outcome::Kind::Failed) << "an import with cards left out";
    EXPECT_EQ(imported.detail,
              QStringLiteral("2 of 1200 cards could not be stored; the others were"));
    const auto stored = Cards(5);
    EXPECT_EQ(stored.size(), 1198u);
    EXPECT_EQ(stored.count(QStringLiteral("7")) + stored.count(QStringLiteral("600")), 0u);
}

TEST_F(CardTransfer, ImportOfAnUnreadableFileStoresNothingAndSaysSo)
{
    // Three ways a file cannot be read: it does not exist, its XML is cut off, or its path is 600
    // characters long. Each must be Refused with the same message and a non-empty detail.
    for (const std::string& path : {dir.File(QStringLiteral("none.xml")).toStdString(),
                                    WriteFile("bad.xml", "<KeyData><Key"), std::string(600, 'a')}) {
        const Outcome imported = Import(path, 12);
        EXPECT_EQ(imported.kind, Outcome::Kind::Refused) << path;
        EXPECT_EQ(imported.message, QStringLiteral("Importing failed."));
        EXPECT_FALSE(imported.detail.isEmpty()) << path;
    }
    // An empty root is a valid list of zero cards, so the import succeeds and stores nothing.
    EXPECT_TRUE(Import(WriteFile("nocards.xml", "<KeyData/>"), 12).Ok())
        << "a list without cards is read, not failed";
    EXPECT_TRUE(Cards(12).empty());
}

TEST_F(CardTransfer, CopyAddsAndOverwritesByCodeAndLeavesTheSourceAlone)
{
    // Owner 1 holds S1 to S3. Owner 2 already holds S1 under another name, and T9, which the
    // source lacks.
    Save(Card(QStringLiteral("S1"), 1, QStringLiteral("src one")));
    Save(Card(QStringLiteral("S2"), 1, QStringLiteral("src two")));
    Save(Card(QStringLiteral("S3"), 1, QStringLiteral("src three")));
    Save(Card(QStringLiteral("S1"), 2, QStringLiteral("target one")));
    Save(Card(QStringLiteral("T9"), 2, QStringLiteral("target only")));
    const auto sourceBefore = Cards(1);

    // Copying twice must give the same result both times: value counts the 3 source cards, and the
    // repeat overwrites by code instead of adding rows.
    for (int pass = 0; pass < 2; ++pass) {
        const Result<int> copied = CCardService::Copy(1, 2);
        EXPECT_EQ(copied.message, QStringLiteral("Copying succeeded."));
        EXPECT_EQ(copied.value, 3);
    }
    // A copy whose source and target are the same owner is refused.
    const Outcome ontoItself = CCardService::Copy(2, 2);
    EXPECT_EQ(ontoItself.kind, Outcome::Kind::Refused);
    EXPECT_EQ(ontoItself.message, QStringLiteral("Copying failed."));
    EXPECT_EQ(Cards(2),
              (std::map<QString, QString>{{QStringLiteral("S1"), QStringLiteral("src one")},
                                          {QStringLiteral("S2"), QStringLiteral("src two")},
                                          {QStringLiteral("S3"), QStringLiteral("src three")},
                                          {QStringLiteral("T9"), QStringLiteral("target only")}}));
    // The source rows must equal the snapshot taken before either copy.
    EXPECT_EQ(Cards(1), sourceBefore);
}

TEST_F(CardTransfer, ExportWritesTheListOrFails)
{
    Save(Card(QStringLiteral("E1"), 4, QStringLiteral("first")));
    Save(Card(QStringLiteral("E2"), 4, QStringLiteral("second")));
    CardRecord* list = Db()->ListCards(OwnerKey(4));
    const QString path = dir.File(QStringLiteral("export.xml"));
    // ExportRfcardFile returns 0 on success. It returns -1 when the file cannot be created, either
    // under a missing directory or with a 600-character name.
    EXPECT_EQ(ExportRfcardFile(list, path), 0);
    EXPECT_EQ(ExportRfcardFile(list, dir.File(QStringLiteral("no/such/dir.xml"))), -1);
    EXPECT_EQ(ExportRfcardFile(list, dir.File(QString(600, QLatin1Char('x')))), -1);
    FreeCardList(list);

    // Reading the export back gives running IDs 1 and 2 in list order, as the XML writer numbers
    // cards by position.
    CardRecord* back = CRfKeyXml::ParseRfxmlFile(path.toUtf8().constData());
    ASSERT_TRUE(back && back->next);
    EXPECT_EQ(back->ID, 1);
    EXPECT_EQ(back->Code, QStringLiteral("E1"));
    EXPECT_EQ(back->next->ID, 2);
    EXPECT_EQ(back->next->Code, QStringLiteral("E2"));
    FreeCardList(back);
}

TEST_F(CardTransfer, BulkSavingStoresWhatSavingOneByOneStores)
{
    // Each list goes twice onto devices that start alike: card by card through
    // SaveCard, and all at once through SaveCardsAs. The rows must agree.
    CppSQLite3DB::GetInstance().Execute(QStringLiteral(
        "create trigger RefuseSome before insert on RfcardInfo when new.Code = 'REFUSED' "
        "begin select raise(abort, 'refused'); end"));
    // Seeds codes HELD and TWICE on an owner, so both save paths meet codes that are already
    // stored.
    auto held = [](int owner) {
        for (const char* code : {"HELD", "TWICE"})
            Save(Card(QString::fromLatin1(code), owner, QStringLiteral("old")));
    };
    // Forty characters are too long for both Name and Code, as the third case relies on.
    const QString tooLong(40, QLatin1Char('n'));
    struct Case {
        const char* name;
        std::vector<CardRecord> cards;
    };
    // Sets every field, with a name holding both kinds of quote and a negative frequency, so any
    // field the bulk path alters would show. The card named empty carries only a code.
    CardRecord full = Card(QStringLiteral("FULL"), 0, QStringLiteral("O'Neil \"x\""));
    full.Mon = full.Sun = 1;
    full.WebRelay = 20;
    full.Tags = 2;
    full.Frequency = -7;
    full.DoorNumber = QStringLiteral("123");
    CardRecord empty;
    empty.Code = QStringLiteral("EMPTY");
    const std::vector<Case> cases = {
        {"new and held codes, a refused card among them",
         {Card(QStringLiteral("N1"), 0, QStringLiteral("a")),
          Card(QStringLiteral("REFUSED"), 0, QStringLiteral("b")),
          Card(QStringLiteral("HELD"), 0, QStringLiteral("new")), full, empty}},
        {"one code twice in the list: the later wins",
         {Card(QStringLiteral("TWICE"), 0, QStringLiteral("first")),
          Card(QStringLiteral("TWICE"), 0, QStringLiteral("second"))}},
        {"texts too long for their fields are left empty",
         {Card(QStringLiteral("LONG"), 0, tooLong), Card(tooLong, 0, QStringLiteral("code"))}},
    };
    // Each case uses two fresh owners, one for each path, seeded alike by held.
    int owner = 100;
    for (const Case& c : cases) {
        const int oneByOne = owner++;
        const int bulk = owner++;
        held(oneByOne);
        held(bulk);
        CardRecord* list = nullptr;
        // tail points at the link to fill next, so the list keeps the order of c.cards.
        CardRecord** tail = &list;
        for (const CardRecord& card : c.cards) {
            // The card's own fields, each text only when it fits, as every bulk path takes them.
            CardRecord one = card;
            one.next = nullptr;
            one.Name.clear();
            one.Code.clear();
            CopyFitting(one.Name, CardRecord::kNameCap, card.Name);
            CopyFitting(one.Code, CardRecord::kCodeCap, card.Code);
            // SaveCard stores under the owner set on the record, while SaveCardsAs takes the owner
            // as an argument.
            one.Owner = OwnerKey(oneByOne);
            Db()->SaveCard(&one);
            *tail = new CardRecord(card);
            tail = &(*tail)->next;
        }
        SaveCardsAs(list, OwnerKey(bulk));
        FreeCardList(list);

        auto rows = [](int device) {
            std::vector<QString> out;
            CardRecord* got = Db()->ListCards(OwnerKey(device));
            for (const CardRecord* r = got; r; r = r->next)
                out.push_back(CardText(*r));
            FreeCardList(got);
            return out;
        };
        // CardText renders each row as one comparable string. Both owners must hold the same rows
        // in the same order, and at least one row.
        EXPECT_EQ(rows(bulk), rows(oneByOne)) << c.name;
        EXPECT_FALSE(rows(bulk).empty()) << c.name;
    }
    // Empty texts are stored as empty texts, not as nulls, either way.
    CppSQLite3Query q = CppSQLite3DB::GetInstance().Query(
        QStringLiteral("select count(*) from RfcardInfo where Name is null or DoorNumber is null"));
    // The count covers the whole table, across every owner and case.
    EXPECT_EQ(q.IntField(0), 0);
}
