// bench-agent: the site agent's figures on a PostgreSQL store, each beside its
// yardstick. The agent, the simulated door phones and the yardstick's link each
// run in a process of their own; this one is the office and the stopwatch.
//
//  - The office's change to the door phone holding the card: a card granted to
//    one device by this process (as the window or the command line stores a
//    change) until the simulated device's card-list file is written with the
//    code in it, the agent having learnt of the change and pushed on its own.
//    The simulator's answer delay (--delay, before every HTTP answer) is
//    subtracted once per HTTP request of that push up to the upload that
//    stored the list. Median and worst over --changes changes (default 50).
//  - CPU time per status report at --devices devices (default 5,000): the
//    agent, and beside it the window's link (the control core the window
//    starts and its invitation every 10 s, this program run with
//    --window-link DIR, nothing else in the process), each hearing the same
//    devices on the same store for --seconds (default 60), in turns, --rounds
//    times (default 3). The process's user and system time over that span,
//    less what it spends idle at the same rate (measured over 10 s before the
//    devices start), over the reports the simulator counted as sent.
//  - The agent's memory at that many devices: its resident and its peak
//    resident memory at the end of each span. Beside it, the lines the
//    process wrote to standard error per report (a service's go to the
//    journal), and the agent once more with its standard error discarded.
//
//   scripts/netns-run build/bench/agent/bench-agent [--changes N] [--devices M]
//       [--delay MS] [--seconds S] [--rounds R] [--small]
// The store is a throwaway server started as the tests start theirs.
#include "base/ProgramDir.h"
#include "cardlist/RfcardFields.h"
#include "store/DbAccess.h"
#include "store/ProgramLayout.h"
#include "store/StoreBackend.h"
#include "support/PgTestServer.h"
#include "usecase/LinkService.h"
#include "usecase/SiteCards.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int changes = 50;
    int devices = 5000;
    int delayMs = 100;
    int seconds = 60;
    int rounds = 3;
};

double Ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t half = v.size() / 2;
    return v.size() % 2 ? v[half] : (v[half - 1] + v[half]) / 2;
}

