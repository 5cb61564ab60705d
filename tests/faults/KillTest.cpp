// The program killed (SIGKILL) at random points of an import, an Update From
// Device and a device removal, 20 times each, and the command line killed
// inside the write of a site-wide grant, revoke and expiry, an import and a
// removal, on the database file and on a server: the store stays sound, opens
// again, and each operation is stored whole or not at all (all its cards or
// none, every card whole, its pending marks and history entry with it).
#include "CliRun.h"
#include "cardlist/RfKeyXml.h"
#include "store/CppSQLite3DB.h"
#include "store/DbAccess.h"
#include "store/HistoryLog.h"
#include "store/SqliteStore.h"
#include "store/StoreBatch.h"
#include "support/Instrumented.h"
#include "support/StoreBackends.h"
#include "support/StoreLists.h"
#include "support/TestProgramDir.h"
#include "tools/devsim/web/SimWebServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace {

constexpr int kRuns = 20;
constexpr int kCards = RowsForThisBuild(2000);
const QString kMac = QStringLiteral("0C1105000033");
const QString kIp = QStringLiteral("127.0.0.33");

// The cards every operation works on, by code.
std::map<QString, CardRecord> Source()
{
    std::map<QString, CardRecord> cards;
    for (int i = 0; i < kCards; ++i) {
        CardRecord c;
        c.Code = QStringLiteral("K%1").arg(i, 5, 10, QLatin1Char('0'));
        c.Name = QStringLiteral("Holder %1").arg(i);
        c.DoorNumber = QString::number(1 + i % 4);
        c.Mon = i % 2;
        c.Sun = 1;
        c.TimeStart = QStringLiteral("07:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
        c.TimeEnd = QStringLiteral("19:30");
        cards[c.Code] = c;
    }
    return cards;
}

bool Whole(const CardRecord& a, const CardRecord& b)
{
    return a.Name == b.Name && a.Code == b.Code && a.DoorNumber == b.DoorNumber && a.Mon == b.Mon &&
           a.Tue == b.Tue && a.Wed == b.Wed && a.Thur == b.Thur && a.Fri == b.Fri &&
           a.Sat == b.Sat && a.Sun == b.Sun && a.TimeStart == b.TimeStart &&
           a.TimeEnd == b.TimeEnd && a.WebRelay == b.WebRelay && a.Tags == b.Tags &&
           a.Frequency == b.Frequency;
}

// A killed process's server session ends on its own, a moment after the
// process: a COMMIT it sent just before can still be applied then. What a next
// start finds is known only once no session but this test's own is left on
// the database.
void AwaitOtherSessionsEnded(const QString& database)
{
    const std::unique_ptr<CStoreCursor> own =
        Store().Query(QStringLiteral("select pg_backend_pid()"));
    ASSERT_TRUE(own && !own->AtEnd());
    const QString others =
        QStringLiteral("select count(*) from pg_stat_activity where datname = '%1' and "
                       "backend_type = 'client backend' and pid <> %2")
            .arg(database)
            .arg(own->IntField(0));
    while (PgTestServer::Get().Admin(others) != QStringLiteral("0"))
        std::this_thread::yield();
}

class Killed : public BackendTest {
protected:
    void SetUp() override
    {
        if (OnServer()) {
            m_url = PgTestServer::Get().FreshDatabase(QStringLiteral("kvkill"));
            const QString error = OpenStoreAt(m_url);
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        }
        CardRecord* list = nullptr;
        for (auto it = m_source.rbegin(); it != m_source.rend(); ++it) {
            auto* c = new CardRecord(it->second);
            c->next = list;
            list = c;
        }
        ASSERT_EQ(WriteRfxmlFile(list, m_file.toUtf8().constData()), 0);
        FreeCardList(list);
    }

    // Runs the operation in a process of its own and kills it after `ms`; a
    // negative `ms` lets it finish. How long it ran.
    qint64 Run(const QStringList& operation, int ms)
    {
        QProcess worker;
        worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KV_STORE_URL"), m_url);
        worker.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        worker.start(QStringLiteral(KV_FAULT_WORKER), QStringList{dir.Path()} + operation);
        EXPECT_TRUE(worker.waitForStarted());
        if (ms >= 0 && !worker.waitForFinished(ms)) {
            ::kill(pid_t(worker.processId()), SIGKILL);
            worker.waitForFinished();
            if (OnServer())
                AwaitOtherSessionsEnded(QStringLiteral("kvkill"));
        } else if (ms < 0) {
            EXPECT_TRUE(worker.waitForFinished(120000));
            EXPECT_EQ(worker.exitCode(), 0) << operation.join(' ').toStdString();
        }
        return clock.elapsed();
    }

    // Kill points spread over a whole run of the operation, measured first.
    std::vector<int> KillPoints(const QStringList& whole)
    {
        const qint64 span = Run(whole, -1);
        std::vector<int> points;
        std::uniform_int_distribution<int> pick(0, int(span));
        for (int i = 0; i < kRuns; ++i)
            points.push_back(pick(m_random));
        return points;
    }

    // What a next start finds: a sound store, and of `owner` only whole cards,
    // all of them or none. How many.
    int CheckStore(int owner, const std::string& when)
    {
        if (!OnServer()) {
            CppSQLite3DB& db = CppSQLite3DB::GetInstance();
            db.Close();
            CSqliteStore::OpenFile(dir.DbPath());
            CppSQLite3Query q = db.Query(QStringLiteral("PRAGMA integrity_check"));
            EXPECT_FALSE(q.AtEnd()) << when;
            if (!q.AtEnd())
                EXPECT_EQ(QString::fromUtf16(q.TextField(0)), QStringLiteral("ok")) << when;
        }
        CardRecord* list = CDbAccess::GetInstance()->ListCards(OwnerKey(owner));
        int broken = 0;
        for (const CardRecord* c = list; c; c = c->next) {
            const auto it = m_source.find(c->Code);
            broken += it == m_source.end() || !Whole(*c, it->second);
        }
        const int count = CountCardList(list);
        FreeCardList(list);
        EXPECT_EQ(broken, 0) << when;
        EXPECT_TRUE(count == 0 || count == kCards) << when << ": " << count << " cards";
        // The history holds exactly the cards stored: each added one recorded,
        // each removed one too, and its chain whole.
        CHistoryLog::Filter ofOwner;
        ofOwner.device = owner;
        CHistoryLog::Cursor from;
        int recorded = 0;
        for (const CHistoryLog::Line& l : CHistoryLog::Lines(ofOwner, from, 10 * kCards))
            if (l.kind == u"card")
                recorded += l.before.isEmpty() ? 1 : l.after.isEmpty() ? -1 : 0;
        EXPECT_EQ(recorded, count) << when;
        const CHistoryLog::Check chain = CHistoryLog::Verify();
        EXPECT_TRUE(chain.whole) << when << ": " << chain.why.toStdString();
        return count;
    }

    QString m_url; // the server's database, or empty for the file
    const std::map<QString, CardRecord> m_source = Source();
    const QString m_file = dir.File(QStringLiteral("cards.xml"));
    std::mt19937 m_random{14};
};

} // namespace

