// Changes of one row from several writers at once, on the database file and
// on a server: a command-line change applies to the row as it is when it runs
// and never fails for another writer's change it never saw; a save of a row
// as the window showed it is refused when the row moved on since.
#include "CliRun.h"
#include "base/HistorySource.h"
#include "store/DbAccess.h"
#include "support/LogCapture.h"
#include "support/StoreBackends.h"
#include "usecase/CardService.h"
#include "usecase/DeviceService.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace {

const QString kCode = QStringLiteral("1234ABCD");

class ConcurrentChange : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (!OnServer())
            m_log = std::make_unique<LogCapture>();
        CHistorySource::SetProcessLabel(QStringLiteral("cards modify"));
        ASSERT_EQ(Cli({"devices", "add", "Lobby", "127.0.0.2", "0C1105000002"}).exitCode, 0);
        ASSERT_EQ(Cli({"cards", "add", "Lobby", "Anna", kCode}).exitCode, 0);
        DeviceRecord device;
        ASSERT_EQ(CDbAccess::GetInstance()->GetDeviceByLocalName(QStringLiteral("Lobby"), &device),
                  0);
        m_device = device;
    }
    void TearDown() override
    {
        CDbAccess::SetRowLockedHook(nullptr);
        CHistorySource::SetProcessLabel(QString());
    }

    QStringList CliArgs(const QStringList& args) const
    {
        return QStringList{QStringLiteral("--dir"), dir.Path()} + StoreArgs() + args;
    }
    CliResult Cli(const QStringList& args) const { return RunCli(dir.Path(), StoreArgs() + args); }

    QString Owner() const { return OwnerKey(m_device.ID); }
    CardRecord Card() const
    {
        CardRecord card;
        EXPECT_EQ(CDbAccess::GetInstance()->FindCardByCode(Owner(), kCode, &card), 0);
        return card;
    }

    // Starts `args` as another process once this one holds the row, and
    // returns when that process waits for the hold (it asked for the row and
    // was made to wait: a server's lock wait, the file's busy wait) or ended
    // without waiting.
    void OtherWriterOnHold(QProcess& other, const QStringList& args, bool& waited)
    {
        auto calls = std::make_shared<int>(0);
        CDbAccess::SetRowLockedHook([this, &other, args, &waited, calls] {
            if ((*calls)++ > 0)
                return;
            other.start(QStringLiteral(KV_CLI), CliArgs(args));
            ASSERT_TRUE(other.waitForStarted(10000));
            while (!waited && other.state() != QProcess::NotRunning) {
                if (OnServer())
                    waited = PgTestServer::Get().Admin(
                                 QStringLiteral("select count(*) from pg_stat_activity where "
                                                "wait_event_type = 'Lock'")) != QStringLiteral("0");
                else
                    waited =
                        m_log->WaitFor(QStringLiteral("being written by another connection"), 50);
                other.waitForFinished(OnServer() ? 10 : 0);
            }
        });
    }

    // Each change of the card in the history, oldest first: "operation|after".
    QStringList History() const
    {
        QStringList changes;
        const std::unique_ptr<CStoreCursor> q = Store().Query(
            QStringLiteral("select e.Operation, r.After from HistoryRows r join HistoryEntries e "
                           "on e.ID = r.EntryID where r.Code = '%1' order by e.ID, r.Seq")
                .arg(kCode));
        for (; q && !q->AtEnd(); q->MoveNext())
            changes << QString::fromUtf16(q->TextField(0)) + u'|' +
                           QString::fromUtf16(q->TextField(1));
        return changes;
    }

    std::unique_ptr<LogCapture> m_log;
    DeviceRecord m_device;
};

} // namespace

