// Update From Device and Update To Device of every device of a site whose door
// phones have slow web servers, through the fleet engine, side by side with
// the same transfers one after the other through the window's one-device path,
// and the floor the devices and the local work set, all measured in one run
// and all timed inside this process.
//   scripts/netns-run build/bench/fleet/bench-fleet [--devices 200] [--cards 1000]
//       [--delay 300] [--jobs 8] [--cli PATH] [--store URL] [--small]
// The floor is the larger of two times the engine cannot go below: the
// devices' answer delays, a formula, ceil(devices / jobs) x delay, and the
// local work alone measured on as many threads as the engine has: each
// device's list read from a file in its work directory (where a download
// leaves it) and stored, or its upload file written from the store. (Their
// sum is no floor: the engine stores one device's list while others wait.) The
// devices are played by kestrovane-devsim in a process of its own, so the
// memory figures are the engine's. --small runs a site of 10 devices with 50
// cards and 50 ms answers. --cli also times `PATH --dir ... pull --all` and
// `push --all` as whole processes under /usr/bin/time -v, beside the same with
// --jobs 1, timed the same way. Any run or yardstick that does not end with
// every device done and every card stored ends the benchmark with status 1.
// --store runs it all on the store at URL (a PostgreSQL database, emptied of
// the benchmark's devices and cards first) instead of the program directory's
// database file.
#include "base/MessageBox.h"
#include "base/ProgramDir.h"
#include "bench/BenchCards.h"
#include "cardlist/CardTransfer.h"
#include "cardlist/RfKeyXml.h"
#include "fleet/FleetEngine.h"
#include "store/CppSQLite3DB.h"
#include "store/DbAccess.h"
#include "store/ProgramLayout.h"
#include "store/SqliteStore.h"
#include "store/StoreBackend.h"
#include "tools/devsim/SimDeviceConfig.h"
#include "transfer/DeviceSync.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int devices = 200;
    int cards = 1000;
    int delayMs = 300;
    int jobs = CFleetEngine::kDefaultJobs;
    QString cli;
    QString store;
};

double Seconds(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A figure of /proc/self/status in KiB: "VmHWM:" the peak resident memory
// since the last reset, "VmRSS:" the present one.
long StatusKb(const char* name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(int(std::strlen(name))).trimmed().split(' ').first().toLong();
    return -1;
}

void ResetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

long long StoredCards()
{
    long long n = 0;
    DeviceRecord* devices = CDbAccess::GetInstance()->ListDevices(QString());
    for (DeviceRecord* d = devices; d; d = d->next)
        n += CDbAccess::GetInstance()->CountCards(OwnerKey(d->ID));
    FreeDeviceList(devices);
    return n;
}

// Every device's cards removed as the program removes them, a device per
// transaction, so each removal is recorded before the next run: a removal
// behind the program's back would be recorded (all at once) by the first
// commit of the run that follows, and measured with it.
void ClearCards()
{
    DeviceRecord* devices = CDbAccess::GetInstance()->ListDevices(QString());
    for (DeviceRecord* d = devices; d; d = d->next)
        WriteInTransaction(Store(), [&] {
            return Store().Execute(QStringLiteral("delete from RfcardInfo where Owner = ?1"),
                                   {OwnerKey(d->ID)});
        });
    FreeDeviceList(devices);
}

// The one-device path of the window, device after device; *failed counts the
// devices whose message was not a success.
double Sequential(const std::vector<FleetTarget>& devices, bool pull, int* failed)
{
    *failed = 0;
    return Seconds([&] {
        for (const FleetTarget& d : devices) {
            SyncJob job;
            std::atomic<int> status{0};
            job.Status = &status;
            if (pull) {
                PrepareUpdateFromDevice(d.ID, d.IP, d.MAC, job);
                std::thread(UpdateFromDeviceThread, &job).join();
            } else {
                PrepareUpdateToDevice(d.ID, d.IP, d.MAC, job);
                std::thread(UpdateToDeviceThread, &job).join();
            }
            *failed += job.Message == kMsgUpdateSucceeded ? 0 : 1;
        }
    });
}

// `work` for every device on `jobs` threads taking the devices in turn, as the
// engine's workers do; *failed counts the devices it returned false for.
double OnThreads(const std::vector<FleetTarget>& devices, int jobs,
                 const std::function<bool(const FleetTarget&)>& work, int* failed)
{
    std::atomic<size_t> next{0};
    std::atomic<int> failures{0};
    const double s = Seconds([&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < jobs; ++t)
            threads.emplace_back([&] {
                for (size_t k; (k = next++) < devices.size();)
                    failures += work(devices[k]) ? 0 : 1;
            });
        for (std::thread& t : threads)
            t.join();
    });
    *failed = failures.load();
    return s;
}

