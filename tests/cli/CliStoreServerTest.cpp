// kestrovane-cli on a PostgreSQL store this test starts for itself: the
// commands end to end, and whole-store copies between the database file and
// the server.
#include "CliRun.h"
#include "store/CppSQLite3DB.h"
#include "store/DbAccess.h"
#include "store/FoldedText.h"
#include "store/StoreBackend.h"
#include "support/Instrumented.h"
#include "support/PgTestServer.h"
#include "support/TestProgramDir.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// The last card ID given, and the cards left after nine of them are removed.
const int kLastId = RowsForThisBuild(100000) + 10;
const int kCards = kLastId - 9;

class CliStoreServer : public testing::Test {
protected:
    void SetUp() override { m_url = PgTestServer::Get().FreshDatabase(); }

    CliResult Run(const QStringList& args, const QString& dir = QString())
    {
        // A copy of 100,000 cards takes a while on a loaded machine.
        return RunCli(dir.isEmpty() ? m_dir.Path() : dir, args, QByteArray(), 240000);
    }
    CliResult OnServer(const QStringList& args)
    {
        return Run(QStringList{QStringLiteral("--store"), m_url} + args);
    }
    // Every device and card row of the database file, every column.
    static QStringList FileDump()
    {
        QStringList rows;
        for (const char* sql :
             {"select * from Devices order by ID", "select * from RfcardInfo order by ID",
              "select name, seq from sqlite_sequence order by name",
              "select * from DeviceHttps order by DeviceID",
              "select * from RfcardEnds order by CardID",
              "select * from CardListChanges order by Owner"}) {
            CppSQLite3Query q = CppSQLite3DB::GetInstance().Query(QString::fromLatin1(sql));
            for (; !q.AtEnd(); q.MoveNext()) {
                QStringList row;
                for (int c = 0; c < q.ColumnCount(); ++c) {
                    const char16_t* t = q.TextField(c);
                    row << (t ? QString(reinterpret_cast<const QChar*>(t))
                              : QStringLiteral("<null>"));
                }
                rows << row.join(u'|');
            }
        }
        return rows;
    }

    TestProgramDir m_dir;
    QString m_url;
};

} // namespace

TEST_F(CliStoreServer, CommandsWorkOnTheServerAsOnTheFile)
{
    ASSERT_EQ(OnServer({"devices", "add", "Gate", "127.0.0.3", "0C1105000003"}).exitCode, 0);
    ASSERT_EQ(OnServer({"devices", "add", "Hall", "127.0.0.4", "0c:11:05:00:00:04"}).exitCode, 0);
    const CliResult dup = OnServer({"devices", "add", "Other", "127.0.0.5", "0c1105000004"});
    EXPECT_EQ(dup.exitCode, 2) << "a MAC in another letter case is the same device";
    ASSERT_EQ(OnServer({"cards", "add", "Gate", "Anna", "ab01"}).exitCode, 0);
    ASSERT_EQ(OnServer({"cards", "add", "Gate", "O'Brien", "ab02"}).exitCode, 0);

    const QJsonDocument devices = RunCliJson(m_dir.Path(), {"--store", m_url, "devices", "list"});
    ASSERT_EQ(devices.array().size(), 2);
    EXPECT_EQ(devices.array()[1].toObject()["mac"].toString(), QStringLiteral("0C1105000004"));
    const QJsonDocument cards =
        RunCliJson(m_dir.Path(), {"--store", m_url, "cards", "list", "Gate"});
    ASSERT_EQ(cards.array().size(), 2);
    EXPECT_EQ(cards.array()[1].toObject()["Name"].toString(), QStringLiteral("O'Brien"));

    // Nothing of it went to the database file.
    EXPECT_EQ(CDbAccess::GetInstance()->CountDevices(QString()), 0);

    ASSERT_EQ(OnServer({"devices", "remove", "Gate"}).exitCode, 0);
    EXPECT_EQ(RunCliJson(m_dir.Path(), {"--store", m_url, "devices", "list"}).array().size(), 1);
    ASSERT_EQ(OnServer({"devices", "add", "Lift", "127.0.0.6", "0C1105000006"}).exitCode, 0);
    const QJsonArray after =
        RunCliJson(m_dir.Path(), {"--store", m_url, "devices", "list"}).array();
    EXPECT_EQ(after.last().toObject()["id"].toInt(), 3) << "an ID is never given twice";
}

TEST_F(CliStoreServer, TheSettingsFileChoosesTheStoreAndTheOptionOverridesIt)
{
    QFile settings(m_dir.File(QStringLiteral("config/Setting.ini")));
    ASSERT_TRUE(settings.open(QIODevice::Append));
    settings.write(QStringLiteral("\n[Store]\nURL=%1\n").arg(m_url).toUtf8());
    settings.close();
    ASSERT_EQ(Run({"devices", "add", "Gate", "127.0.0.3", "0C1105000003"}).exitCode, 0);
    EXPECT_EQ(CDbAccess::GetInstance()->CountDevices(QString()), 0) << "went to the server";
    EXPECT_EQ(RunCliJson(m_dir.Path(), {"devices", "list"}).array().size(), 1);
    EXPECT_EQ(RunCliJson(m_dir.Path(), {"--store", "sqlite", "devices", "list"}).array().size(), 0);
}

