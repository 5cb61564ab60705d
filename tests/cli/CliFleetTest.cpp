// pull, push and diff through kestrovane-cli against kestrovane-devsim.
#include "CliRun.h"
#include "cardlist/RfKeyXml.h"
#include "store/DbAccess.h"
#include "store/DeviceFields.h"
#include "support/TestProgramDir.h"
#include "transfer/DeviceWorkDirs.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <csignal>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One simulated device, both as stored and as written into devices.conf; options is appended to
// its line there as it stands.
struct SimDevice {
    QString name;
    QString mac;
    QString ip;
    QString options; // devsim key=value pairs
};

// Stores each device through CDbAccess and also describes it to kestrovane-devsim, a child process
// held in m_devsim. The CLI then finds the device in its store and a simulator answering at its
// IP.
class CliFleet : public testing::Test {
protected:
    // Ends the simulator and waits up to five seconds, so that no simulator outlives its test.
    ~CliFleet() override
    {
        m_devsim.terminate();
        m_devsim.waitForFinished(5000);
    }

    // The card list the simulator serves for a device, one file per MAC in the test folder. The
    // push test reads it back to see what reached the device.
    QString CardsFile(const SimDevice& d) const { return m_dir.File(d.mac + ".xml"); }

    // Stores the devices, gives each simulated one its card file and starts them.
    void Start(const std::vector<SimDevice>& devices,
               const std::function<std::vector<CardRecord>(const SimDevice&)>& served,
               const QStringList& simOptions = {})
    {
        // devices.conf is written anew on each Start.
        QFile config(m_dir.File("devices.conf"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        for (const SimDevice& d : devices) {
            // Each device is checked with CheckDeviceFields, stored, and given its work folders as
            // the program would do. The tests count on the n-th device in the vector getting ID n.
            DeviceFields fields{d.name, d.ip, d.mac, "20.1.2"};
            ASSERT_TRUE(CheckDeviceFields(fields).isEmpty());
            ASSERT_EQ(CDbAccess::GetInstance()->InsertDevice(NewDeviceRecord(fields)), 0);
            ASSERT_EQ(CreateDeviceWorkDirs(d.mac), 0);
            WriteCards(CardsFile(d), served(d));
            // One line per device. An empty options value leaves a trailing space.
            config.write(QStringLiteral("mac=%1 ip=%2 firmware=20.1.2 cards=%3 %4\n")
                             .arg(d.mac, d.ip, CardsFile(d), d.options)
                             .toUtf8());
        }
        // Closed so the whole file is on disk before the simulator reads it.
        config.close();
        StartSim(simOptions);
    }

    // (Re)starts the simulator on the devices Start wrote.
    void StartSim(const QStringList& options = {})
    {
        // Waits up to ten seconds for the first output, which must be the ready line. That line is
        // consumed here, so StopSim returns only what came after it. A failed ASSERT here returns
        // from this helper only.
        m_devsim.start(QStringLiteral(KV_DEVSIM),
                       QStringList{"--config", m_dir.File("devices.conf")} + options);
        ASSERT_TRUE(m_devsim.waitForReadyRead(10000))
            << m_devsim.readAllStandardError().toStdString();
        ASSERT_TRUE(m_devsim.readLine().startsWith("ready"));
    }

    // Stops the simulator; returns what it printed since "ready".
    QByteArray StopSim()
    {
        // Terminates the simulator and waits for it, so that everything it prints on ending, its
        // closing counts among them, is in the output read next.
        m_devsim.terminate();
        EXPECT_TRUE(m_devsim.waitForFinished(10000));
        return m_devsim.readAllStandardOutput();
    }

    // The most HTTP requests the simulator had in hand at once, from its
    // closing counts; -1 when it printed none.
    static int MostAtOnce(const QByteArray& simOutput)
    {
        // Looks for a line of four words: http-requests, a total, most-at-once and the peak. For
        // example, "http-requests 10 most-at-once 3" gives 3.
        for (const QByteArray& line : simOutput.split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() == 4 && words[0] == "http-requests" && words[2] == "most-at-once")
                return words[3].toInt();
        }
        return -1;
    }

    // The copy taken by value owns the cards, and the loop links each card to the next inside that
    // copy, which lives until WriteRfxmlFile returns. Testing i + 1 rather than size - 1 keeps an
    // empty vector from entering the loop, and an empty list is written as a null list.
    static void WriteCards(const QString& path, std::vector<CardRecord> cards)
    {
        for (size_t i = 0; i + 1 < cards.size(); ++i)
            cards[i].next = &cards[i + 1];
        ASSERT_EQ(WriteRfxmlFile(cards.empty() ? nullptr : &cards[0], path.toUtf8().constData()),
                  0);
    }

    // Holder names follow the code, as in "Holder ONDEVICE" in the diff output. Monday to Friday
    // are set, and the weekend is left as CardRecord starts it.
    static CardRecord Card(const QString& code, const QString& doors = "1",
                           const QString& start = "00:00", const QString& end = "23:59")
    {
        CardRecord c;
        c.Name = "Holder " + code;
        c.Code = code;
        c.DoorNumber = doors;
        c.Mon = c.Tue = c.Wed = c.Thur = c.Fri = 1;
        c.TimeStart = start;
        c.TimeEnd = end;
        return c;
    }

    // Sorted, so the checks do not depend on the order in which the store lists cards.
    static QStringList StoredCodes(int deviceId)
    {
        QStringList codes;
        CardRecord* cards = CDbAccess::GetInstance()->ListCards(OwnerKey(deviceId));
        for (const CardRecord* c = cards; c; c = c->next)
            codes << c->Code;
        FreeCardList(cards);
        codes.sort();
        return codes;
    }

    // The owner and card fields of every stored card, used to see that a push or a dry run leaves
    // the store as it was.
    static QStringList StoreDump()
    {
        QStringList rows;
        CardRecord* cards = CDbAccess::GetInstance()->ListCards(QString());
        for (const CardRecord* c = cards; c; c = c->next)
            rows << QStringList{c->Owner, c->Code, c->Name, c->DoorNumber, c->TimeStart, c->TimeEnd}
                        .join('|');
        FreeCardList(cards);
        return rows;
    }

    CliResult Run(const QStringList& args, const QByteArray& input = QByteArray())
    {
        return RunCli(m_dir.Path(), args, input, 120000);
    }

    TestProgramDir m_dir;
    // Started by StartSim; its output is read by StartSim, StopSim and the Ctrl-C test.
    QProcess m_devsim;
};

// A run of kestrovane-cli on a pseudo-terminal, as from an installer's shell:
// what the terminal received (standard output and error together), and the
// exit status.
CliResult RunOnTerminal(const QStringList& args)
{
    // argv[0] is the CLI's path. words owns the bytes and is complete before argv takes pointers
    // into it, and both stay alive until execv.
    std::vector<QByteArray> words{QByteArray(KV_CLI)};
    for (const QString& a : args)
        words.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& w : words)
        argv.push_back(w.data());
    // execv needs the list to end with a null pointer.
    argv.push_back(nullptr);
    int terminal = -1;
    // forkpty gives the child the terminal's other end as its standard input, output and error, so
    // the CLI sees a terminal. Both of its output streams arrive mixed on terminal in the parent.
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    // The child. If execv fails, _exit(127) leaves at once without running the test process's exit
    // handlers in the copy.
    if (child == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    CliResult r;
    if (child < 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return r;
    }
    char buffer[4096];
    // Reads until end or an error, retrying on EINTR. All output is read before waitpid, so the
    // child never blocks on a full terminal buffer while the parent waits for it.
    for (;;) {
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n > 0)
            r.out.append(buffer, int(n));
        else if (n == 0 || errno != EINTR)
            break; // EIO once the program has ended and closed its side
    }
    close(terminal);
    int status = 0;
    waitpid(child, &status, 0);
    // A run ended by a signal gives -1.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Codes in the order listed, not sorted.
QStringList Codes(const QJsonArray& cards)
{
    QStringList codes;
    for (const QJsonValue& c : cards)
        codes << c.toObject()["Code"].toString();
    return codes;
}

} // namespace