// This process changes the card as the command line does and is held between
// reading it and writing it while another command line changes the same
// card: that one waits, then applies its fields on top of this change.
TEST_P(ConcurrentChange, CommandLineWaitsForTheRowAndAppliesOnTop)
{
    QProcess other;
    bool waited = false;
    OtherWriterOnHold(other, {"cards", "modify", "Lobby", kCode, "--name", "Bob", "--end", "12:34"},
                      waited);
    CardRecord card = Card();
    const Outcome mine = CCardService::Modify(
        [](RfcardFields& f) {
            f.name = QStringLiteral("Anna Hale");
            f.door[0] = false;
            f.door[1] = true;
            return QString();
        },
        Owner(), card, ChangeBasis::AsItIs);
    CDbAccess::SetRowLockedHook(nullptr);
    ASSERT_TRUE(mine.Ok()) << mine.message.toStdString() << mine.detail.toStdString();
    ASSERT_TRUE(other.waitForFinished(60000));
    EXPECT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    EXPECT_TRUE(waited) << "the other command line never had to wait for the row";

    // Last writer wins per field it sets; the fields it left keep this change.
    card = Card();
    EXPECT_EQ(card.Name, QStringLiteral("Bob"));
    EXPECT_EQ(card.TimeEnd, QStringLiteral("12:34"));
    EXPECT_EQ(card.DoorNumber, QStringLiteral("2"));
    const QStringList history = History();
    ASSERT_EQ(history.size(), 3) << history.join(u'\n').toStdString();
    EXPECT_TRUE(history[1].startsWith(u"cards modify|") && history[1].contains(u"Anna Hale"))
        << history[1].toStdString();
    EXPECT_TRUE(history[2].startsWith(u"cards modify|") && history[2].contains(u"Bob") &&
                history[2].contains(u"12:34"))
        << history[2].toStdString();
}

// The same for a device: this process renames it while another command line
// changes its IP.
TEST_P(ConcurrentChange, DeviceChangeWaitsForTheRowAndAppliesOnTop)
{
    QProcess other;
    bool waited = false;
    OtherWriterOnHold(other, {"devices", "modify", "Lobby", "--ip", "127.0.0.9"}, waited);
    DeviceRecord device = m_device;
    const Outcome mine = CDeviceService::Modify(
        device.ID, [](DeviceFields& f) { f.name = QStringLiteral("Front door"); }, MacForm::Lenient,
        ChangeBasis::AsItIs, &device);
    CDbAccess::SetRowLockedHook(nullptr);
    ASSERT_TRUE(mine.Ok()) << mine.message.toStdString();
    ASSERT_TRUE(other.waitForFinished(60000));
    EXPECT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    EXPECT_TRUE(waited) << "the other command line never had to wait for the row";
    ASSERT_EQ(CDbAccess::GetInstance()->GetDeviceById(m_device.ID, &device), 0);
    EXPECT_EQ(device.LocalName, QStringLiteral("Front door"));
    EXPECT_EQ(device.IP, QStringLiteral("127.0.0.9"));
}

// The window's save stands on the card as it was shown: a change made
// meanwhile by a command line is not overwritten but named.
TEST_P(ConcurrentChange, WindowSaveOfACardChangedSinceItWasShownIsRefused)
{
    CardRecord shown = Card();
    ASSERT_EQ(Cli({"cards", "modify", "Lobby", kCode, "--name", "Bob"}).exitCode, 0);
    RfcardFields fields = FieldsOfCard(shown);
    fields.name = QStringLiteral("Anna Hale");
    const Outcome saved = CCardService::Modify(fields, Owner(), shown);
    EXPECT_EQ(saved.kind, Outcome::Kind::Refused);
    EXPECT_EQ(saved.message, QStringLiteral("Rfcard 1234ABCD was changed on another workstation "
                                            "since it was shown; reload and try again."));
    EXPECT_EQ(Card().Name, QStringLiteral("Bob"));
    EXPECT_EQ(History().size(), 2);
}