// User and system time of process `pid` so far, its ended threads included.
double ProcessCpuSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = file.readAll();
    // The fields after the command's name, which ends at the last ')'.
    const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13)
        return -1;
    return double(f[11].toLongLong() + f[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// A figure of /proc/PID/status in kB ("VmRSS:", "VmHWM:"), or -1.
long StatusKb(qint64 pid, const char* key)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

// Whether something of this namespace listens on TCP `port`.
bool Listening(int port)
{
    QFile file(QStringLiteral("/proc/net/tcp"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray local = ":" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 3 && f[1].endsWith(local) && f[3] == "0A")
            return true;
    }
    return false;
}

// Waits up to `seconds` for `done`, looking every `stepMs`.
template <typename F> bool WaitFor(F done, int seconds, int stepMs = 5)
{
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
    return true;
}

// The first value of a query on the open store, as text.
QString Scalar(const QString& sql)
{
    std::lock_guard guard(Store().Lock());
    const std::unique_ptr<CStoreCursor> row = Store().Query(sql);
    if (!row || row->Failed() || row->AtEnd() || row->ColumnCount() < 1)
        return QString();
    const char16_t* text = row->TextField(0);
    return text ? QString::fromUtf16(text) : QString();
}

// A program directory laid out, its settings file holding `settings`.
bool MakeProgramDir(const QString& dir, const QString& settings)
{
    const QString error = LayoutProgramDir(dir, QStringLiteral(KV_SCHEMA));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    QFile file(dir + QStringLiteral("/config/Setting.ini"));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(settings.toUtf8()) == settings.toUtf8().size();
}

QString Settings(const QString& url)
{
    return QStringLiteral("[Store]\nURL=%1\n[Network]\nInterfaces=lo\n").arg(url);
}

// Its standard error into `errorFile` (by default nowhere).
std::unique_ptr<QProcess> StartProcess(const QString& program, const QStringList& args,
                                       const QString& errorFile = QProcess::nullDevice())
{
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->setStandardErrorFile(errorFile);
    p->start(program, args);
    if (!p->waitForStarted(10000)) {
        std::fprintf(stderr, "%s did not start\n", qPrintable(program));
        return nullptr;
    }
    return p;
}

void Stop(QProcess& p)
{
    p.terminate();
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
    }
}

// The stored devices, counted up from the first address and MAC, in one transaction.
bool StoreDevices(int count, int subnet, const QString& macHead)
{
    return WriteInTransaction(Store(), [&] {
               for (int i = 0; i < count; ++i) {
                   DeviceRecord r;
                   r.IP = QStringLiteral("127.%1.%2.%3").arg(subnet).arg(i / 250).arg(i % 250 + 1);
                   r.MAC =
                       macHead + QStringLiteral("%1").arg(i + 1, 6, 16, QLatin1Char('0')).toUpper();
                   r.LocalName = r.MAC;
                   r.Firmware = QStringLiteral("20.1.2");
                   if (CDbAccess::GetInstance()->InsertDevice(r) != 0)
                       return -1;
               }
               return 0;
           }) == 0;
}

// --- The office's change to the device holding the card ---------------------

bool Latency(const Options& o, const QTemporaryDir& work, const QString& url)
{
    const QString agentDir = work.filePath(QStringLiteral("agent-latency"));
    const QString cards = work.filePath(QStringLiteral("door.xml"));
    if (!MakeProgramDir(agentDir, Settings(url)) || !StoreDevices(1, 40, QStringLiteral("0C1140")))
        return false;
    DeviceRecord door;
    if (CDbAccess::GetInstance()->GetDeviceByLocalName(QStringLiteral("0C1140000001"), &door) !=
            0 ||
        door.ID <= 0)
        return false;

    auto devsim =
        StartProcess(QStringLiteral(KV_DEVSIM),
                     {QStringLiteral("--count"), QStringLiteral("1"), QStringLiteral("--first-ip"),
                      door.IP, QStringLiteral("--first-mac"), door.MAC, QStringLiteral("--cards"),
                      cards, QStringLiteral("--http-delay"), QString::number(o.delayMs),
                      QStringLiteral("--report-requests")});
    if (!devsim || !devsim->waitForReadyRead(30000) || !devsim->readLine().startsWith("ready")) {
        std::fprintf(stderr, "devsim did not start\n");
        return false;
    }
    auto agent = StartProcess(QStringLiteral(KV_AGENT),
                              {QStringLiteral("--dir"), agentDir, QStringLiteral("--name"),
                               QStringLiteral("bench-latency")});
    if (!agent)
        return false;
    // Served once the agent has heard it.
    const QString heard =
        QStringLiteral("select count(*) from AgentDevices where DeviceID = %1").arg(door.ID);
    if (!WaitFor([&] { return Scalar(heard) == u"1"; }, 60, 20)) {
        std::fprintf(stderr, "the agent did not hear the door phone within 60 s\n");
        return false;
    }

    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    inotify_add_watch(watch, QFile::encodeName(work.path()).constData(),
                      IN_CLOSE_WRITE | IN_MOVED_TO);
    std::vector<double> times;
    std::vector<double> raw;
    int requestsInAll = 0;
    for (int i = 0; i < o.changes; ++i) {
        const QString code = QString::number(51000000 + i);
        RfcardFields fields;
        fields.name = QStringLiteral("Bench %1").arg(i);
        fields.code = code;
        const auto start = Clock::now();
        if (!CSiteCards::Grant(fields, QString(), {door}).Ok()) {
            std::fprintf(stderr, "the grant was refused\n");
            return false;
        }
        // Until the device's list file is written with the code in it.
        bool held = false;
        Clock::time_point at;
        while (!held) {
            pollfd p{watch, POLLIN, 0};
            if (poll(&p, 1, 60000) <= 0) {
                std::fprintf(stderr, "change %d: the device did not get the card within 60 s\n", i);
                return false;
            }
            at = Clock::now();
            char events[4096];
            while (read(watch, events, sizeof events) > 0) {
            }
            QFile file(cards);
            held = file.open(QIODevice::ReadOnly) && file.readAll().contains(code.toLatin1());
        }
        // The next change once this push's result is recorded, its requests all taken.
        const QString recorded = QStringLiteral("select count(*) >= %1 from AgentPushes where "
                                                "DeviceID = %2 and Done is not null")
                                     .arg(i + 1)
                                     .arg(door.ID);
        if (!WaitFor([&] { return Scalar(recorded) == u"t"; }, 60)) {
            std::fprintf(stderr, "change %d: no result recorded within 60 s\n", i);
            return false;
        }
        // The answer delay lies inside the span for each request up to the
        // upload that stored the list; one after it (a check) came later.
        int requests = 0;
        int taken = 0;
        while (devsim->waitForReadyRead(0) || devsim->canReadLine())
            while (devsim->canReadLine()) {
                const QByteArray line = devsim->readLine();
                if (!line.startsWith("request "))
                    continue;
                ++taken;
                if (line.contains("/api/rfkey/import"))
                    requests = taken;
            }
        requestsInAll += requests;
        raw.push_back(Ms(start, at));
        times.push_back(Ms(start, at) - double(requests * o.delayMs));
    }
    ::close(watch);
    Stop(*agent);
    Stop(*devsim);
    std::printf("office change to device holding the card, %d changes, %d ms answer delay, "
                "%.1f HTTP requests a push:\n",
                o.changes, o.delayMs, double(requestsInAll) / o.changes);
    std::printf("  delay subtracted: median %.1f ms, worst %.1f ms\n", Median(times),
                *std::max_element(times.begin(), times.end()));
    std::printf("  as measured:      median %.1f ms, worst %.1f ms\n", Median(raw),
                *std::max_element(raw.begin(), raw.end()));
    std::fflush(stdout);
    return true;
}

// --- CPU per report and memory -------------------------------------------------

struct Span {
    double usPerReport = 0;
    qulonglong reports = 0;
    double idleMsPerS = 0;
    long rssKb = 0;
    long peakKb = 0;
    double errorLinesPerReport = 0; // what a service's journal would take
};

qsizetype ErrorLines(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
}

// One span of the link process `program` with `args` hearing the devices; its
// standard error goes to a file, as a service's goes to the journal.
bool Measure(const Options& o, const QString& program, const QStringList& args, int subnet,
             const QString& firstMac, const QString& errorFile, Span* span)
{
    auto link = StartProcess(program, args, errorFile);
    if (!link || !WaitFor([] { return Listening(8501); }, 60, 20)) {
        std::fprintf(stderr, "%s did not open its port\n", qPrintable(program));
        return false;
    }
    const qint64 pid = link->processId();
    constexpr int kIdleS = 10;
    const double idleFrom = ProcessCpuSeconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(kIdleS));
    const double idleRate = (ProcessCpuSeconds(pid) - idleFrom) / kIdleS;

    auto devsim = StartProcess(
        QStringLiteral(KV_DEVSIM),
        {QStringLiteral("--count"), QString::number(o.devices), QStringLiteral("--first-ip"),
         QStringLiteral("127.%1.0.1").arg(subnet), QStringLiteral("--first-mac"), firstMac,
         QStringLiteral("--http"), QStringLiteral("off")});
    if (!devsim || !devsim->waitForReadyRead(60000) || !devsim->readLine().startsWith("ready")) {
        std::fprintf(stderr, "devsim did not start\n");
        return false;
    }
    const double from = ProcessCpuSeconds(pid);
    const auto start = Clock::now();
    const qsizetype linesBefore = ErrorLines(errorFile);
    std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
    devsim->terminate();
    devsim->waitForFinished(60000);
    // The last reports stored, then the process's time read.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double spent = ProcessCpuSeconds(pid) - from;
    const double seconds = Ms(start, Clock::now()) / 1000;
    span->rssKb = StatusKb(pid, "VmRSS:");
    span->peakKb = StatusKb(pid, "VmHWM:");
    Stop(*link);
    for (const QByteArray& line : devsim->readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        const qsizetype at = f.indexOf("reports");
        if (at >= 0 && at + 1 < f.size())
            span->reports = f[at + 1].toULongLong();
    }
    if (span->reports == 0) {
        std::fprintf(stderr, "the simulator counted no report\n");
        return false;
    }
    span->errorLinesPerReport = double(ErrorLines(errorFile) - linesBefore) / double(span->reports);
    span->idleMsPerS = idleRate * 1000;
    span->usPerReport = (spent - idleRate * seconds) * 1e6 / double(span->reports);
    return true;
}