TEST_F(CliStoreServer, AServerThatCannotBeReachedIsASetupFailure)
{
    const CliResult r =
        Run({"--store", "postgresql:///kv?host=/nonexistent-socket-dir&connect_timeout=3",
             "devices", "list"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_TRUE(r.err.startsWith("kestrovane-cli: The store server cannot be reached: "))
        << r.err.toStdString();
    const CliResult bad = Run({"--store", "mysql://x", "devices", "list"});
    EXPECT_EQ(bad.exitCode, 4);
    EXPECT_TRUE(bad.err.contains("neither \"sqlite\" nor a postgresql:// URL"))
        << bad.err.toStdString();
}

TEST_F(CliStoreServer, CopyToTheServerAndBackGivesIdenticalRows)
{
    // 100,000 cards (a tenth under a sanitizer) over three devices, a removed device and removed
    // cards (so the highest IDs given lie beyond the rows), nulls and awkward texts.
    CppSQLite3DB& db = CppSQLite3DB::GetInstance();
    for (const char* mac : {"0C1105000001", "0C1105000002", "0C1105000003", "0C1105000009"})
        db.Execute(QStringLiteral("insert into Devices(Type, State, Model, IP, MAC, LocalName, "
                                  "Firmware) values(3, 1, 'R20', '127.0.0.1', '%1', 'D''%1', "
                                  "NULL)")
                       .arg(QLatin1String(mac)));
    db.Execute(QStringLiteral("delete from Devices where ID=4"));
    db.Execute(
        QStringLiteral(
            "insert into RfcardInfo(Name, Code, DoorNumber, Mon, Tue, Wed, Thur, Fri, Sat, Sun, "
            "TimeStart, TimeEnd, WebRelay, Tags, Frequency, Owner) with recursive n(i) as "
            "(select 1 union all select i + 1 from n where i < %1) select case i % 5 when 0 "
            "then NULL "
            "when 1 then 'Ünïcødé ' || i else 'H''' || i end, printf('%08X', i), '13', 1, 0, 1, 0, "
            "1, 0, 1, '00:00', '23:59', i % 7, i % 3, i % 11, (i % 3 + 1) || ';' from n")
            .arg(kLastId));
    db.Execute(QStringLiteral("delete from RfcardInfo where ID in (5, 77, %1)").arg(kLastId));
    db.Execute(QStringLiteral("delete from RfcardInfo where ID between %1 and %2")
                   .arg(kLastId - 6)
                   .arg(kLastId - 1));
    // What belongs to them beside: an HTTPS device with its pin, a visitor
    // card's end, a list marked as sent (the others keep changes to send).
    db.Execute(QStringLiteral("insert into DeviceHttps(DeviceID, Https, Pin, OfferedPin) "
                              "values(2, 1, 'sha256//pin=', '')"));
    db.Execute(
        QStringLiteral("insert into RfcardEnds(CardID, Ends) values(12, '2027-01-31T23:59')"));
    db.Execute(QStringLiteral("update CardListChanges set Sent=Changes where Owner='2;'"));
    // The folded texts of the rows written above, as the program's opening
    // fills them.
    ASSERT_EQ(RefoldRows(Store()), 0);
    const QStringList before = FileDump();
    ASSERT_EQ(before.size(), 3 + kCards + 2 + 1 + 1 + 3);

    CliResult r = Run({"store", "copy", "--to", m_url});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    const QString out = QString::fromUtf8(r.out);
    EXPECT_TRUE(out.contains(QRegularExpression(
        "^Devices: source 3 rows sha256 ([0-9a-f]{64}), target 3 rows sha256 \\1: same\n")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression(
        QStringLiteral("\nRfcardInfo: source %1 rows sha256 ([0-9a-f]{64}), target %1 rows "
                       "sha256 \\1: same\n")
            .arg(kCards))))
        << out.toStdString();
    for (const char* side : {"DeviceHttps: source 1 rows", "RfcardEnds: source 1 rows",
                             "CardListChanges: source 3 rows"})
        EXPECT_TRUE(out.contains(QLatin1String(side) + QStringLiteral(" sha256 ")) &&
                    !out.contains(QStringLiteral("DIFFERENT")))
            << out.toStdString();

    // A target that holds anything is refused; told to replace it, still
    // refused for its history, which is never removed.
    r = Run({"store", "copy", "--to", m_url});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.contains("the target store is not empty")) << r.err.toStdString();
    r = Run({"store", "copy", "--to", m_url, "--replace"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.contains("the target store has a history of")) << r.err.toStdString();

    // The server gives the next IDs past the highest the file ever gave.
    ASSERT_EQ(OnServer({"devices", "add", "New", "127.0.0.8", "0C1105000008"}).exitCode, 0);
    EXPECT_EQ(RunCliJson(m_dir.Path(), {"--store", m_url, "devices", "list"})
                  .array()
                  .last()
                  .toObject()["id"]
                  .toInt(),
              5);
    ASSERT_EQ(OnServer({"devices", "remove", "New"}).exitCode, 0);

    // Back into an empty database file of another program directory.
    TestProgramDir back;
    r = Run({"--store", m_url, "store", "copy", "--to", "sqlite"}, back.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList after = FileDump();
    const QStringList copiedBack = after;
    // The device added and removed on the server moved the highest device ID on.
    ASSERT_TRUE(after.contains(QStringLiteral("Devices|5")));
    after.replace(after.indexOf(QStringLiteral("Devices|5")), QStringLiteral("Devices|4"));
    ASSERT_EQ(after.size(), before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        ASSERT_EQ(after[i].toStdString(), before[i].toStdString()) << "row " << i;

    // The same from the file's side: --from the server into it.
    TestProgramDir again;
    r = Run({"store", "copy", "--from", m_url}, again.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList third = FileDump();
    EXPECT_EQ(third.size(), copiedBack.size());
    EXPECT_TRUE(third == copiedBack) << "the copy --from differs from the one --to sqlite";
}
