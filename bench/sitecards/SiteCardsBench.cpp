// A lost card on a large site, measured through kestrovane-cli as a user runs it:
//  1. `cards find` in a store of --cards cards spread over --devices devices:
//     median and worst of exact codes, parts of names and texts found nowhere;
//  2. `cards revoke CODE --all --push` of one code held by --slow simulated
//     devices whose answers take --delay ms, against the floor those devices
//     set (as bench-fleet counts it: ceil(devices / jobs) answers one after
//     another).
//   scripts/netns-run build/bench/sitecards/bench-sitecards [--cards 1000000]
//       [--devices 1000] [--slow 200] [--delay 300] [--jobs 8] [--small]
// --small: 20,000 cards on 100 devices, 10 slow devices with 50 ms answers.
#include "base/MessageBox.h"
#include "base/ProgramDir.h"
#include "bench/BenchCards.h"
#include "cardlist/CardTransfer.h"
#include "cardlist/RfKeyXml.h"
#include "store/CppSQLite3DB.h"
#include "store/DbAccess.h"
#include "store/ProgramLayout.h"
#include "store/SqliteStore.h"
#include "tools/devsim/SimDeviceConfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

// Defaults are the full-size run. --small replaces all five fields at once, so a flag given before
// --small is lost and one given after it still applies: `--jobs 2 --small` runs with 4 jobs.
struct Options {
    int cards = 1000000;
    int devices = 1000;
    int slow = 200;
    int delayMs = 300;
    int jobs = 8;
};

// Wall time of one call of work, measured on the steady clock so that changes to the system clock
// cannot skew it.
double Seconds(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct CliRun {
    // Stays -1 when the process did not exit normally, so a crash never reads as success or as
    // status 1.
    int status = -1;
    QByteArray out;
    double seconds = 0;
};

// Each call starts a fresh kestrovane-cli process with `--dir dir` put before args, so the time
// covers process start, store opening and the command itself. waitForFinished(-1) sets no timeout,
// so a hung command hangs the bench.
CliRun Cli(const QString& dir, const QStringList& args)
{
    CliRun r;
    QProcess p;
    r.seconds = Seconds([&] {
        p.start(QStringLiteral(KV_CLI), QStringList{QStringLiteral("--dir"), dir} + args);
        p.waitForFinished(-1);
    });
    // The exit code only counts after a normal exit; a crash maps to -1.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    // Statuses 0 and 1 are taken as answers of the command, so only other statuses, including -1,
    // print the command line and its stderr.
    if (r.status != 0 && r.status != 1)
        std::fprintf(stderr, "%s: %s\n", qPrintable(args.join(' ')),
                     p.readAllStandardError().constData());
    return r;
}

bool ParseOptions(const QStringList& args, Options* o)
{
    // Index 0 is the program's name. Every flag except --small takes the next argument as its
    // value.
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        if (a == u"--small") {
            *o = Options{20000, 100, 10, 50, 4};
            continue;
        }
        // A value flag given as the last argument, with no value after it, fails the parse.
        if (i + 1 >= args.size())
            return false;
        bool ok = true;
        // The value is consumed before the flag's name is checked, so an unknown flag fails with
        // its value already skipped.
        const int v = args[++i].toInt(&ok);
        if (a == u"--cards")
            o->cards = v;
        else if (a == u"--devices")
            o->devices = v;
        else if (a == u"--slow")
            o->slow = v;
        else if (a == u"--delay")
            o->delayMs = v;
        else if (a == u"--jobs")
            o->jobs = v;
        else
            return false;
        if (!ok)
            return false;
    }
    // Requiring devices <= cards means every device gets at least one card under FillStore's
    // card-i-on-device-i%devices+1 rule. A delay of 0 is allowed, and jobs is capped at 64.
    return o->cards > 0 && o->devices > 0 && o->devices <= o->cards && o->slow > 0 &&
           o->delayMs >= 0 && o->jobs > 0 && o->jobs <= 64;
}

// The program directory with its store, the core pointed at it.
bool Layout(const QTemporaryDir& dir)
{
    // An empty error means the directory was laid out. The store file opened next is the one
    // inside that directory.
    const QString error = LayoutProgramDir(dir.path(), QStringLiteral(KV_SCHEMA));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    SetProgramDir(dir.path());
    CSqliteStore::OpenFile(dir.filePath(QStringLiteral("DB/Kestrovane.db")));
    return true;
}