TEST_P(Killed, DuringAnImport)
{
    const std::vector<int> points = KillPoints({QStringLiteral("import"), m_file, OwnerKey(1)});
    CheckStore(1, "whole run");
    EXPECT_EQ(CDbAccess::GetInstance()->CountCards(OwnerKey(1)), kCards);
    for (int i = 0; i < kRuns; ++i) {
        const int owner = 2 + i;
        Run({QStringLiteral("import"), m_file, OwnerKey(owner)}, points[size_t(i)]);
        CheckStore(owner, "killed after " + std::to_string(points[size_t(i)]) + " ms");
    }
}

TEST_P(Killed, DuringAnUpdateFromDevice)
{
    SimWebServer device;
    ASSERT_TRUE(device.Start(kIp.toStdString()));
    ASSERT_TRUE(device.SeedFromFile(m_file.toStdString()));
    const auto update = [](int owner) {
        return QStringList{QStringLiteral("update-from"), kIp, kMac, QString::number(owner)};
    };
    const std::vector<int> points = KillPoints(update(1));
    CheckStore(1, "whole run");
    EXPECT_EQ(CDbAccess::GetInstance()->CountCards(OwnerKey(1)), kCards);
    for (int i = 0; i < kRuns; ++i) {
        Run(update(2 + i), points[size_t(i)]);
        CheckStore(2 + i, "killed after " + std::to_string(points[size_t(i)]) + " ms");
    }
}