bool CpuAndMemory(const Options& o, const QTemporaryDir& work, const QString& url)
{
    const QString agentDir = work.filePath(QStringLiteral("agent-cpu"));
    const QString linkDir = work.filePath(QStringLiteral("window-link"));
    const QString firstMac = QStringLiteral("0C1160000001");
    if (!MakeProgramDir(agentDir, Settings(url)) || !MakeProgramDir(linkDir, Settings(url)) ||
        !StoreDevices(o.devices, 60, QStringLiteral("0C1160"))) {
        std::fprintf(stderr, "the devices were not stored\n");
        return false;
    }
    std::printf("CPU per status report at %d devices, %d s a span (idle time subtracted):\n",
                o.devices, o.seconds);
    std::printf("  round  process                     us/report  reports  idle ms/s  VmRSS kB  "
                "VmHWM kB  stderr lines/report\n");
    struct Side {
        const char* name;
        QString program;
        QStringList args;
        QString errorFile;
        std::vector<double> us;
    };
    const QStringList agentArgs = {QStringLiteral("--dir"), agentDir, QStringLiteral("--name"),
                                   QStringLiteral("bench-cpu")};
    Side sides[] = {
        {"agent, stderr to a file",
         QStringLiteral(KV_AGENT),
         agentArgs,
         work.filePath(QStringLiteral("agent-cpu.log")),
         {}},
        {"agent, stderr discarded",
         QStringLiteral(KV_AGENT),
         agentArgs,
         QProcess::nullDevice(),
         {}},
        {"window's link",
         QCoreApplication::applicationFilePath(),
         {QStringLiteral("--window-link"), linkDir},
         work.filePath(QStringLiteral("window-link.log")),
         {}},
    };
    for (int round = 0; round < o.rounds; ++round) {
        for (Side& side : sides) {
            Span span;
            if (!Measure(o, side.program, side.args, 60, firstMac, side.errorFile, &span))
                return false;
            side.us.push_back(span.usPerReport);
            std::printf("  %5d  %-26s  %9.1f  %7llu  %9.1f  %8ld  %8ld  %19.2f\n", round + 1,
                        side.name, span.usPerReport, span.reports, span.idleMsPerS, span.rssKb,
                        span.peakKb, span.errorLinesPerReport);
            std::fflush(stdout);
        }
    }
    const double link = Median(sides[2].us);
    std::printf("  median us/report: agent %.1f (%.3f of the window's link), agent with its "
                "stderr discarded %.1f (%.3f), window's link %.1f\n",
                Median(sides[0].us), Median(sides[0].us) / link, Median(sides[1].us),
                Median(sides[1].us) / link, link);
    return true;
}

