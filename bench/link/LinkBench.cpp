// bench-link: time from one invitation until N stored devices all read on-line,
// and the CPU cost per report of the program and, beside it, of the simulator.
// The devices are played by kestrovane-devsim in a process of its own, so the
// program's figures are its own.
//
//   scripts/netns-run build/bench/link/bench-link [N ...]  (default 100 1000 5000 20000)
//
// Per N: the first invitation (every device connects afresh) and then several
// more (each device closes its connection and connects again), as in the 10 s cycle.
//
// CPU per report is taken over the later invitations until the core is idle:
// the program's is the process's user and system time less this thread's
// (getrusage), which only announces and polls the store; the simulator's is the
// run time of its threads (/proc/PID/task/*/schedstat). The store is polled
// every 2 ms, which holds the store's lock for a scan of the device table.
// "overflows" counts the connections the kernel dropped over all invitations of
// one N because the program had not accepted fast enough (each costs a device
// a second before it tries again).
// Tens of thousands of devices need as many descriptors on each side: as root
// both raise their hard limit (RaiseDescriptorLimit).
#include "Logic/Control.h"
#include "Logic/DeviceControl.h"
#include "Logic/DeviceLink.h"
#include "Logic/StreamSocket.h"
#include "SimDeviceConfig.h"
#include "base/ProgramDir.h"
#include "store/CppSQLite3DB.h"
#include "store/DbAccess.h"
#include "store/ProgramLayout.h"
#include "support/ProcessFigures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <thread>

namespace {

constexpr int kRounds = 5;
constexpr int kTimeoutMs = 60000;

double CpuSeconds(int who, bool userOnly = false)
{
    rusage u{};
    getrusage(who, &u);
    if (userOnly)
        return double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) / 1e6;
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Everything but this thread, which only announces and polls the store; with
// `userOnly` the time spent in the program's own code and libraries, without
// the kernel's (which on loopback also carries the simulated devices' side of
// every exchange: a segment is delivered on the sender's time).
double CoreCpuSeconds(bool userOnly = false)
{
    return CpuSeconds(RUSAGE_SELF, userOnly) - CpuSeconds(RUSAGE_THREAD, userOnly);
}

// The run time of every thread of process `pid` so far, to the nanosecond.
double ProcessCpuSeconds(qint64 pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    double seconds = 0;
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
        if (stat.open(QIODevice::ReadOnly))
            seconds += stat.readAll().split(' ').first().toDouble() / 1e9;
    }
    return seconds;
}

int Online()
{
    return CDbAccess::GetInstance()->CountDevicesByState(1, QString());
}

// Connections the kernel dropped so far because the program's queue of
// connections not yet accepted was full (each costs its device a second's
// wait before it tries again): TcpExt ListenOverflows of this network namespace.
long ListenOverflows()
{
    QFile file(QStringLiteral("/proc/net/netstat"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (int i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i].startsWith("TcpExt:"))
            continue;
        const QList<QByteArray> names = lines[i].simplified().split(' ');
        const QList<QByteArray> values = lines[i + 1].simplified().split(' ');
        const qsizetype at = names.indexOf("ListenOverflows");
        return at > 0 && at < values.size() ? values[at].toLong() : -1;
    }
    return -1;
}

