// The history against changes made behind the program's back, on the database
// file (with the sqlite3 shell) and on a server (with psql): `history verify`
// names every stored row the history does not account for.
#include "CliRun.h"
#include "store/HistoryHeads.h"
#include "store/HistoryLog.h"
#include "support/StoreBackends.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <optional>

namespace {

class HistoryTamper : public BackendTest {
protected:
    void SetUp() override { Prepare(); }

    // A fresh store with the entries of six commands.
    void Prepare()
    {
        m_dir.reset();
        m_dir.emplace();
        BackendTest::SetUp();
        if (OnServer())
            m_url = PgTestServer::Get().Url(QStringLiteral("kvtest"));
        // Entries 1 to 6.
        const QStringList changes[] = {
            {"devices", "add", "Door", "127.0.0.3", "0C1105000003"},
            {"devices", "add", "Lobby", "127.0.0.5", "0C1105000005"},
            {"cards", "add", "Door", "Ærø Hansen", "9999eeee"},
            {"cards", "grant", "Visitor", "77AA01", "--to", "Lobby", "--until", "2030-12-31T18:00"},
            {"cards", "add", "Lobby", "Bo", "CD02"},
            {"cards", "modify", "Lobby", "CD02", "--name", "Bea"},
        };
        for (const QStringList& c : changes) {
            const CliResult r = Cli(c);
            ASSERT_EQ(r.exitCode, 0) << c.join(u' ').toStdString() << "\n" << r.err.toStdString();
        }
    }

    CliResult Cli(const QStringList& args)
    {
        return RunCli(m_dir->Path(),
                      (OnServer() ? QStringList{QStringLiteral("--store"), m_url} : QStringList()) +
                          args);
    }

    // Runs `sql` as another client would: the sqlite3 shell on the file, psql
    // on the server (as its superuser, or as `role`). Returns what the client
    // wrote on its standard error; it fails or not as `fails` says.
    QString Outside(const QString& sql, const QString& role = QString(), bool fails = false)
    {
        QString url = m_url;
        if (!role.isEmpty())
            url.replace(QStringLiteral("user=postgres"), QStringLiteral("user=") + role);
        QProcess p;
        if (OnServer())
            p.start(QStringLiteral("psql"),
                    {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                     QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"), url,
                     QStringLiteral("-c"), sql});
        else
            p.start(QStringLiteral("sqlite3"), {m_dir->DbPath(), sql});
        EXPECT_TRUE(p.waitForFinished(30000));
        const QString error = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode() != 0, fails) << sql.toStdString() << "\n" << error.toStdString();
        return error;
    }

    // The hash entry `id` should have for what it now holds, as someone who
    // rewrites the history would work it out.
    QString RecomputedHash(long long id)
    {
        const auto e = Store().Query(
            QStringLiteral("select ID, At, OsUser, Host, Program, Version, Operation, Prev from "
                           "HistoryEntries where ID = ?1"),
            {id});
        EXPECT_TRUE(e && !e->AtEnd());
        if (!e || e->AtEnd())
            return QString();
        QStringList fields;
        for (int c = 0; c < 7; ++c)
            fields << QString::fromUtf16(e->TextField(c));
        const QString prev = QString::fromUtf16(e->TextField(7));
        std::vector<CHistoryLog::StoredRow> rows;
        const auto text = [](const char16_t* t) {
            return t ? std::optional<QString>(QString::fromUtf16(t)) : std::nullopt;
        };
        const auto r = Store().Query(QStringLiteral("select Kind, DeviceID, Code, Before, After "
                                                    "from HistoryRows where EntryID = ?1 order by "
                                                    "Seq"),
                                     {id});
        for (; r && !r->AtEnd(); r->MoveNext())
            rows.push_back({QString::fromUtf16(r->TextField(0)), text(r->TextField(1)),
                            QString::fromUtf16(r->TextField(2)), text(r->TextField(3)),
                            text(r->TextField(4))});
        return CHistoryLog::EntryHash(fields, rows, prev);
    }

    // Entries from `first` on removed with their rows.
    static QString CutFrom(int first)
    {
        return QStringLiteral("delete from HistoryRows where EntryID >= %1; delete from "
                              "HistoryDevices where EntryID >= %1; delete from HistoryEntries "
                              "where ID >= %1;")
            .arg(first);
    }

