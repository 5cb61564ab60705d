// kestrovane-cli history and history verify, run as a process on a throwaway
// program directory whose changes were all made by the command line.
#include "CliRun.h"
#include "support/TestProgramDir.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <sqlite3.h>

// Failures print texts, not their code units.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// "4 cards import card 1 AB01 ~", "2 devices add device 2 +": one line of the
// history as the cases write it (+ added, - removed, ~ changed).
QStringList Brief(const QJsonArray& lines)
{
    // Each history line becomes its entry number, operation, kind and device ID, with "-" for a
    // null device. The code follows when it is not empty, and a marker comes last. Since
    // operations such as "devices remove" hold a space, the joined text splits into more parts
    // than fields.
    QStringList out;
    for (const QJsonValue& v : lines) {
        const QJsonObject l = v.toObject();
        QStringList parts{
            QString::number(l["entry"].toInt()), l["operation"].toString(), l["kind"].toString(),
            l["device"].isNull() ? QStringLiteral("-") : QString::number(l["device"].toInt())};
        if (!l["code"].toString().isEmpty())
            parts << l["code"].toString();
        // A null before means the row was added (+). Otherwise a null after means it was removed
        // (-), and anything else is a change (~). For example, Lobby's removal of card AB01 gives
        // before set and after null, so "8 devices remove card 2 AB01 -".
        parts << (l["before"].isNull() ? "+" : l["after"].isNull() ? "-" : "~");
        out << parts.join(u' ');
    }
    return out;
}

class CliHistory : public testing::Test {
protected:
    void SetUp() override
    {
        // SetUp writes two CSV files into the program directory. cards.csv holds two cards, AB01
        // and CD02. bad.csv carries an extra Mon column, and its import must end with exit code 2.
        const QString file = m_dir.File("cards.csv");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Name,Code\r\nAnna B,AB01\r\nBo,CD02\r\n");
        f.close();
        const QString bad = m_dir.File("bad.csv");
        QFile b(bad);
        ASSERT_TRUE(b.open(QIODevice::WriteOnly));
        b.write("Name,Code,Mon\r\nCy,EF03,yes\r\n");
        b.close();
        // Entries 1 to 8; the refused import and the export leave none.
        const struct {
            QStringList args;
            int exitCode;
        } changes[] = {
            {{"devices", "add", "Door", "127.0.0.3", "0C1105000003"}, 0},
            {{"devices", "add", "Lobby", "127.0.0.5", "0C1105000005"}, 0},
            {{"cards", "add", "Door", "Anna", "ab01"}, 0},
            {{"cards", "import", "Door", file}, 0},
            {{"cards", "import", "Door", bad}, 2},
            {{"cards", "export", "Door", m_dir.File("out.csv")}, 0},
            {{"cards", "copy", "Door", "Lobby"}, 0},
            {{"cards", "modify", "Lobby", "cd02", "--name", "Bea"}, 0},
            {{"cards", "remove", "Door", "AB01"}, 0},
            {{"devices", "remove", "Lobby"}, 0},
        };
        // The commands run in order. The device and card IDs in the tests follow from this order:
        // Door is device 1 and Lobby device 2. ASSERT_EQ ends SetUp at the first unexpected exit
        // code and prints the command with its standard error.
        for (const auto& c : changes) {
            const CliResult r = Run(c.args);
            ASSERT_EQ(r.exitCode, c.exitCode) << c.args.join(u' ').toStdString() << "\n"
                                              << r.err.toStdString();
        }
    }
    // Run hands the test's program directory to RunCli, so every command in a case works on the
    // history SetUp built.
    CliResult Run(const QStringList& args) { return RunCli(m_dir.Path(), args); }

    TestProgramDir m_dir;
};

} // namespace