// Milliseconds from the invitation until `count` devices read on-line, or -1.
double InviteAndWait(int count)
{
    QElapsedTimer timer;
    timer.start();
    CDeviceLink::GetDefault()->Control().ProcessMulticastAddress();
    while (Online() < count) {
        if (timer.elapsed() > kTimeoutMs)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

// Descriptors a process keeps besides its device connections.
constexpr int kSpareDescriptors = 32;

long DescriptorLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    return long(limit.rlim_cur);
}

// The simulator in as many processes as its share of the descriptor limit
// needs, each playing one slice of the devices.
class Simulators {
public:
    bool Start(const std::vector<SimDeviceConfig>& devices)
    {
        const size_t slice = size_t(DescriptorLimit() - kSpareDescriptors);
        for (size_t from = 0; from < devices.size(); from += slice) {
            const SimDeviceConfig& first = devices[from];
            auto devsim = std::make_unique<QProcess>();
            devsim->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            devsim->start(QStringLiteral(KV_DEVSIM),
                          {QStringLiteral("--count"),
                           QString::number(std::min(slice, devices.size() - from)),
                           QStringLiteral("--first-ip"), first.ip, QStringLiteral("--first-mac"),
                           first.mac, QStringLiteral("--firmware"), first.firmware,
                           QStringLiteral("--http"), QStringLiteral("off")});
            if (!devsim->waitForReadyRead(30000) || !devsim->readLine().startsWith("ready"))
                return false;
            m_processes.push_back(std::move(devsim));
        }
        return true;
    }
    ~Simulators()
    {
        for (auto& p : m_processes)
            p->terminate();
        for (auto& p : m_processes)
            p->waitForFinished(10000);
    }
    double CpuSeconds() const
    {
        double seconds = 0;
        for (const auto& p : m_processes)
            seconds += ProcessCpuSeconds(p->processId());
        return seconds;
    }
    size_t Count() const { return m_processes.size(); }

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

bool Run(int count, int index)
{
    // The connections of the previous size end first, or they would count here.
    CStreamSocket& server = CDeviceLink::GetDefault()->Device().StreamSocket();
    for (int waited = 0; server.ClientCount() > 0 && waited < 10000; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Each device holds a connection to this process: without the descriptors
    // for all (a hard limit that cannot be raised here), as many as fit.
    const int fit = int(DescriptorLimit()) - OpenDescriptors() - kSpareDescriptors;
    if (count > fit) {
        std::fprintf(stderr,
                     "N=%d needs as many descriptors, the limit is %ld (raising it takes "
                     "CAP_SYS_RESOURCE): running %d devices\n",
                     count, DescriptorLimit(), fit);
        count = fit;
    }
    CppSQLite3DB::GetInstance().Execute(QStringLiteral("delete from Devices"));
    SimDeviceConfig first;
    first.ip = QStringLiteral("127.%1.0.1").arg(10 + index);
    first.mac = QStringLiteral("0C11%1000000").arg(10 + index);
    first.firmware = QStringLiteral("20.1.2");
    const std::vector<SimDeviceConfig> devices = MakeSimDevices(count, first);
    CppSQLite3DB::GetInstance().Execute(QStringLiteral("begin"));
    for (const SimDeviceConfig& d : devices) {
        DeviceRecord r;
        r.MAC = d.mac;
        r.LocalName = d.mac;
        CDbAccess::GetInstance()->InsertDevice(r);
    }
    CppSQLite3DB::GetInstance().Execute(QStringLiteral("commit"));

    Simulators devsim;
    if (!devsim.Start(devices)) {
        std::fprintf(stderr, "devsim did not start\n");
        return false;
    }

    const long overflowsBefore = ListenOverflows();
    std::vector<double> times;
    double cpu = 0;
    double userCpu = 0;
    double simCpu = 0;
    for (int round = 0; round < kRounds; ++round) {
        const double before = CoreCpuSeconds();
        const double userBefore = CoreCpuSeconds(true);
        const double simBefore = devsim.CpuSeconds();
        const double ms = InviteAndWait(count);
        CDeviceLink::GetDefault()->Control().WaitIdle(kTimeoutMs);
        const double spent = CoreCpuSeconds() - before;
        const double userSpent = CoreCpuSeconds(true) - userBefore;
        const double simSpent = devsim.CpuSeconds() - simBefore;
        if (ms < 0) {
            std::fprintf(stderr, "N=%d: only %d of %d on-line after %d ms\n", count, Online(),
                         count, kTimeoutMs);
            return false;
        }
        times.push_back(ms);
        if (round > 0) {
            cpu += spent;
            userCpu += userSpent;
            simCpu += simSpent;
        }
    }

    std::vector<double> steady(times.begin() + 1, times.end());
    std::sort(steady.begin(), steady.end());
    const double reports = double(count) * (kRounds - 1);
    std::printf("%6d %10.1f %10.1f %10.1f %10.1f %12.1f %6.1f %12.1f %10ld %10ld\n", count,
                times[0], steady.front(), steady[steady.size() / 2], steady.back(),
                cpu * 1e6 / reports, userCpu * 1e6 / reports, simCpu * 1e6 / reports, ResidentKb(),
                ListenOverflows() - overflowsBefore);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = {100, 1000, 5000, 20000};

    QTemporaryDir dir;
    const QString error = LayoutProgramDir(dir.path(), QStringLiteral(KV_SCHEMA));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    SetProgramDir(dir.path());
    const QString failure = CDeviceLink::GetDefault()->Init();
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }

    std::printf(
        "     N   first ms  steady ms (min / median / max)  us CPU/report (user)  (simulator)  "
        "VmRSS kB  overflows\n");
    for (size_t i = 0; i < counts.size(); ++i)
        if (!Run(counts[i], int(i)))
            return 1;
    return 0;
}