// `devices` devices holding `cards` cards between them, card i on device
// i % devices + 1: code the hexadecimal of i, name "Tenant i", written by one
// statement so the store's own triggers run for every card as for any writer.
void FillStore(int cards, int devices)
{
    // Devices and cards go in under one transaction, so the fill is a single commit.
    CppSQLite3DB& db = CppSQLite3DB::GetInstance();
    db.Execute(QStringLiteral("begin"));
    for (int d = 1; d <= devices; ++d) {
        DeviceRecord r;
        r.IP = QStringLiteral("127.2.%1.%2").arg(d / 250).arg(d % 250 + 1);
        // d = 255 gives "0C11070000FF": six hex digits of d after the prefix, upper case.
        r.MAC = QStringLiteral("0C1107%1").arg(d, 6, 16, QLatin1Char('0')).toUpper();
        r.LocalName = QStringLiteral("Door %1").arg(d);
        CDbAccess::GetInstance()->InsertDevice(r);
    }
    // Built by concatenation: the statement's own "%08x" is no QString::arg marker.
    db.Execute(QStringLiteral("with recursive n(i) as (select 0 union all select i + 1 from n "
                              "where i < ") +
               QString::number(cards - 1) +
               QStringLiteral(") insert into RfcardInfo(Name, Code, DoorNumber, Mon, Tue, Wed, "
                              "Thur, Fri, Sat, Sun, TimeStart, TimeEnd, WebRelay, Tags, "
                              "Frequency, Owner) select 'Tenant ' || i, upper(printf('%08x', i)), "
                              "'12', 1, 1, 1, 1, 1, 0, 0, '07:00', '19:00', 1, 0, 1, (i % ") +
               QString::number(devices) + QStringLiteral(" + 1) || ';' from n"));
    // The fill time printed by main includes this commit.
    db.Execute(QStringLiteral("commit"));
}

struct Figures {
    double median = 0, worst = 0;
};