// The window's link alone: the control core the window starts on its program
// directory, and its invitation every 10 s, until the process is ended.
int WindowLink(const QString& dir)
{
    SetProgramDir(dir);
    const QString failure = CLinkService::Start();
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [] { CLinkService::Announce(); });
    timer.start(10000);
    CLinkService::Announce();
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--window-link") == 0)
        return WindowLink(QString::fromLocal8Bit(argv[2]));

    Options o;
    for (int i = 1; i < argc; ++i) {
        const auto number = [&](int* value) {
            if (i + 1 < argc)
                *value = std::atoi(argv[++i]);
        };
        if (!std::strcmp(argv[i], "--changes"))
            number(&o.changes);
        else if (!std::strcmp(argv[i], "--devices"))
            number(&o.devices);
        else if (!std::strcmp(argv[i], "--delay"))
            number(&o.delayMs);
        else if (!std::strcmp(argv[i], "--seconds"))
            number(&o.seconds);
        else if (!std::strcmp(argv[i], "--rounds"))
            number(&o.rounds);
        else if (!std::strcmp(argv[i], "--small"))
            o = Options{5, 100, 20, 12, 1};
        else {
            std::fprintf(stderr, "usage: bench-agent [--changes N] [--devices M] [--delay MS] "
                                 "[--seconds S] [--rounds R] [--small]\n");
            return 2;
        }
    }
    if (o.changes < 1 || o.devices < 1 || o.seconds < 1 || o.rounds < 1 || o.delayMs < 0) {
        std::fprintf(stderr, "every count must be positive\n");
        return 2;
    }
    // Every device holds a connection to the link and to the simulator: the
    // children inherit the raised limit.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max =
        std::max<rlim_t>(limit.rlim_max, rlim_t(o.devices) * 2 + 1024);
    setrlimit(RLIMIT_NOFILE, &limit);

    QTemporaryDir work;
    const QString office = work.filePath(QStringLiteral("office"));
    if (!MakeProgramDir(office, QString()))
        return 1;
    SetProgramDir(office);
    PgTestServer& server = PgTestServer::Get();

    // Each part on a database of its own, opened by this process as an office.
    const QString latencyUrl = server.FreshDatabase(QStringLiteral("kvagentlatency"));
    QString error = OpenStoreAt(latencyUrl);
    if (!error.isEmpty() || !Latency(o, work, latencyUrl)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    CloseStore();
    const QString cpuUrl = server.FreshDatabase(QStringLiteral("kvagentcpu"));
    error = OpenStoreAt(cpuUrl);
    if (!error.isEmpty() || !CpuAndMemory(o, work, cpuUrl)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    CloseStore();
    return 0;
}
