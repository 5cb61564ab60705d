// The history of changes: every change of devices and cards leaves exactly its
// entry, in its own transaction, and the chain of entries shows tampering.
#include "Logic/Control.h"
#include "Logic/DeviceLink.h"
#include "base/HistorySource.h"
#include "store/DbAccess.h"
#include "store/HistoryLog.h"
#include "store/StoreOperation.h"
#include "support/StoreBackends.h"
#include "support/StoreLists.h"
#include "usecase/CardService.h"
#include "usecase/DeviceService.h"
#include "usecase/HistoryText.h"

#include <QFile>
#include <functional>
#include <memory>

namespace {

CDbAccess* Db()
{
    return CDbAccess::GetInstance();
}

// Reads every line with no filter from an empty cursor; the lines come newest first, as the paging
// test below shows by ending on entry 1.
std::vector<CHistoryLog::Line> AllLines()
{
    CHistoryLog::Cursor from;
    return CHistoryLog::Lines({}, from, 1000000);
}

long long LastEntry()
{
    const std::vector<CHistoryLog::Line> lines = AllLines();
    // The front line is the newest, so its entry number is the highest; an empty history gives 0.
    return lines.empty() ? 0 : lines.front().entry;
}

// "card AB01 +" (added), "card AB01 -" (removed), "card AB01 ~" (changed),
// "device 2 ~": one line of an entry as the table of cases writes it.
QString Brief(const CHistoryLog::Line& l)
{
    const QString what = l.kind == u"device" ? QString::number(l.deviceId) : l.code;
    // Before is tested first, so a line with both sides empty reads as added.
    const QChar how = l.before.isEmpty() ? u'+' : l.after.isEmpty() ? u'-' : u'~';
    return l.kind + u' ' + what + u' ' + how;
}

// Each case starts with two door phones and one card on device 1, which the fixture writes as
// history entries 1 to 3.
class History : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        Fixture();
    }
    // A store of its own for each case of a table.
    void Fresh()
    {
        // The old directory is released before the new one is made, so the two never exist
        // together; SetUp and Fixture then rebuild the store inside it.
        m_own.reset();
        m_own = std::make_unique<TestProgramDir>();
        BackendTest::SetUp();
        Fixture();
    }
    void Fixture()
    {
        // Every entry records this program name, which the table of cases checks on each first
        // line.
        CHistorySource::SetProgram(QStringLiteral("test_store"));
        InsertDoorPhone(QStringLiteral("Gate"), QStringLiteral("127.0.0.5"),
                        QStringLiteral("0C1105AABBCC"));
        InsertDoorPhone(QStringLiteral("Garage"), QStringLiteral("127.0.0.6"),
                        QStringLiteral("0C1105AABBCD"));
        AddCard(1, QStringLiteral("Anna"), QStringLiteral("AB01"), QStringLiteral("1"));
    }
    // Every call overwrites the same cards.csv; a failed open is only an EXPECT, so the case goes
    // on and its import fails.
    QString WriteFile(const QByteArray& text)
    {
        const QString path = dir.File(QStringLiteral("cards.csv"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }

private:
    std::unique_ptr<TestProgramDir> m_own;
};

} // namespace