TEST_F(CliFleet, PullAllTakesWhatEveryAnsweringDeviceServesAndNamesTheFailures)
{
    std::vector<SimDevice> devices;
    for (int i = 1; i <= 20; ++i) {
        // Every device wants basic auth with the shared password, with these exceptions: 16 and 17
        // want digest, 18 has its own password, 19 a password stored nowhere, and 20 never answers
        // HTTP.
        QString options = "auth=basic user=admin password=secret";
        if (i == 16 || i == 17)
            options = "auth=digest user=admin password=secret";
        else if (i == 18)
            options = "auth=basic user=admin password=own"; // has a section of its own
        else if (i == 19)
            options = "auth=basic user=admin password=other"; // the stored password is wrong
        else if (i == 20)
            options = "http-fault=noanswer";
        devices.push_back({QStringLiteral("Door %1").arg(i),
                           QStringLiteral("0C11050000%1").arg(i, 2, 10, QLatin1Char('0')),
                           QStringLiteral("127.0.1.%1").arg(i), options});
    }
    // Device 7, for example, serves A07, B07 and C07.
    Start(devices, [](const SimDevice& d) {
        const QString n = d.mac.right(2);
        return std::vector<CardRecord>{Card("A" + n), Card("B" + n), Card("C" + n)};
    });
    // The shared basic setting, then digest for 16 named by name and for 17 named by MAC, and 18's
    // own password named by IP, so each way of naming a device must reach the right one.
    const struct {
        QStringList args;
        QByteArray password;
    } settings[] = {
        {{"settings", "auth", "--mode", "basic", "--user", "admin", "--password-stdin"},
         "secret\n"},
        {{"settings", "auth", "--device", "Door 16", "--mode", "digest"}, {}},
        {{"settings", "auth", "--device", "0c:11:05:00:00:17", "--mode", "digest"}, {}},
        {{"settings", "auth", "--device", "127.0.1.18", "--password-stdin"}, "own\n"},
    };
    for (const auto& s : settings) {
        const CliResult r = Run(s.args, s.password);
        ASSERT_EQ(r.exitCode, 0) << s.args.join(' ').toStdString() << r.err.toStdString();
    }
    const QJsonObject own =
        RunCliJson(m_dir.Path(), {"settings", "auth", "--device", "18"}).object();
    // Device 18, named here by its ID, now has a section keyed by its MAC.
    EXPECT_EQ(own["section"].toString(), "HttpAuth.0C1105000018");
    EXPECT_EQ(own["mode"].toString(), "basic") << "taken from [HttpAuth] when the section was made";

    const CliResult pull = Run({"--json", "pull", "--all"});
    // Exit code 3, because two devices fail.
    EXPECT_EQ(pull.exitCode, 3) << pull.err.toStdString();
    QJsonParseError error{};
    const QJsonObject report = QJsonDocument::fromJson(pull.out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << pull.out.toStdString();
    // Devices 1 to 18 are done, the digest and own-password devices among them. 19 fails
    // authentication and 20 gets no answer.
    EXPECT_EQ(report["done"].toInt(), 18);
    EXPECT_EQ(report["failed"].toInt(), 2);
    EXPECT_TRUE(report["summary"].toString().startsWith("20 devices: 18 done, 2 failed"))
        << report["summary"].toString().toStdString();
    // One result per device, in the order stored, so device i is at index i - 1.
    const QJsonArray results = report["devices"].toArray();
    ASSERT_EQ(results.size(), 20);
    for (int i = 1; i <= 20; ++i) {
        const QJsonObject r = results[i - 1].toObject();
        const QString expected = i == 19   ? "Authentication failed."
                                 : i == 20 ? "Update failed\uFF0Cplease try again."
                                           : "Updating Succeeded.";
        EXPECT_EQ(r["name"].toString(), devices[size_t(i - 1)].name);
        EXPECT_EQ(r["message"].toString(), expected) << i;
        EXPECT_EQ(r["outcome"].toString(), i >= 19 ? "failed" : "done") << i;
        const QString n = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        // A failed device stores no card.
        EXPECT_EQ(StoredCodes(i),
                  i >= 19 ? QStringList() : QStringList({"A" + n, "B" + n, "C" + n}))
            << i;
    }

    // The text report names the failures with the same words.
    const CliResult again = Run({"pull", "Door 19", "0C1105000001"});
    EXPECT_EQ(again.exitCode, 3);
    EXPECT_TRUE(again.out.contains("Door 19  127.0.1.19  Authentication failed.  401"))
        << again.out.toStdString();
    EXPECT_TRUE(again.out.contains("2 devices: 1 done, 1 failed")) << again.out.toStdString();
}

TEST_F(CliFleet, DiffShowsEachKindOfDifferenceAndPushBringsTheDeviceInLine)
{
    const SimDevice door{"Door", "0C1105000001", "127.0.1.1", ""};
    // The device serves ONDEVICE, a CHANGED with doors 1 from 08:00 to 18:00, and SAME. Against
    // the stored list below, each kind of difference shows up exactly once.
    Start({door}, [](const SimDevice&) {
        return std::vector<CardRecord>{Card("ONDEVICE"), Card("CHANGED", "1", "08:00", "18:00"),
                                       Card("SAME")};
    });
    // Saved straight into the store under Door's owner key, bypassing the CLI: STORED, a CHANGED
    // with doors 13 from 07:00 to 19:00, and SAME.
    for (const CardRecord& c :
         {Card("STORED"), Card("CHANGED", "13", "07:00", "19:00"), Card("SAME")}) {
        CardRecord r = c;
        r.Owner = OwnerKey(1);
        ASSERT_EQ(CDbAccess::GetInstance()->SaveCard(&r), 0);
    }

    const CliResult text = Run({"diff", "Door"});
    // diff exits 1 when there are differences and 0 when there are none, as the check after the
    // push shows.
    EXPECT_EQ(text.exitCode, 1) << text.err.toStdString();
    EXPECT_TRUE(text.out.contains("1 only on the device, 1 only stored, 1 differ\n"
                                  "  + ONDEVICE \"Holder ONDEVICE\" only on the device\n"
                                  "  - STORED \"Holder STORED\" only stored\n"
                                  "  ~ CHANGED \"Holder CHANGED\" differs in doorNumber, "
                                  "timeStart, timeEnd\n"))
        << text.out.toStdString();

    // The same diff as JSON for the one device; QJsonValue's [] reaches into devices[0].diff.
    const QJsonObject diff = QJsonDocument::fromJson(Run({"--json", "diff", "--all"}).out)
                                 .object()["devices"][0]["diff"]
                                 .toObject();
    EXPECT_EQ(Codes(diff["onlyOnDevice"].toArray()), QStringList{"ONDEVICE"});
    EXPECT_EQ(Codes(diff["onlyStored"].toArray()), QStringList{"STORED"});
    ASSERT_EQ(diff["changed"].toArray().size(), 1);
    const QJsonObject changed = diff["changed"][0].toObject();
    EXPECT_EQ(changed["code"].toString(), "CHANGED");
    // The fields come in this order, and both whole records are given for comparison.
    EXPECT_EQ(changed["fields"].toArray(), (QJsonArray{"doorNumber", "timeStart", "timeEnd"}));
    EXPECT_EQ(changed["device"]["DoorNum"].toString(), "1");
    EXPECT_EQ(changed["stored"]["DoorNum"].toString(), "13");

    // The served file as it is before the dry run; it is closed so the later open reads from the
    // start.
    QFile served(CardsFile(door));
    ASSERT_TRUE(served.open(QIODevice::ReadOnly));
    const QByteArray before = served.readAll();
    served.close();
    const QStringList stored = StoreDump();
    // The dry run, with the device named by IP, shows the planned changes and exits 1, yet sends
    // nothing and stores nothing.
    const CliResult dryRun = Run({"push", "--dry-run", "127.0.1.1"});
    EXPECT_EQ(dryRun.exitCode, 1);
    EXPECT_TRUE(dryRun.out.contains("~ CHANGED")) << dryRun.out.toStdString();
    ASSERT_TRUE(served.open(QIODevice::ReadOnly));
    EXPECT_EQ(served.readAll(), before) << "the dry run sent nothing";
    served.close();
    EXPECT_EQ(StoreDump(), stored);

    // The real push changes the device's list but not the store; the diff after it finds the three
    // stored cards and nothing else.
    const CliResult push = Run({"push", "Door"});
    EXPECT_EQ(push.exitCode, 0) << push.out.toStdString() << push.err.toStdString();
    EXPECT_EQ(StoreDump(), stored);
    const CliResult same = Run({"diff", "Door"});
    EXPECT_EQ(same.exitCode, 0) << same.out.toStdString();
    EXPECT_TRUE(same.out.contains("the same 3 cards")) << same.out.toStdString();
}

// --online takes the devices the store holds as on-line, and only them.
TEST_F(CliFleet, OnlineTakesTheDevicesThatReadOnLine)
{
    std::vector<SimDevice> devices;
    for (int i = 1; i <= 4; ++i)
        devices.push_back({QStringLiteral("Door %1").arg(i), QStringLiteral("0C110500000%1").arg(i),
                           QStringLiteral("127.0.1.%1").arg(i), ""});
    // Each device serves one card coded with its own MAC. --report-requests makes the simulator
    // print a "request <IP> " line for each request, which the checks below look for.
    Start(devices, [](const SimDevice& d) { return std::vector<CardRecord>{Card(d.mac)}; },
          {"--report-requests"});
    // No stored device reads on-line yet, so --online is refused with 2.
    const CliResult none = Run({"pull", "--online"});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(none.err.contains("no device reads on-line")) << none.err.toStdString();

    // State 1 for devices 2 and 4; the pull must take exactly these two.
    ASSERT_EQ(CDbAccess::GetInstance()->SetDeviceState("0C1105000002", 1), 0);
    ASSERT_EQ(CDbAccess::GetInstance()->SetDeviceState("0C1105000004", 1), 0);
    const CliResult pull = Run({"--json", "pull", "--online"});
    EXPECT_EQ(pull.exitCode, 0) << pull.err.toStdString();
    QStringList names;
    for (const QJsonValue& r : QJsonDocument::fromJson(pull.out).object()["devices"].toArray())
        names << r["name"].toString() + " " + r["outcome"].toString();
    EXPECT_EQ(names.join(", ").toStdString(), "Door 2 done, Door 4 done");
    const QByteArray seen = StopSim();
    // Odd devices got no request at all, not merely no stored card.
    for (int id = 1; id <= 4; ++id) {
        const bool online = id % 2 == 0;
        EXPECT_EQ(StoredCodes(id).size(), online ? 1 : 0) << id;
        EXPECT_EQ(seen.contains(QStringLiteral("request 127.0.1.%1 ").arg(id).toUtf8()), online)
            << id;
    }
    // --online together with a named device is refused.
    const CliResult both = Run({"pull", "--online", "Door 1"});
    EXPECT_EQ(both.exitCode, 2);
    EXPECT_TRUE(both.err.contains("not both")) << both.err.toStdString();
}

// On a terminal the progress line counts the devices up over itself and is
// wiped before the report; not with --quiet, and never into a pipe.
TEST_F(CliFleet, ProgressLineOnATerminalOnly)
{
    std::vector<SimDevice> devices;
    for (int i = 1; i <= 3; ++i)
        devices.push_back({QStringLiteral("Door %1").arg(i), QStringLiteral("0C110500000%1").arg(i),
                           QStringLiteral("127.0.1.%1").arg(i), ""});
    Start(devices, [](const SimDevice& d) {
        return std::vector<CardRecord>{Card("A" + d.mac), Card("B" + d.mac)};
    });
    // RunOnTerminal adds no --dir, so it is given here. One job makes the counts rise in a fixed
    // order.
    const QStringList pull{"--dir", m_dir.Path(), "--jobs", "1", "pull", "--all"};
    const CliResult shown = RunOnTerminal(pull);
    EXPECT_EQ(shown.exitCode, 0) << shown.out.toStdString();
    // Each line starts with \r and ends with \033[K, which clears the rest of the line, so it
    // overwrites the one before. Two cards per device give 2, 4 and 6 cards, and the last line is
    // followed by the wipe, \r\033[K.
    for (const char* line :
         {"\r1/3 devices, 2 cards stored\033[K", "\r2/3 devices, 4 cards stored\033[K",
          "\r3/3 devices, 6 cards stored\033[K\r\033[K"})
        EXPECT_TRUE(shown.out.contains(line))
            << QByteArray(line).toPercentEncoding().toStdString() << " not in "
            << shown.out.toPercentEncoding().toStdString();
    // If the report were missing, indexOf would give -1 and this check would fail as well.
    const qsizetype wiped = shown.out.lastIndexOf("\r\033[K");
    EXPECT_LT(wiped, shown.out.indexOf("3 devices: 3 done")) << "the report came after the wipe";
    EXPECT_EQ(shown.out.count("devices, "), 6) << "a line as each device starts and ends";

    // -q, the short form of --quiet, goes ahead of the other options.
    const CliResult quiet = RunOnTerminal(QStringList{"-q"} + pull);
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_FALSE(quiet.out.contains("devices, ")) << quiet.out.toStdString();
    EXPECT_TRUE(quiet.out.contains("3 devices: 3 done")) << quiet.out.toStdString();

    // Run goes through pipes, so neither stream may carry the progress line or a \r.
    const CliResult piped = Run({"pull", "--all"});
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_FALSE(piped.err.contains("devices, ")) << piped.err.toStdString();
    EXPECT_FALSE(piped.out.contains('\r'));
}

// Every device answers slowly, so the devices worked on at once show at the
// simulator as requests in hand at once: as many as --jobs allows, eight
// without it.
TEST_F(CliFleet, JobsSetHowManyDevicesAreWorkedOnAtOnce)
{
    std::vector<SimDevice> devices;
    // Ten devices, each given an http-delay of 500 in the simulator.
    for (int i = 1; i <= 10; ++i)
        devices.push_back({QStringLiteral("Door %1").arg(i),
                           QStringLiteral("0C11050000%1").arg(i, 2, 10, QLatin1Char('0')),
                           QStringLiteral("127.0.1.%1").arg(i), "http-delay=500"});
    Start(devices, [](const SimDevice& d) { return std::vector<CardRecord>{Card(d.mac)}; });
    // The expected peak per run: 3 with --jobs 3, 8 with no --jobs, and 1 with --jobs 1.
    const struct {
        QStringList jobs;
        int most;
    } runs[] = {{{"--jobs", "3"}, 3}, {{}, 8}, {{"--jobs", "1"}, 1}};
    for (const auto& run : runs) {
        const CliResult pull = Run(run.jobs + QStringList{"pull", "--all"});
        EXPECT_EQ(pull.exitCode, 0) << pull.out.toStdString() << pull.err.toStdString();
        EXPECT_TRUE(pull.out.contains("10 devices: 10 done")) << pull.out.toStdString();
        // The counts come out only when the simulator ends, so it is stopped after each pull and
        // started again for the next run.
        const QByteArray counts = StopSim();
        // The trailing space keeps a total such as 100 from matching.
        EXPECT_TRUE(counts.contains("http-requests 10 ")) << counts.toStdString();
        EXPECT_EQ(MostAtOnce(counts), run.most) << run.jobs.join(' ').toStdString();
        StartSim();
    }
}

// Ctrl-C while the first transfers are under way: they end, each list stored
// whole in one store transaction, and no further device
// starts. The signal goes when the simulator has taken the first request, so
// the program is known to be inside its transfers.
TEST_F(CliFleet, CtrlCStartsNoFurtherDeviceAndLeavesWholeLists)
{
    // Long lists with a delayed answer keep the first transfers under way when the signal arrives.
    constexpr int kCards = 1200;
    std::vector<SimDevice> devices;
    for (int i = 1; i <= 6; ++i)
        devices.push_back({QStringLiteral("Door %1").arg(i), QStringLiteral("0C110500000%1").arg(i),
                           QStringLiteral("127.0.1.%1").arg(i), "http-delay=800"});
    // Device 3, for example, serves codes 30 to 31199.
    Start(devices,
          [](const SimDevice& d) {
              std::vector<CardRecord> cards;
              for (int i = 0; i < kCards; ++i)
                  cards.push_back(Card(d.mac.right(1) + QString::number(i)));
              return cards;
          },
          {"--report-requests"});
    // Started directly rather than through Run, so the test can signal it while it runs; with two
    // jobs, two devices start first.
    QProcess cli;
    cli.start(QStringLiteral(KV_CLI),
              {"--dir", m_dir.Path(), "--json", "--jobs", "2", "pull", "--all"});
    ASSERT_TRUE(cli.waitForStarted());
    QByteArray seen;
    // Gathers simulator output until the first request line, waiting up to 60 seconds for each
    // read.
    while (!seen.contains("request ") && m_devsim.waitForReadyRead(60000))
        seen += m_devsim.readAll();
    ASSERT_TRUE(seen.contains("request ")) << "no request reached the simulator";
    ::kill(pid_t(cli.processId()), SIGINT);
    ASSERT_TRUE(cli.waitForFinished(60000));
    // 130 follows the shell custom of 128 plus the number of the signal that ended the program.
    EXPECT_EQ(cli.exitCode(), 130) << cli.readAllStandardError().toStdString();
    const QJsonObject report = QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
    EXPECT_TRUE(report["stopped"].toBool());
    EXPECT_EQ(report["failed"].toInt(), 0);
    EXPECT_GE(report["done"].toInt(), 1);
    EXPECT_GE(report["notStarted"].toInt(), 1);
    EXPECT_TRUE(report["summary"].toString().endsWith("(stopped)"))
        << report["summary"].toString().toStdString();

    // The rest of the simulator's output, to see which devices it was asked for their lists.
    seen += StopSim();
    const QJsonArray results = report["devices"].toArray();
    ASSERT_EQ(results.size(), 6);
    for (int id = 1; id <= 6; ++id) {
        const QJsonObject r = results[id - 1].toObject();
        const bool done = r["outcome"].toString() == "done";
        EXPECT_TRUE(done || r["outcome"].toString() == "not started") << id;
        // Each device is either done with all 1200 cards stored, or untouched with none, and it
        // was asked for its list exactly when it is done.
        EXPECT_EQ(StoredCodes(id).size(), done ? kCards : 0) << id;
        EXPECT_EQ(seen.contains(QStringLiteral("request 127.0.1.%1 ").arg(id).toUtf8()), done)
            << id << " was asked for its list, yet " << r["outcome"].toString().toStdString();
    }
}