struct Run {
    double seconds = 0;
    long peakKb = 0;  // peak resident memory of the process during the run
    long extraKb = 0; // of it, above what the process held before
    FleetSummary summary;
};

Run Fleet(const std::vector<FleetTarget>& devices, FleetOperation operation, int jobs)
{
    Run r;
    ResetPeak();
    const long before = StatusKb("VmRSS:");
    r.seconds = Seconds([&] { r.summary = CFleetEngine(jobs).Run(operation, devices); });
    r.peakKb = StatusKb("VmHWM:");
    r.extraKb = r.peakKb - before;
    return r;
}

// The command-line program as a whole process: wall time and peak memory.
bool TimeCli(const Options& o, int jobs, const QString& dir, const QString& command,
             double* seconds, long* peakKb)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("/usr/bin/time"),
            {QStringLiteral("-v"), o.cli, QStringLiteral("--dir"), dir, QStringLiteral("--quiet"),
             QStringLiteral("--jobs"), QString::number(jobs), command, QStringLiteral("--all")});
    *seconds = Seconds([&] { p.waitForFinished(-1); });
    const QString out = QString::fromLocal8Bit(p.readAll());
    const auto m =
        QRegularExpression(QStringLiteral("Maximum resident set size \\(kbytes\\): (\\d+)"))
            .match(out);
    *peakKb = m.hasMatch() ? m.captured(1).toLong() : -1;
    if (p.exitCode() != 0)
        std::fprintf(stderr, "%s\n", qPrintable(out.right(2000)));
    return p.exitCode() == 0;
}