// The vector is taken by value, so sorting leaves the caller's copy alone. The median is the upper
// middle: 15 runs give index 7 and 5 runs give index 2. The vector must not be empty.
Figures Of(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    // A bad option exits with 2, apart from the 1 used for failed checks.
    if (!ParseOptions(app.arguments(), &o)) {
        std::fprintf(stderr, "usage: bench-sitecards [--cards N] [--devices N] [--slow N] "
                             "[--delay MS] [--jobs N] [--small]\n");
        return 2;
    }
    // The handler ignores all three arguments and answers 1 at once, so no message box waits for
    // input.
    SetMessageBoxHandler([](const QString&, const QString&, int) { return 1; });
    // Failed checks clear ok but the run continues, so every timing is still printed and the exit
    // code reports the failure at the end.
    bool ok = true;

    // 1. cards find
    {
        QTemporaryDir dir;
        if (!Layout(dir))
            return 1;
        // Covers the device inserts, the one card statement with the store's triggers, and the
        // commit.
        const double fill = Seconds([&] { FillStore(o.cards, o.devices); });
        std::printf("find: %d cards on %d devices (stored in %.1f s)\n", o.cards, o.devices, fill);
        // A fixed seed makes every run query the same card numbers. The three kinds draw from this
        // one generator in turn.
        std::mt19937 random(7);
        std::uniform_int_distribution<int> card(0, o.cards - 1);
        // A lower-case code such as "000000ff" for card 255 must still hit the stored "000000FF".
        // "nANT 42" must hit inside "Tenant 42" in spite of its case. "Nobody …" matches no stored
        // name.
        const struct {
            const char* what;
            std::function<QString()> text;
            bool hits;
        } kinds[] = {
            {"exact code, lower case",
             [&] { return QStringLiteral("%1").arg(card(random), 8, 16, QLatin1Char('0')); }, true},
            {"part of a name, mixed case",
             [&] { return QStringLiteral("nANT %1").arg(card(random)); }, true},
            {"found nowhere", [&] { return QStringLiteral("Nobody %1").arg(card(random)); }, false},
        };
        for (const auto& k : kinds) {
            std::vector<double> times;
            for (int i = 0; i < 15; ++i) {
                const CliRun r = Cli(dir.path(), {QStringLiteral("--json"), QStringLiteral("cards"),
                                                  QStringLiteral("find"), k.text()});
                // Taken as found when the JSON output is something other than the empty "[\n]" and
                // names a "Code" field.
                const bool found = r.out.trimmed() != "[\n]" && r.out.contains("\"Code\"");
                // A wrong status or a wrong hit-or-miss is reported, but the run's time is still
                // kept.
                if (r.status != 0 || found != k.hits) {
                    std::fprintf(stderr, "%s: status %d, %s\n", k.what, r.status,
                                 r.out.left(200).constData());
                    ok = false;
                }
                times.push_back(r.seconds);
            }
            const Figures f = Of(times);
            std::printf("  %-28s median %7.1f ms, worst %7.1f ms (whole kestrovane-cli runs)\n",
                        k.what, f.median * 1000, f.worst * 1000);
        }
        // The process alone: a command that reads no card.
        std::vector<double> idle;
        // Five runs of a command that reads no card give the process's own cost, to set beside the
        // find times.
        for (int i = 0; i < 5; ++i)
            idle.push_back(
                Cli(dir.path(), {QStringLiteral("settings"), QStringLiteral("auth")}).seconds);
        std::printf("  %-28s median %7.1f ms\n", "process start, no card read",
                    Of(idle).median * 1000);
        // Closed so that the second part's Layout can open its own file through the same
        // CppSQLite3DB instance.
        CppSQLite3DB::GetInstance().Close();
    }

    // 2. cards revoke --all --push to slow devices
    {
        QTemporaryDir dir;
        if (!Layout(dir))
            return 1;
        QTemporaryDir sim;
        const int perDevice = 100;
        // One card list of 100 cards, linked through next. Only its first card is renamed, so
        // exactly one card per device is the lost one.
        CardRecord* cards = MakeCards(perDevice);
        cards->Code = QStringLiteral("LOSTCARD");
        const QString list = sim.filePath(QStringLiteral("cards.xml"));
        WriteRfxmlFile(cards, list.toUtf8().constData());
        SimDeviceConfig first;
        first.ip = QStringLiteral("127.1.0.1");
        first.mac = QStringLiteral("0C1106000001");
        first.firmware = QStringLiteral("20.1.2");
        QFile config(sim.filePath(QStringLiteral("devices.txt")));
        config.open(QIODevice::WriteOnly);
        // The device rows and every device's saved cards go in as one transaction.
        CppSQLite3DB::GetInstance().Execute(QStringLiteral("begin"));
        int n = 0;
        for (const SimDeviceConfig& d : MakeSimDevices(o.slow, first)) {
            // n counts from 1, matching the device%1.xml files, the "Door n" name and OwnerKey(n)
            // that the check loop after the revoke relies on.
            const QString file = sim.filePath(QStringLiteral("device%1.xml").arg(++n));
            QFile::copy(list, file);
            // The four-argument arg fills %1 to %4 in one pass, so a % inside a path is never
            // taken as a marker. The next arg fills %5.
            config.write(QStringLiteral("ip=%1 mac=%2 firmware=%3 cards=%4 http-delay=%5\n")
                             .arg(d.ip, d.mac, d.firmware, file)
                             .arg(o.delayMs)
                             .toUtf8());
            DeviceRecord r;
            r.IP = d.ip;
            r.MAC = d.mac;
            r.LocalName = QStringLiteral("Door %1").arg(n);
            CDbAccess::GetInstance()->InsertDevice(r);
            // The store records the same 100-card list as held by device n, so `revoke --all`
            // finds the code on every slow device.
            SaveCardsAs(cards, OwnerKey(n));
        }
        CppSQLite3DB::GetInstance().Execute(QStringLiteral("commit"));
        // Closed, and so flushed, before devsim is started and reads it.
        config.close();
        // The list is freed only after the files and the store no longer need it.
        FreeCardList(cards);
        QProcess devsim;
        devsim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        devsim.start(QStringLiteral(KV_DEVSIM), {QStringLiteral("--config"), config.fileName()});
        // Waits up to 60 s for devsim's first output line, which must begin with "ready".
        if (!devsim.waitForReadyRead(60000) || !devsim.readLine().startsWith("ready")) {
            std::fprintf(stderr, "devsim did not start (run through scripts/netns-run)\n");
            return 1;
        }
        // For example, 200 slow devices and 8 jobs give ceil(25) = 25 answers in a row × 300 ms =
        // 7.5 s. With --small, ceil(10 / 4) = 3 × 50 ms = 0.15 s.
        const double floor = std::ceil(double(o.slow) / o.jobs) * o.delayMs / 1000.0;
        // The code is given in lower case while the devices hold "LOSTCARD", so the revoke must
        // match regardless of case for the checks below to pass.
        const CliRun r = Cli(dir.path(), {QStringLiteral("--jobs"), QString::number(o.jobs),
                                          QStringLiteral("cards"), QStringLiteral("revoke"),
                                          QStringLiteral("lostcard"), QStringLiteral("--all"),
                                          QStringLiteral("--push")});
        // Both %1 markers take o.slow, giving for example "200 devices: 200 done".
        const QString line = QStringLiteral("%1 devices: %1 done").arg(o.slow);
        if (r.status != 0 || !r.out.contains(line.toUtf8())) {
            std::fprintf(stderr, "revoke: status %d\n%s\n", r.status, r.out.right(500).constData());
            ok = false;
        }
        // Every device's own list lost the card and kept the others.
        for (int i = 1; i <= o.slow; ++i) {
            CardRecord* held = CRfKeyXml::ParseRfxmlFile(
                sim.filePath(QStringLiteral("device%1.xml").arg(i)).toUtf8().constData());
            int count = 0;
            for (const CardRecord* c = held; c; c = c->next)
                count += c->Code == u"LOSTCARD" ? 1000000 : 1;
            FreeCardList(held);
            if (count != perDevice - 1) {
                std::fprintf(stderr, "device %d holds %d cards after the revoke\n", i, count);
                ok = false;
            }
        }
        // Asks devsim to end, then waits up to 30 s for it.
        devsim.terminate();
        devsim.waitForFinished(30000);
        std::printf("revoke --all --push: %d devices of %d cards, %d ms answers, %d jobs\n", o.slow,
                    perDevice, o.delayMs, o.jobs);
        // Elapsed time of the whole CLI run divided by the floor: 1.00x would mean no cost beyond
        // the devices' answers.
        std::printf("  %.2f s, floor %.2f s, %.2fx the floor\n", r.seconds, floor,
                    r.seconds / floor);
    }
    return ok ? 0 : 1;
}