TEST_P(Killed, DuringADeviceRemoval)
{
    CDbAccess* db = CDbAccess::GetInstance();
    const auto addDevice = [&](int n) {
        DeviceRecord d;
        d.LocalName = QStringLiteral("Door %1").arg(n);
        d.MAC = QStringLiteral("0C11050100%1").arg(n, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(db->InsertDevice(d), 0);
        EXPECT_EQ(db->GetDeviceByLocalName(d.LocalName, &d), 0);
        CStoreBatch batch;
        for (const auto& [code, card] : m_source) {
            CardRecord c = card;
            c.Owner = OwnerKey(d.ID);
            db->SaveCard(&c);
        }
        EXPECT_TRUE(batch.Commit());
        EXPECT_EQ(db->CountCards(OwnerKey(d.ID)), kCards) << "device " << n;
        return d.ID;
    };
    const int first = addDevice(0);
    const std::vector<int> points = KillPoints({QStringLiteral("remove"), QString::number(first)});
    CheckStore(first, "whole run");
    EXPECT_EQ(db->CountCards(OwnerKey(first)), 0);
    for (int i = 0; i < kRuns; ++i) {
        const int id = addDevice(1 + i);
        Run({QStringLiteral("remove"), QString::number(id)}, points[size_t(i)]);
        const std::string when = "killed after " + std::to_string(points[size_t(i)]) + " ms";
        const int cards = CheckStore(id, when);
        DeviceRecord d; // a missing row reads as success with the record untouched
        const bool stillThere = db->GetDeviceById(id, &d) == 0 && d.ID == id;
        EXPECT_EQ(stillThere, cards == kCards)
            << when << ": the row and its cards go together (" << cards << " cards)";
    }
}

KV_ON_EVERY_BACKEND(Killed);

namespace {

// The command line's site-wide changes, an import and a device's removal,
// each killed while the store's test hold keeps it with every row and the
// history entry written and only the COMMIT left.
class KilledBeforeCommit : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        Cli({"devices", "add", "Door 1", "127.0.0.2", "0C1105000002"});
        Cli({"devices", "add", "Door 2", "127.0.0.3", "0C1105000003"});
        Cli({"devices", "add", "Door 3", "127.0.0.4", "0C1105000004"});
        Cli({"cards", "grant", "Anna", "A1", "--all"});
        Cli({"cards", "grant", "Old", "E1", "--to", "Door 1", "Door 2", "--until", "2001-01-01"});
        Cli({"cards", "add", "Door 3", "Keep", "K1"});
        AllSent();
        QFile csv(dir.File(QStringLiteral("cards.csv")));
        ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
        csv.write("Name,Code\nIda,I1\nIvo,I2\n");
    }

    void Cli(const QStringList& args)
    {
        const CliResult r = RunCli(dir.Path(), StoreArgs() + args);
        ASSERT_EQ(r.exitCode, 0) << args.join(u' ').toStdString() << ": " << r.err.toStdString();
    }

    // The devices had their lists: none is pending, so a mark the killed
    // operation left would show.
    static void AllSent()
    {
        for (int id = 1; id <= 3; ++id)
            ASSERT_EQ(CDbAccess::GetInstance()->MarkCardListSent(OwnerKey(id)), 0);
    }

    // What a next run of the command line finds: the devices with their
    // pending marks, each card with its end, the history and its chain.
    QString Found() const
    {
        QString text;
        for (const QStringList& args : {QStringList{"devices", "list"},
                                        {"cards", "find", "A1"},
                                        {"cards", "find", "E1"},
                                        {"cards", "find", "K1"},
                                        {"cards", "find", "G1"},
                                        {"cards", "list", "Door 2"},
                                        {"history", "--format", "csv"},
                                        {"history", "verify"}}) {
            const CliResult r = RunCli(dir.Path(), StoreArgs() + args);
            text += QStringLiteral("%1: %2\n").arg(args.join(u' ')).arg(r.exitCode) +
                    QString::fromUtf8(r.out);
        }
        return text;
    }
};

} // namespace

TEST_P(KilledBeforeCommit, SiteWideChangesImportAndRemovalLeaveNothing)
{
    for (const QStringList& operation :
         {QStringList{"cards", "grant", "Bob", "G1", "--all", "--until", "2099-01-01"},
          {"cards", "revoke", "A1", "--all"},
          {"cards", "expire"},
          {"cards", "import", "Door 2", dir.File(QStringLiteral("cards.csv"))},
          {"devices", "remove", "Door 3"}}) {
        const std::string what = operation.join(u' ').toStdString();
        const QString before = Found();
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KV_TEST_HOLD_BEFORE_COMMIT"), QStringLiteral("1"));
        cli.setProcessEnvironment(env);
        cli.setReadChannel(QProcess::StandardError);
        cli.start(QStringLiteral(KV_CLI),
                  QStringList{"--dir", dir.Path()} + StoreArgs() + operation);
        QByteArray said;
        while (!said.contains("holding before commit\n") && cli.waitForReadyRead(30000))
            said += cli.readAllStandardError();
        ASSERT_TRUE(said.contains("holding before commit\n")) << what << ": " << said.toStdString();
        if (OnServer())
            EXPECT_EQ(PgTestServer::Get().Admin(QStringLiteral(
                          "select count(*) from pg_stat_activity where datname = 'kvtest' and "
                          "state = 'idle in transaction' and xact_start is not null")),
                      QStringLiteral("1"))
                << what << ": the command line's transaction is open";
        cli.kill();
        ASSERT_TRUE(cli.waitForFinished(10000));
        if (OnServer())
            AwaitOtherSessionsEnded(QStringLiteral("kvtest"));
        EXPECT_EQ(Found().toStdString(), before.toStdString()) << what << ": killed";

        // The store works on: the same operation, not held, is stored.
        Cli(operation);
        EXPECT_NE(Found(), before) << what;
        AllSent();
    }
}

KV_ON_EVERY_BACKEND(KilledBeforeCommit);