bool ParseOptions(const QStringList& args, Options* o)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        if (a == u"--small") {
            o->devices = 10;
            o->cards = 50;
            o->delayMs = 50;
            o->jobs = 4;
            continue;
        }
        if (i + 1 >= args.size())
            return false;
        const QString v = args[++i];
        bool ok = true;
        if (a == u"--devices")
            o->devices = v.toInt(&ok);
        else if (a == u"--cards")
            o->cards = v.toInt(&ok);
        else if (a == u"--delay")
            o->delayMs = v.toInt(&ok);
        else if (a == u"--jobs")
            o->jobs = v.toInt(&ok);
        else if (a == u"--cli")
            o->cli = v;
        else if (a == u"--store")
            o->store = v;
        else
            return false;
        if (!ok)
            return false;
    }
    return o->devices > 0 && o->devices <= 60000 && o->cards >= 0 && o->delayMs >= 0 &&
           o->jobs > 0 && o->jobs <= CFleetEngine::kMaxJobs;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    if (!ParseOptions(app.arguments(), &o)) {
        std::fprintf(stderr, "usage: bench-fleet [--devices N] [--cards N] [--delay MS] "
                             "[--jobs N] [--cli PATH] [--store URL] [--small]\n");
        return 2;
    }
    SetMessageBoxHandler([](const QString&, const QString&, int) { return 1; });
    QTemporaryDir dir;
    const QString error = LayoutProgramDir(dir.path(), QStringLiteral(KV_SCHEMA));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    SetProgramDir(dir.path());
    CSqliteStore::OpenFile(dir.filePath(QStringLiteral("DB/Kestrovane.db")));
    if (!o.store.isEmpty()) {
        if (const QString why = OpenStoreAt(o.store); !why.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(why));
            return 1;
        }
        WriteInTransaction(Store(), [] {
            return Store().Execute(QStringLiteral("delete from RfcardInfo")) == 0 &&
                           Store().Execute(QStringLiteral("delete from Devices")) == 0
                       ? 0
                       : -1;
        });
    }

    // Every device serves the same list from a file of its own, which an
    // upload replaces.
    CardRecord* cards = MakeCards(o.cards);
    QTemporaryDir sim;
    const QString list = sim.filePath(QStringLiteral("cards.xml"));
    WriteRfxmlFile(cards, list.toUtf8().constData());
    SimDeviceConfig first;
    first.ip = QStringLiteral("127.1.0.1");
    first.mac = QStringLiteral("0C1106000001");
    first.firmware = QStringLiteral("20.1.2");
    QFile config(sim.filePath(QStringLiteral("devices.txt")));
    config.open(QIODevice::WriteOnly);
    Store().Begin();
    int n = 0;
    for (const SimDeviceConfig& d : MakeSimDevices(o.devices, first)) {
        const QString file = sim.filePath(QStringLiteral("device%1.xml").arg(++n));
        QFile::copy(list, file);
        config.write(QStringLiteral("ip=%1 mac=%2 firmware=%3 cards=%4 http-delay=%5\n")
                         .arg(d.ip, d.mac, d.firmware, file)
                         .arg(o.delayMs)
                         .toUtf8());
        DeviceRecord r;
        r.IP = d.ip;
        r.MAC = d.mac;
        r.LocalName = QStringLiteral("Door %1").arg(n);
        CDbAccess::GetInstance()->InsertDevice(r);
    }
    Store().Commit();
    config.close();
    DeviceRecord* stored = CDbAccess::GetInstance()->ListDevices(QString());
    const std::vector<FleetTarget> devices = FleetTargetsOf(stored);
    FreeDeviceList(stored);

    QProcess devsim;
    devsim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    devsim.start(QStringLiteral(KV_DEVSIM), {QStringLiteral("--config"), config.fileName()});
    if (!devsim.waitForReadyRead(60000) || !devsim.readLine().startsWith("ready")) {
        std::fprintf(stderr, "devsim did not start (run through scripts/netns-run)\n");
        return 1;
    }
    const long long total = (long long)o.devices * o.cards;
    const double wait = std::ceil(double(o.devices) / o.jobs) * o.delayMs / 1000.0;
    bool ok = true;
    auto check = [&](const char* what, long long got) {
        if (got != total) {
            std::fprintf(stderr, "%s: %lld cards stored, %lld expected\n", what, got, total);
            ok = false;
        }
    };

    auto checkRun = [&](const char* what, int failed) {
        if (failed > 0) {
            std::fprintf(stderr, "%s: %d devices failed\n", what, failed);
            ok = false;
        }
    };
    auto checkFleet = [&](const char* what, const Run& run, int count) {
        if (run.summary.done != count) {
            std::fprintf(stderr, "%s: %s\n", what, qPrintable(run.summary.Line()));
            ok = false;
        }
    };

    // The local work alone, on the engine's number of threads: each device's
    // list, read from a file in its work directory, stored into an empty
    // device; then each device's upload file written from the store.
    int failed = 0;
    const double localPull = OnThreads(
        devices, o.jobs,
        [&](const FleetTarget& d) {
            SyncJob job;
            int stored = 0, skipped = 0;
            return PrepareUpdateFromDevice(d.ID, d.IP, d.MAC, job) == 0 &&
                   QFile::copy(list, job.LocalPath) &&
                   ImportRfxmlFile(job.LocalPath.toUtf8().constData(), job.OwnerKey, &stored,
                                   &skipped) == 0 &&
                   stored == o.cards && skipped == 0;
        },
        &failed);
    checkRun("local work of the pull", failed);
    check("local work of the pull", StoredCards());
    const double localPush = OnThreads(
        devices, o.jobs,
        [&](const FleetTarget& d) {
            SyncJob job;
            return PrepareUpdateToDevice(d.ID, d.IP, d.MAC, job) == 0 && job.Cards == o.cards;
        },
        &failed);
    checkRun("local work of the push", failed);

    ClearCards();
    const double seqPull = Sequential(devices, true, &failed);
    checkRun("pull one after the other", failed);
    check("pull one after the other", StoredCards());
    ClearCards();
    const Run pull = Fleet(devices, FleetOperation::Pull, o.jobs);
    checkFleet("fleet pull", pull, o.devices);
    check("fleet pull", StoredCards());
    const double seqPush = Sequential(devices, false, &failed);
    checkRun("push one after the other", failed);
    const Run push = Fleet(devices, FleetOperation::Push, o.jobs);
    checkFleet("fleet push", push, o.devices);

    // Memory against the number of devices: the same pull on a quarter, a half
    // and all of them.
    std::vector<std::pair<int, Run>> growth;
    for (int part : {4, 2, 1}) {
        const std::vector<FleetTarget> some(devices.begin(), devices.begin() + o.devices / part);
        if (some.empty())
            continue;
        ClearCards();
        growth.push_back({int(some.size()), Fleet(some, FleetOperation::Pull, o.jobs)});
        checkFleet("fleet pull of part of the site", growth.back().second, int(some.size()));
        if (StoredCards() != (long long)some.size() * o.cards) {
            std::fprintf(stderr, "fleet pull of %zu devices: %lld cards stored\n", some.size(),
                         StoredCards());
            ok = false;
        }
    }

    // The command line as whole processes, beside itself on one job.
    double cliPull = -1, cliPush = -1, cliSeqPull = -1, cliSeqPush = -1;
    long cliPullKb = -1, cliPushKb = -1, cliSeqKb = -1;
    if (!o.cli.isEmpty()) {
        const QString dirPath = dir.path();
        ClearCards();
        ok = TimeCli(o, 1, dirPath, QStringLiteral("pull"), &cliSeqPull, &cliSeqKb) && ok;
        check("kestrovane-cli --jobs 1 pull", StoredCards());
        ok = TimeCli(o, 1, dirPath, QStringLiteral("push"), &cliSeqPush, &cliSeqKb) && ok;
        ClearCards();
        ok = TimeCli(o, o.jobs, dirPath, QStringLiteral("pull"), &cliPull, &cliPullKb) && ok;
        check("kestrovane-cli pull", StoredCards());
        ok = TimeCli(o, o.jobs, dirPath, QStringLiteral("push"), &cliPush, &cliPushKb) && ok;
    }
    devsim.terminate();
    devsim.waitForFinished(30000);
    FreeCardList(cards);

    const double floorPull = std::max(wait, localPull);
    const double floorPush = std::max(wait, localPush);
    std::printf("devices %d, cards per device %d, answer delay %d ms, jobs %d\n", o.devices,
                o.cards, o.delayMs, o.jobs);
    std::printf("floor = the larger of ceil(devices / jobs) x delay (%.2fs) and the local work "
                "alone on %d threads\n",
                wait, o.jobs);
    std::printf("%-6s %12s %12s %12s %12s %10s %10s %10s\n", "", "one-by-one", "fleet", "floor",
                "local work", "speed-up", "/floor", "peak KiB");
    std::printf("%-6s %11.2fs %11.2fs %11.2fs %11.2fs %9.1fx %9.2fx %10ld\n", "pull", seqPull,
                pull.seconds, floorPull, localPull, seqPull / pull.seconds,
                pull.seconds / floorPull, pull.peakKb);
    std::printf("%-6s %11.2fs %11.2fs %11.2fs %11.2fs %9.1fx %9.2fx %10ld\n", "push", seqPush,
                push.seconds, floorPush, localPush, seqPush / push.seconds,
                push.seconds / floorPush, push.peakKb);
    if (!o.cli.isEmpty()) {
        std::printf("kestrovane-cli as whole processes, beside itself with --jobs 1:\n");
        std::printf("  pull --all %.2fs, --jobs 1 %.2fs (%.1fx), peak %ld KiB\n", cliPull,
                    cliSeqPull, cliSeqPull / cliPull, cliPullKb);
        std::printf("  push --all %.2fs, --jobs 1 %.2fs (%.1fx), peak %ld KiB\n", cliPush,
                    cliSeqPush, cliSeqPush / cliPush, cliPushKb);
    }
    std::printf("fleet pull by number of devices: time, peak memory, of it above the idle "
                "process\n");
    for (const auto& [count, run] : growth)
        std::printf("  %6d devices %8.2fs %10ld KiB %10ld KiB\n", count, run.seconds, run.peakKb,
                    run.extraKb);
    std::printf("targets: speed-up >= 6x, within 1.3x of the floor\n");
    return ok ? 0 : 1;
}