TEST_P(History, EachChangeLeavesExactlyItsEntry)
{
    // An empty operation means an entry is expected without checking its operation name, and an
    // empty shows text matches any change text.
    struct Case {
        const char* name;
        std::function<void(History&)> change;
        const char* operation;  // null: no entry at all
        QStringList lines;      // the entry's lines in the order of the change
        const char* shows = ""; // a part of the first line's change text
    };
    const auto fields = [](const char* name, const char* code, int tags) {
        RfcardFields f;
        f.name = QString::fromLatin1(name);
        f.code = QString::fromLatin1(code);
        f.tags = tags;
        return f;
    };
    const Case cases[] = {
        {"add",
         [&](History&) {
             // Entries written while the scope lives carry "Add" as their operation.
             const CHistorySource::Scope named(QStringLiteral("Add"));
             // The lower-case code "cd02" appears as CD02 in the entry, so codes are stored in
             // upper case.
             RfcardFields f = fields("Ben", "cd02", 0);
             CardRecord card;
             ASSERT_TRUE(CCardService::Add(f, OwnerKey(1), card).Ok());
         },
         "Add",
         {"card CD02 +"},
         "Name=Ben"},
        {"modify",
         [&](History&) {
             // The fixture card has tags 0, so the change text shows 0 -> 2.
             RfcardFields f = fields("Anna", "AB01", 2);
             CardRecord card;
             Db()->GetCardById(1, &card);
             ASSERT_TRUE(CCardService::Modify(f, OwnerKey(1), card).Ok());
         },
         "",
         {"card AB01 ~"},
         "Tags: 0 -> 2"},
        {"the same save again changes nothing",
         [&](History&) {
             CardRecord card;
             Db()->GetCardById(1, &card);
             // Saving a card that has not changed must write no entry.
             ASSERT_EQ(Db()->UpdateCardById(&card), 0);
         },
         nullptr,
         {}},
        {"remove",
         [&](History&) {
             // Run names the entry after its first argument; the lambda's true result keeps the
             // deletion.
             CStoreOperation::Run(QStringLiteral("cards remove"),
                                  [] { return Db()->DeleteCardById(1) == 0; });
         },
         "cards remove",
         {"card AB01 -"},
         "Name=Anna"},
        {"import is one entry",
         [&](History& t) {
             // One row updates the fixture card AB01 and two add new cards, and all three lines
             // land in one entry in file order.
             const QString path = WriteFile("Name,Code\nAnna B,AB01\nCara,EF03\nDan,GH04\n");
             ASSERT_TRUE(CCardService::Import(path, OwnerKey(1)).Ok());
         },
         "Import",
         {"card AB01 ~", "card EF03 +", "card GH04 +"},
         "Name: Anna -> Anna B"},
        {"a failed import leaves none",
         [&](History& t) {
             // The second data row ends in an unclosed quote, so the import fails and even the
             // valid Cara row leaves no line.
             const QString path = WriteFile("Name,Code\nCara,EF03\nDan,GH04,\"\n");
             EXPECT_FALSE(CCardService::Import(path, OwnerKey(1)).Ok());
         },
         nullptr,
         {}},
        {"export leaves none",
         [&](History& t) {
             ASSERT_TRUE(
                 CCardService::Export(OwnerKey(1), dir.File(QStringLiteral("out.xml"))).Ok());
         },
         nullptr,
         {}},
        {"copy",
         [&](History&) { ASSERT_TRUE(CCardService::Copy(1, 2).Ok()); },
         "Copy",
         {"card AB01 +"}},
        {"device add",
         [&](History&) {
             // The fixture already used IDs 1 and 2, so the new device is 3.
             ASSERT_TRUE(CDeviceService::Add({QStringLiteral("Hall"), QStringLiteral("127.0.0.7"),
                                              QStringLiteral("0C1105AABBCE"), QString()},
                                             MacForm::Lenient)
                             .Ok());
         },
         "",
         {"device 3 +"},
         "LocalName=Hall"},
        {"device modify",
         [&](History&) {
             ASSERT_TRUE(CDeviceService::Modify(
                             2,
                             {QStringLiteral("Car park"), QStringLiteral("127.0.0.6"),
                              QStringLiteral("0C1105AABBCD"), QStringLiteral("20.0.1.5")},
                             MacForm::Lenient)
                             .Ok());
         },
         "",
         {"device 2 ~"},
         "LocalName: Garage -> Car park"},
        {"device removal is one entry",
         [&](History&) { ASSERT_TRUE(CDeviceService::RemoveStored(1).Ok()); },
         "Delete Device",
         {"device 1 -", "card AB01 -"}},
        {"a report that moves the device",
         [&](History&) {
             DeviceRecord report;
             Db()->GetDeviceById(1, &report);
             report.IP = QStringLiteral("127.0.0.9");
             // Only the IP differs from the stored row, so the report is logged as a change under
             // "status report".
             EXPECT_EQ(CDeviceLink::GetDefault()->Control().StoreReports({report}), 0);
         },
         "status report",
         {"device 1 ~"},
         "IP: 127.0.0.5 -> 127.0.0.9"},
        {"a report that only marks on-line",
         [&](History&) {
             // An unchanged report only sets the on-line state, and neither that nor the reset
             // that follows may write an entry.
             DeviceRecord report;
             Db()->GetDeviceById(1, &report);
             EXPECT_EQ(CDeviceLink::GetDefault()->Control().StoreReports({report}), 0);
             EXPECT_EQ(Db()->ResetDeviceStates(), 0);
         },
         nullptr,
         {}},
        {"an abandoned operation leaves none",
         [&](History&) {
             // Returning false abandons the operation, so the card saved inside it leaves no
             // history.
             CStoreOperation::Run(QStringLiteral("Import"), [] {
                 CardRecord c;
                 c.Code = QStringLiteral("ZZ99");
                 c.Owner = OwnerKey(1);
                 Db()->SaveCard(&c);
                 return false;
             });
         },
         nullptr,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh store, so before is always the fixture's last entry.
        Fresh();
        const long long before = LastEntry();
        c.change(*this);
        std::vector<CHistoryLog::Line> lines = AllLines();
        // Only lines newer than before stay; reversing puts them oldest first, the order in which
        // the change made them.
        std::erase_if(lines, [&](const CHistoryLog::Line& l) { return l.entry <= before; });
        std::reverse(lines.begin(), lines.end());
        if (!c.operation) {
            // The message reads lines[0] only when the expectation fails, and then the vector is
            // not empty.
            EXPECT_TRUE(lines.empty())
                << lines.size() << " lines, first " << Brief(lines[0]).toStdString();
            continue;
        }
        ASSERT_FALSE(lines.empty());
        QStringList got;
        for (const CHistoryLog::Line& l : lines) {
            // Every line of the change must carry the single next entry number.
            EXPECT_EQ(l.entry, before + 1) << "one entry";
            got << Brief(l);
        }
        EXPECT_EQ(got.join(QStringLiteral(", ")).toStdString(),
                  c.lines.join(QStringLiteral(", ")).toStdString());
        if (*c.operation)
            EXPECT_EQ(lines[0].operation.toStdString(), c.operation);
        EXPECT_EQ(lines[0].program, QStringLiteral("test_store"));
        EXPECT_FALSE(lines[0].user.isEmpty());
        EXPECT_TRUE(CHistoryText::Change(lines[0]).contains(QString::fromUtf8(c.shows)))
            << CHistoryText::Change(lines[0]).toStdString();
        // The hash chain must still verify after each kind of change.
        EXPECT_TRUE(CHistoryLog::Verify().whole);
    }
}

TEST_P(History, TheChainNamesTheFirstEntryTamperedWith)
{
    // Entries 1 to 3 are the fixture's; 4 and 5 follow.
    RfcardFields f;
    f.name = QStringLiteral("Ben");
    f.code = QStringLiteral("CD02");
    CardRecord card;
    ASSERT_TRUE(CCardService::Add(f, OwnerKey(1), card).Ok());
    ASSERT_TRUE(CCardService::Copy(1, 2).Ok());
    // Five entries: three from the fixture, one for the added card and one for the copy.
    const CHistoryLog::Check whole = CHistoryLog::Verify();
    ASSERT_TRUE(whole.whole) << whole.why.toStdString();
    EXPECT_EQ(whole.entries, 5);

    const struct {
        const char* name;
        const char* sql;
        long long entry;
    } cases[] = {
        {"a row's fields changed",
         "update HistoryRows set After=replace(After, 'Ben', 'Bob') where EntryID=4", 4},
        {"a row removed", "delete from HistoryRows where EntryID=5 and Seq=1", 5},
        {"a row inserted",
         "insert into HistoryRows(EntryID, Seq, Kind, DeviceID, Code, Before, After) "
         "values(4, 1, 'card', 1, 'XX', NULL, '[]')",
         4},
        {"a row of no entry inserted",
         "insert into HistoryRows(EntryID, Seq, Kind, DeviceID, Code, Before, After) "
         "values(77, 0, 'card', 1, 'XX', NULL, '[]')",
         77},
        {"an entry's operation changed", "update HistoryEntries set Operation='x' where ID=2", 2},
        {"an entry's user changed", "update HistoryEntries set OsUser='x' where ID=3", 3},
        {"an entry removed", "delete from HistoryEntries where ID=3", 4},
        {"the first entry removed", "delete from HistoryEntries where ID=1", 2},
        {"an entry inserted between",
         "update HistoryEntries set ID=ID+100 where ID>=4; update HistoryEntries set ID=ID-99"
         " where ID>=100; update HistoryRows set EntryID=EntryID+100 where EntryID>=4; update"
         " HistoryRows set EntryID=EntryID-99 where EntryID>=100; update HistoryDevices set"
         " EntryID=EntryID+100 where EntryID>=4; update HistoryDevices set EntryID=EntryID-99"
         " where EntryID>=100; insert into HistoryEntries select 4, At, OsUser, Host, Program,"
         " Version, Operation, Devices, Changes, Prev, Hash from HistoryEntries where ID=3",
         4},
        {"a device mark removed", "delete from HistoryDevices where EntryID=5", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each tampering runs inside a transaction that is rolled back after Verify, so cases do
        // not see each other's edits and the last check sees the untouched chain.
        ASSERT_TRUE(Store().Begin());
        // A case can hold several statements, separated by "; ", which are executed one at a time.
        for (const QString& sql : QString::fromLatin1(c.sql).split(QStringLiteral("; ")))
            ASSERT_EQ(Store().Execute(sql), 0) << sql.toStdString();
        const CHistoryLog::Check check = CHistoryLog::Verify();
        Store().Rollback();
        EXPECT_FALSE(check.whole);
        // The failed entry is the first one the chain blames: removing entry 3 blames 4 and
        // removing entry 1 blames 2, while a row of the unknown entry 77 blames 77. The
        // inserted-between case shifts entries 4 and up by +100 and then -99, so no intermediate
        // ID meets an existing one, and then copies entry 3 in as 4.
        EXPECT_EQ(check.failedEntry, c.entry) << check.why.toStdString();
    }
    EXPECT_TRUE(CHistoryLog::Verify().whole);
}

TEST_P(History, ReadsByCodeDeviceAndUserNewestFirst)
{
    // The copy adds AB01 to device 2, so the code now has one line per device.
    ASSERT_TRUE(CCardService::Copy(1, 2).Ok());
    CHistoryLog::Filter byCode;
    // The filter's code is lower case yet matches AB01; the newest line, device 2's, comes first.
    byCode.code = QStringLiteral("ab01");
    CHistoryLog::Cursor from;
    std::vector<CHistoryLog::Line> lines = CHistoryLog::Lines(byCode, from, 10);
    ASSERT_EQ(lines.size(), 2u) << "the code on every device";
    EXPECT_EQ(lines[0].deviceId, 2);
    EXPECT_EQ(lines[1].deviceId, 1);

    CHistoryLog::Filter byDevice;
    byDevice.device = 2;
    from = {};
    lines = CHistoryLog::Lines(byDevice, from, 10);
    // Device 2 has its own added-device line from the fixture and the copied card, newest first.
    ASSERT_EQ(lines.size(), 2u) << "the device's own row and its copied card";
    EXPECT_EQ(lines[0].kind, QStringLiteral("card"));
    EXPECT_EQ(lines[1].kind, QStringLiteral("device"));

    // Page by page, the same lines as in one read.
    from = {};
    std::vector<CHistoryLog::Line> paged;
    // Each call advances from, and the loop stops at the first empty page; the pages together must
    // equal one full read.
    for (std::vector<CHistoryLog::Line> page; !(page = CHistoryLog::Lines({}, from, 1)).empty();)
        paged.push_back(page[0]);
    ASSERT_EQ(paged.size(), AllLines().size());
    EXPECT_EQ(paged.back().entry, 1);

    CHistoryLog::Filter byUser;
    byUser.user = QStringLiteral("nobody-here");
    from = {};
    EXPECT_TRUE(CHistoryLog::Lines(byUser, from, 10).empty());
    // The current OS user, with a start time well in the past, matches every line, so the count
    // equals the paged total.
    byUser.user = CHistorySource::OsUser();
    byUser.since = QStringLiteral("2000-01-01T00:00:00.000Z");
    from = {};
    EXPECT_EQ(CHistoryLog::Lines(byUser, from, 100).size(), paged.size());
}

KV_ON_EVERY_BACKEND(History);