TEST_F(CliHistory, FiltersAndFormatsShowTheCommandsChangesNewestFirst)
{
    // The expected lines run newest first. "ab01" is stored as AB01. Entry 4 shows AB01 as changed
    // (~) because entry 3 added it as Anna and the import names it Anna B. Entry 8, removing
    // Lobby, lists both copied cards as removed along with the device.
    const QJsonArray all = RunCliJson(m_dir.Path(), {"history"}).array();
    const QStringList expected{
        "8 devices remove card 2 CD02 -", "8 devices remove card 2 AB01 -",
        "8 devices remove device 2 -",    "7 cards remove card 1 AB01 -",
        "6 cards modify card 2 CD02 ~",   "5 cards copy card 2 CD02 +",
        "5 cards copy card 2 AB01 +",     "4 cards import card 1 CD02 +",
        "4 cards import card 1 AB01 ~",   "3 cards add card 1 AB01 +",
        "2 devices add device 2 +",       "1 devices add device 1 +",
    };
    ASSERT_EQ(Brief(all), expected);
    // all[4] is the line "6 cards modify card 2 CD02 ~", whose before and after objects hold the
    // card's fields.
    const QJsonObject modify = all[4].toObject();
    EXPECT_EQ(modify["before"].toObject()["Name"].toString(), "Bo");
    EXPECT_EQ(modify["after"].toObject()["Name"].toString(), "Bea");
    EXPECT_EQ(modify["program"].toString(), "kestrovane-cli");
    EXPECT_FALSE(modify["user"].toString().isEmpty());

    // Entry 5's time splits the history in two.
    const QString fifth = all[6].toObject()["time"].toString();
    const QString user = modify["user"].toString();
    // Each case pairs filter arguments with indexes into `expected`, newest first. "Door" selects
    // device 1 lines, so indexes 3, 7, 8, 9 and 11. The code filter ignores case. --limit 2 keeps
    // the two newest of the lines that match.
    const struct {
        QStringList args;
        QList<int> lines; // of `expected`
    } cases[] = {
        {{"--device", "Door"}, {3, 7, 8, 9, 11}},
        {{"--device", "2"}, {0, 1, 2, 4, 5, 6, 10}}, // removed, named by its ID
        {{"--code", "ab01"}, {1, 3, 6, 8, 9}},
        {{"--code", "AB01", "--device", "1"}, {3, 8, 9}},
        {{"--user", user}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {{"--user", "nobody-at-all"}, {}},
        {{"--since", fifth}, {0, 1, 2, 3, 4, 5, 6}},
        {{"--until", fifth}, {5, 6, 7, 8, 9, 10, 11}},
        {{"--since", fifth, "--until", fifth, "--code", "cd02"}, {5}},
        {{"--until", "2000-01-01"}, {}},
        {{"--since", "2000-01-01 00:00", "--limit", "2"}, {0, 1}},
    };
    for (const auto& c : cases) {
        const std::string what = c.args.join(u' ').toStdString();
        QStringList want;
        for (int i : c.lines)
            want << expected[i];
        // The JSON lines must equal the wanted lines exactly, in order. The CSV and table checks
        // below compare only counts and a few fields.
        const QJsonArray lines = RunCliJson(m_dir.Path(), QStringList{"history"} + c.args).array();
        EXPECT_EQ(Brief(lines), want) << what;

        // The same lines in the other formats: one CSV record or table row each.
        const CliResult csv = Run(QStringList{"history", "--format", "csv"} + c.args);
        ASSERT_EQ(csv.exitCode, 0) << what << csv.err.toStdString();
        // After trimming, the CSV holds a header plus one record per wanted line. fields[6] is the
        // Operation column. It is checked as a space-bounded part of the brief line, since
        // operations such as "cards add" hold a space.
        const QList<QByteArray> records = csv.out.trimmed().split('\n');
        ASSERT_EQ(records.size(), want.size() + 1) << what << csv.out.toStdString();
        EXPECT_TRUE(records[0].startsWith("Entry,Time,User,Host,Program,Version,Operation,Kind"));
        for (qsizetype i = 1; i < records.size(); ++i) {
            const QStringList fields = QString::fromUtf8(records[i]).split(u',');
            const QStringList brief = want[i - 1].split(u' ');
            EXPECT_EQ(fields[0], brief[0]) << what;
            EXPECT_TRUE(want[i - 1].contains(u' ' + fields[6] + u' ')) << what;
        }
        const CliResult table = Run(QStringList{"history", "--format", "table"} + c.args);
        ASSERT_EQ(table.exitCode, 0) << what << table.err.toStdString();
        // Every entry here was made by kestrovane-cli. Counting rows that contain the program name
        // therefore counts the history lines, whatever header or blank rows the table has.
        const QList<QByteArray> rows = table.out.trimmed().split('\n');
        EXPECT_TRUE(rows[0].startsWith("Entry")) << what << table.out.toStdString();
        EXPECT_EQ(
            std::count_if(rows.begin(), rows.end(),
                          [](const QByteArray& row) { return row.contains("kestrovane-cli"); }),
            want.size())
            << what << table.out.toStdString();
    }
    // The table names a device still stored by its name, a removed one by its ID.
    const CliResult table = Run({"history", "--code", "ab01"});
    EXPECT_TRUE(table.out.contains("ID 1 Door")) << table.out.toStdString();
    EXPECT_TRUE(table.out.contains("ID 2 ")) << table.out.toStdString();
    EXPECT_TRUE(table.out.contains("removed Name=Anna B")) << table.out.toStdString();

    // An unreadable time, an unknown device name and an unknown format each end with exit code 2
    // and nothing on standard output.
    for (const QStringList& wrong :
         {QStringList{"--since", "yesterday"}, QStringList{"--device", "Nowhere"},
          QStringList{"--format", "xml"}}) {
        const CliResult r = Run(QStringList{"history"} + wrong);
        EXPECT_EQ(r.exitCode, 2) << wrong.join(u' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// A row of the database file changed, removed or inserted by hand is named
// by verify, on a copy of the file each.
TEST_F(CliHistory, VerifyNamesTheFirstEntryChangedRemovedOrInserted)
{
    // Eight entries: the ten commands of SetUp less the refused import and the export.
    const CliResult whole = Run({"history", "verify"});
    EXPECT_EQ(whole.exitCode, 0) << whole.err.toStdString();
    EXPECT_EQ(whole.out, "The history is whole: 8 entries.\n");

    // Each case edits the stored history with SQL and names the first entry that verify must
    // report. Removing entry 7 with its rows makes entry 8 the first mismatch. Copying entry 8 as
    // ID 9, with its Hash value in both last columns, is reported as entry 9.
    const struct {
        const char* name;
        const char* sql;
        int entry;
    } cases[] = {
        {"a card's fields changed",
         "update HistoryRows set After = replace(After, 'Bea', 'Bob') where EntryID = 6", 6},
        {"a device's row changed", "update HistoryRows set DeviceID = 1 where EntryID = 2", 2},
        {"a row removed", "delete from HistoryRows where EntryID = 5 and Seq = 0", 5},
        {"a row added to an entry",
         "insert into HistoryRows values (3, 1, 'card', 1, 'ZZ99', NULL, '[]')", 3},
        {"an entry's time changed",
         "update HistoryEntries set At = '2020-01-01T00:00:00.000Z' where ID = 4", 4},
        {"an entry removed with its rows",
         "delete from HistoryEntries where ID = 7; delete from HistoryRows where EntryID = 7; "
         "delete from HistoryDevices where EntryID = 7",
         8},
        {"an entry inserted at the end",
         "insert into HistoryEntries select 9, At, OsUser, Host, Program, Version, Operation, "
         "Devices, Changes, Hash, Hash from HistoryEntries where ID = 8",
         9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own temporary copy, so the edits never reach m_dir. "/." makes cp -a
        // copy the directory's contents, hidden files included.
        QTemporaryDir copy;
        ASSERT_EQ(QProcess::execute("cp", {"-a", m_dir.Path() + "/.", copy.path()}), 0);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(copy.filePath("DB/Kestrovane.db").toUtf8().constData(), &db),
                  SQLITE_OK);
        char* error = nullptr;
        // sqlite3_exec runs every statement of a semicolon-separated string. The error text it
        // allocates is released with sqlite3_free.
        const int rc = sqlite3_exec(db, c.sql, nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);

        // A broken history gives exit code 1, puts the entry number in standard error and leaves
        // standard output empty.
        const CliResult r = RunCli(copy.path(), {"history", "verify"});
        EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("history entry %1 does not match").arg(c.entry)))
            << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}