// Three command lines change one card thirty times each, at once: none fails,
// and the card holds one writer's whole change.
TEST_P(ConcurrentChange, ThreeCommandLinesNeverFailAndLeaveOneWholeChange)
{
    constexpr int kWriters = 3;
    constexpr int kRuns = 30;
    const auto end = [](int writer, int run) {
        return QStringLiteral("1%1:%2").arg(writer).arg(run, 2, 10, QLatin1Char('0'));
    };
    std::mutex lock;
    QStringList failures;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            for (int n = 0; n < kRuns; ++n) {
                const CliResult r = Cli({"cards", "modify", "Lobby", kCode, "--name",
                                         QStringLiteral("W%1 %2").arg(w).arg(n), "--end", end(w, n),
                                         "--doors", QString::number(w + 1)});
                if (r.exitCode != 0) {
                    std::lock_guard guard(lock);
                    failures << r.err;
                }
            }
        });
    for (std::thread& t : writers)
        t.join();
    EXPECT_TRUE(failures.isEmpty())
        << failures.size() << " failed, first: " << failures.value(0).toStdString();

    const CardRecord card = Card();
    const QStringList name = card.Name.split(u' ');
    ASSERT_EQ(name.size(), 2) << card.Name.toStdString();
    const int w = name[0].mid(1).toInt();
    EXPECT_EQ(card.TimeEnd, end(w, name[1].toInt())) << card.Name.toStdString();
    EXPECT_EQ(card.DoorNumber, QString::number(w + 1)) << card.Name.toStdString();
    EXPECT_EQ(History().size(), 1 + kWriters * kRuns);
}

// Three command lines add the same new codes at once, one by `cards add`, one
// by `cards grant` to two devices, one by importing them: every code ends
// stored once on each device.
TEST_P(ConcurrentChange, WritersAddingTheSameCodesAtOnceStoreEachOnce)
{
    ASSERT_EQ(Cli({"devices", "add", "Garage", "127.0.0.3", "0C1105000003"}).exitCode, 0);
    constexpr int kCodes = 20;
    const auto code = [](int i) {
        return QStringLiteral("C0DE%1").arg(i, 4, 10, QLatin1Char('0'));
    };
    QString csv = QStringLiteral("Name,Code\n");
    for (int i = 0; i < kCodes; ++i)
        csv += QStringLiteral("Imported,") + code(i) + u'\n';
    const QString file = dir.File(QStringLiteral("codes.csv"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(csv.toUtf8());
    }
    std::mutex lock;
    QStringList failures;
    const auto run = [&](const QStringList& args) {
        const CliResult r = Cli(args);
        if (r.exitCode != 0) {
            std::lock_guard guard(lock);
            failures << args.join(u' ') + QStringLiteral(": ") + r.err;
        }
    };
    std::thread adder([&] {
        for (int i = 0; i < kCodes; ++i)
            run({"cards", "add", "Lobby", "Added", code(i)});
    });
    std::thread granter([&] {
        for (int i = 0; i < kCodes; ++i)
            run({"cards", "grant", "Granted", code(i), "--to", "Garage", "Lobby"});
    });
    std::thread importer([&] { run({"cards", "import", "Lobby", file}); });
    adder.join();
    granter.join();
    importer.join();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();

    for (const QString& device : {QStringLiteral("Lobby"), QStringLiteral("Garage")}) {
        DeviceRecord d;
        ASSERT_EQ(CDbAccess::GetInstance()->GetDeviceByLocalName(device, &d), 0);
        QMap<QString, int> stored;
        CardRecord* list = CDbAccess::GetInstance()->ListCards(OwnerKey(d.ID));
        for (const CardRecord* c = list; c; c = c->next)
            ++stored[c->Code];
        FreeCardList(list);
        for (int i = 0; i < kCodes; ++i)
            EXPECT_EQ(stored.value(code(i)), 1)
                << device.toStdString() << " " << code(i).toStdString();
    }
}

KV_ON_EVERY_BACKEND(ConcurrentChange);