    // A change that the store's own recording does not see: on the server
    // with the triggers off for the session (as its superuser may), on the
    // file with the notes of the rows changed removed.
    QString Unrecorded(const QString& sql) const
    {
        return OnServer() ? QStringLiteral("set session_replication_role = replica; ") + sql
                          : sql + QStringLiteral(" delete from HistoryNotes;");
    }

    std::optional<TestProgramDir> m_dir;
    QString m_url;
};

} // namespace

TEST_P(HistoryTamper, VerifyNamesEveryRowTheHistoryDoesNotAccountFor)
{
    const CliResult whole = Cli({"history", "verify"});
    EXPECT_EQ(whole.exitCode, 0) << whole.err.toStdString();
    EXPECT_EQ(whole.out, "The history is whole: 6 entries.\n");

    // The visitor card and its end are one entry.
    const QJsonArray visitor =
        RunCliJson(m_dir->Path(), (OnServer() ? QStringList{"--store", m_url} : QStringList()) +
                                      QStringList{"history", "--code", "77aa01"})
            .array();
    ASSERT_EQ(visitor.size(), 2);
    EXPECT_EQ(visitor[0].toObject()["entry"].toInt(), 4);
    EXPECT_EQ(visitor[1].toObject()["entry"].toInt(), 4);
    EXPECT_EQ(visitor[0].toObject()["kind"].toString(), "end");
    EXPECT_EQ(visitor[0].toObject()["after"].toObject()["Ends"].toString().left(10), "2030-12-31");

    // The head each command kept as it wrote its entry.
    const QString kept = QStringLiteral("the head kept in ") + CHistoryHeads::File();
    const struct {
        const char* name;
        QString sql;
        QStringList named; // lines verify writes
        bool rehash = false;
    } cases[] = {
        {"a name changed",
         Unrecorded("update RfcardInfo set Name = 'Mallory' where Code = '9999EEEE';"),
         {R"(device 1 card 9999EEEE: changed without an entry: Name is "Mallory", the history )"
          R"(says "Ærø Hansen")"}},
        {"a card inserted",
         Unrecorded("insert into RfcardInfo(Name, Code, DoorNumber, Owner) values ('Eve', "
                    "'1234ABCD', '1', '1;');"),
         {"device 1 card 1234ABCD: stored without an entry"}},
        {"a device removed",
         Unrecorded("delete from Devices where ID = 2;"),
         {"device 2: removed without an entry"}},
        {"the newest entry removed",
         CutFrom(6),
         {"the history was cut short: it ends at entry 5, before entry 6 of " + kept,
          R"(device 2 card CD02: changed without an entry: Name is "Bea", the history says "Bo")"}},
        {"the newest three removed",
         CutFrom(4),
         {"the history was cut short: it ends at entry 3, before entry 6 of " + kept,
          "device 2 card 77AA01 visitor end: stored without an entry",
          "device 2 card 77AA01: stored without an entry",
          "device 2 card CD02: stored without an entry"}},
        {"an entry changed and its hash worked out again",
         "update HistoryRows set After = replace(After, 'Bea', 'Mallory') where EntryID = 6;",
         {"the history was rewritten: entry 6 is not the one of " + kept + " (its hash was",
          R"(device 2 card CD02: changed without an entry: Name is "Bea", the history says )"
          R"("Mallory")"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare();
        if (HasFatalFailure())
            return;
        Outside(c.sql);
        if (c.rehash) {
            const QString hash = RecomputedHash(6);
            Outside(
                QStringLiteral("update HistoryEntries set Hash = '%1' where ID = 6;").arg(hash));
        }
        const CliResult r = Cli({"history", "verify"});
        EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        for (const QString& line : c.named)
            EXPECT_TRUE(r.err.contains(QStringLiteral("kestrovane-cli: ") + line))
                << line.toStdString() << "\nin\n"
                << r.err.toStdString();
        EXPECT_EQ(r.err.count(u'\n'), c.named.size() + 1) << r.err.toStdString();
    }
}

KV_ON_EVERY_BACKEND(HistoryTamper);

// Another client's changes are recorded as changes of their own, whole and
// with texts that need escaping: the server's triggers write their entries,
// each hashed as the program hashes it (or verify would not pass them); the
// program records the file's notes when it next opens the file.
TEST_P(HistoryTamper, AnotherClientsChangesAreRecorded)
{
    Outside(QString::fromUtf8("update RfcardInfo set Name = 'Tab\t New\n Back\\slash \"q\" Łø' "
                              "where Code = '9999EEEE'; "
                              "insert into RfcardInfo(Name, Code, DoorNumber, Owner) values "
                              "('Eve', '1234ABCD', '1', '1;'); "
                              "delete from RfcardInfo where Code = 'CD02';"));
    const QJsonArray lines =
        RunCliJson(m_dir->Path(), (OnServer() ? QStringList{"--store", m_url} : QStringList()) +
                                      QStringList{"history", "--limit", "3"})
            .array();
    ASSERT_EQ(lines.size(), 3);
    QStringList changes;
    for (const QJsonValue& v : lines) {
        const QJsonObject l = v.toObject();
        EXPECT_GT(l["entry"].toInt(), 6);
        EXPECT_EQ(l["program"].toString(), "outside the program");
        EXPECT_EQ(l["operation"].toString(), "changed outside the program");
        // The server knows the session's role; the file knows nobody.
        EXPECT_EQ(l["user"].toString(), OnServer() ? "postgres" : "");
        changes << l["code"].toString() + u' ' + l["before"].toObject()["Name"].toString() + u' ' +
                       l["after"].toObject()["Name"].toString();
    }
    changes.sort();
    EXPECT_EQ(changes, (QStringList{"1234ABCD  Eve",
                                    "9999EEEE Ærø Hansen Tab\t New\n "
                                    "Back\\slash \"q\" Łø",
                                    "CD02 Bea "}));
    // The program's own entry of such texts after them: hashed where its rows
    // are (on a server, by the server) as verify hashes it.
    const CliResult modify = Cli({"cards", "modify", "Door", "1234ABCD", "--name",
                                  QString::fromUtf8("Back\\slash \"q\" Łø\tTab")});
    EXPECT_EQ(modify.exitCode, 0) << modify.err.toStdString();
    const CliResult verify = Cli({"history", "verify"});
    EXPECT_EQ(verify.exitCode, 0) << verify.err.toStdString();
    // The server's triggers write an entry per statement; the file's notes are
    // one entry at the next open.
    EXPECT_EQ(verify.out, OnServer() ? "The history is whole: 10 entries.\n"
                                     : "The history is whole: 8 entries.\n");
}

// The file's mark of the program's own transaction, committed by another
// client, keeps the notes from seeing that client's changes until the program
// next opens the file: verify names what changed meanwhile, the mark goes, and
// the next outside change is recorded again.
TEST_P(HistoryTamper, AnOwnWriteMarkLeftByAnotherClientHidesNothing)
{
    if (OnServer())
        GTEST_SKIP() << "the mark is the file's";
    Outside("insert into HistoryOwnWrite(Active) values (1); "
            "update RfcardInfo set Name = 'Mallory' where Code = '9999EEEE';");
    const CliResult r = Cli({"history", "verify"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(R"(device 1 card 9999EEEE: changed without an entry: Name is )"
                               R"("Mallory", the history says "Ærø Hansen")"))
        << r.err.toStdString();
    const auto marks = Store().Query(QStringLiteral("select count(*) from HistoryOwnWrite"));
    ASSERT_TRUE(marks && !marks->AtEnd());
    EXPECT_EQ(marks->IntField(0), 0);

    Outside("update RfcardInfo set Name = 'Trent' where Code = 'CD02';");
    const QJsonArray last = RunCliJson(m_dir->Path(), {"history", "--limit", "1"}).array();
    ASSERT_EQ(last.size(), 1);
    EXPECT_EQ(last[0].toObject()["operation"].toString(), "changed outside the program");
    EXPECT_EQ(last[0].toObject()["after"].toObject()["Name"].toString(), "Trent");
}

// The README's grants for a workstation's role: it adds to the history but
// never changes or removes an entry, and whatever it changes through psql is
// recorded under its name, as is the change of a role that may not even add
// to the history.
TEST_P(HistoryTamper, WorkstationRolesAreRecordedAndCannotRewrite)
{
    if (!OnServer())
        GTEST_SKIP() << "roles are the server's";
    Outside("create role kv_ws login; "
            "grant select, insert, update, delete on all tables in schema public to kv_ws; "
            "grant usage, select, update on all sequences in schema public to kv_ws; "
            "revoke update, delete, truncate on HistoryEntries, HistoryRows, HistoryDevices "
            "from kv_ws; "
            "create role kv_clerk login; grant select, update on RfcardInfo to kv_clerk; "
            "grant select, insert, update on CardListChanges to kv_clerk;");
    QString ws = m_url;
    ws.replace(QStringLiteral("user=postgres"), QStringLiteral("user=kv_ws"));
    const CliResult added =
        RunCli(m_dir->Path(), {"--store", ws, "cards", "add", "Door", "Ann", "AA11"});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    Outside("update RfcardInfo set Name = 'Zed' where Code = 'AA11';", "kv_ws");
    Outside("update RfcardInfo set Name = 'Zoe' where Code = 'AA11';", "kv_clerk");
    for (const char* sql :
         {"delete from HistoryEntries where ID = 1;",
          "update HistoryRows set After = NULL where EntryID = 1;", "truncate HistoryDevices;"})
        EXPECT_TRUE(Outside(QString::fromLatin1(sql), "kv_ws", true).contains("permission denied"))
            << sql;

    const QJsonArray lines =
        RunCliJson(m_dir->Path(), {"--store", m_url, "history", "--code", "aa11"}).array();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].toObject()["user"].toString(), "kv_clerk");
    EXPECT_EQ(lines[0].toObject()["after"].toObject()["Name"].toString(), "Zoe");
    EXPECT_EQ(lines[1].toObject()["user"].toString(), "kv_ws");
    EXPECT_EQ(lines[1].toObject()["program"].toString(), "outside the program");
    EXPECT_EQ(lines[2].toObject()["program"].toString(), "kestrovane-cli");
    const CliResult verify = Cli({"history", "verify"});
    EXPECT_EQ(verify.exitCode, 0) << verify.err.toStdString();
    EXPECT_EQ(verify.out, "The history is whole: 9 entries.\n");
}

// The head a watch report carried, and one given by hand, still catch the
// history cut by its newest entry, naming where they came from.
TEST_P(HistoryTamper, HeadsKeptApartCatchAHistoryCutShort)
{
    const CliResult head = Cli({"history", "head"});
    ASSERT_EQ(head.exitCode, 0) << head.err.toStdString();
    const QString given = QString::fromUtf8(head.out).trimmed();
    EXPECT_TRUE(given.startsWith("6:")) << given.toStdString();
    // The devices are not there to answer; the report is written all the same.
    Cli({"--quiet", "diff", "--all", "--report"});
    const QStringList reports =
        QDir(m_dir->File("Reports")).entryList({"watch-*.json"}, QDir::Files);
    ASSERT_EQ(reports.size(), 1);
    // Without the head this user kept, only the report's and the given one are known.
    QFile::remove(CHistoryHeads::File());

    Outside(CutFrom(6));
    const CliResult r = Cli({"history", "verify", "--head", given});
    EXPECT_EQ(r.exitCode, 1);
    const QString cut = QStringLiteral(
        "kestrovane-cli: the history was cut short: it ends at entry 5, before entry 6 of ");
    EXPECT_TRUE(r.err.contains(cut + "the watch report " + m_dir->File("Reports/" + reports[0])))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(cut + "--head " + given)) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("the head kept in")) << r.err.toStdString();

    for (const char* wrong : {"6", "6:abc", "x:"})
        EXPECT_EQ(Cli({"history", "verify", "--head", wrong}).exitCode, 2) << wrong;
}

// A whole-store copy carries the history: the target's chain verifies, holds
// the source's head, and records the copy as one entry after it. A target
// with a history of its own is refused, --replace or not.
TEST_P(HistoryTamper, AStoreCopyCarriesTheHistory)
{
    if (!OnServer())
        GTEST_SKIP() << "a copy goes between the file and a server";
    const QString head = QString::fromUtf8(Cli({"history", "head"}).out).trimmed();
    TestProgramDir target;
    const CliResult copied =
        RunCli(target.Path(), {"--store", m_url, "store", "copy", "--to", "sqlite"});
    ASSERT_EQ(copied.exitCode, 0) << copied.err.toStdString();

    const CliResult verify = RunCli(target.Path(), {"history", "verify", "--head", head});
    EXPECT_EQ(verify.exitCode, 0) << verify.err.toStdString();
    EXPECT_EQ(verify.out, "The history is whole: 7 entries.\n");
    const QJsonArray last = RunCliJson(target.Path(), {"history", "--limit", "1"}).array();
    ASSERT_EQ(last.size(), 1);
    EXPECT_EQ(last[0].toObject()["entry"].toInt(), 7);
    EXPECT_EQ(last[0].toObject()["operation"].toString(), "store copy");

    const CliResult back = RunCli(target.Path(), {"store", "copy", "--to", m_url, "--replace"});
    EXPECT_EQ(back.exitCode, 3);
    EXPECT_TRUE(back.err.contains("the target store has a history of 6 entries"))
        << back.err.toStdString();
}
