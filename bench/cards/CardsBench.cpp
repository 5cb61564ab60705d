// Bulk card operations, each beside a yardstick of standard tools that does
// the same work, in the same run:
//   scripts/netns-run bench-cards [CARDS [sqlite3-shell]]
// (the simulated device takes port 80). CARDS is 10,000 unless given; run it
// with 100000 for the large figure. Each operation runs in a process of its
// own, so that its peak resident memory is that of the operation alone, and
// each is timed as its yardstick is: a whole process, from fork to exit.
//   - import of a CARDS-card XML file into a device without cards, beside
//     xsltproc turning the file into inserts piped into the sqlite3 shell
//     (cards-to-sql.xsl), into a copy of the program's database;
//   - the same import again (every code present: the update path), beside the
//     same with an update by owner and code for each card;
//   - Update From Device of the list served by a simulated device, into a
//     device without cards and again, beside curl saving the list to a file
//     and then the same two pipelines.
// It ends with status 1 when any run or yardstick fails or stores other than
// CARDS cards for its device.
#include "base/MessageBox.h"
#include "base/ProgramDir.h"
#include "base/WFormat.h"
#include "bench/BenchCards.h"
#include "cardlist/CardTransfer.h"
#include "cardlist/RfKeyXml.h"
#include "store/CppSQLite3DB.h"
#include "store/DbAccess.h"
#include "store/ProgramLayout.h"
#include "store/SqliteStore.h"
#include "support/ProcessFigures.h"
#include "tools/devsim/web/SimWebServer.h"
#include "transfer/DeviceSync.h"
#include "usecase/CardService.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
const char* const kDeviceIp = "127.0.0.40";

double Seconds(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Figures {
    double seconds = -1; // whole process, fork to exit; -1 when it failed
    double inside = -1;  // the program's operation alone, timed inside its process
    double cpu = 0;      // processor time of the process and its children, user and system
    long peakKib = 0;
};

double CpuSeconds(const rusage& u)
{
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs the command as a process of its own, timed from fork to exit; its
// standard output in *out. Fails unless it exits with 0.
Figures Spawn(const std::vector<QByteArray>& command, QByteArray* out)
{
    std::vector<char*> argv;
    for (const QByteArray& a : command)
        argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            out->append(buffer, int(n));
        else if (errno != EINTR)
            break;
    }
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Figures f;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    else
        std::fprintf(stderr, "failed: %s\n", command.back().constData());
    f.cpu = CpuSeconds(usage);
    f.peakKib = usage.ru_maxrss;
    return f;
}

// The child: one operation on the program directory; its own time for the
// operation and its peak memory on stdout.
int RunChild(const char* what, const char* dir, const char* file, int device)
{
    SetMessageBoxHandler([](const QString&, const QString&, int) { return 1; });
    SetProgramDir(QString::fromUtf8(dir));
    CSqliteStore::OpenFile(QString::fromUtf8(dir) + QStringLiteral("/DB/Kestrovane.db"));
    double s = 0;
    bool ok = false;
    if (std::strcmp(what, "import") == 0) {
        const QString path = QString::fromUtf8(file);
        s = Seconds([&] {
            std::thread([&] { ok = CCardService::Import(path, OwnerKey(device)).Ok(); }).join();
        });
    } else {
        SyncJob job;
        PrepareUpdateFromDevice(device, QString::fromLatin1(kDeviceIp),
                                QStringLiteral("0C1100000002"), job);
        std::atomic<int> status{0};
        job.Status = &status;
        s = Seconds([&] { std::thread(UpdateFromDeviceThread, &job).join(); });
        ok = job.Message == kMsgUpdateSucceeded;
    }
    // The child's own peak (its ru_maxrss would also count the forked copy of
    // the parent, which holds the whole test list).
    std::printf("%.6f %ld\n", s, PeakResidentKb());
    return ok ? 0 : 1;
}

Figures Program(const char* what, const QString& dir, const QByteArray& file, int device)
{
    QByteArray out;
    Figures f = Spawn(
        {"/proc/self/exe", "--child", what, dir.toUtf8(), file, QByteArray::number(device)}, &out);
    const QList<QByteArray> figures = out.trimmed().split(' ');
    if (f.seconds >= 0 && figures.size() == 2) {
        f.inside = figures[0].toDouble();
        f.peakKib = figures[1].toLong();
    } else {
        f.seconds = -1;
    }
    return f;
}

// The yardstick: [curl saving the device's list to FILE, then] xsltproc turning
// FILE into SQL piped into the sqlite3 shell, in one shell command.
Figures Yardstick(const QString& shell, const QString& db, const QString& file, int device,
                  bool update, bool download)
{
    const QString fetch = download
                              ? QStringLiteral("curl -sSf -o '%1' http://%2/api/rfkey/export && ")
                                    .arg(file, QString::fromLatin1(kDeviceIp))
                              : QString();
    const QString command =
        QStringLiteral("set -o pipefail; %1xsltproc --stringparam owner '%2' --stringparam mode "
                       "%3 '%4' '%5' | '%6' '%7' >/dev/null")
            .arg(fetch, OwnerKey(device), update ? "update" : "insert",
                 QStringLiteral(KV_CARDS_XSL), file, shell, db);
    QByteArray out;
    return Spawn({"bash", "-c", command.toUtf8()}, &out);
}

int CountCards(int device)
{
    return CDbAccess::GetInstance()->CountCards(OwnerKey(device));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return argc == 6 ? RunChild(argv[2], argv[3], argv[4], std::atoi(argv[5])) : 2;
    const int cards = argc > 1 ? std::max(std::atoi(argv[1]), 1) : 10000;
    const QString shell = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("sqlite3");
    QTemporaryDir dir;
    const QString error = LayoutProgramDir(dir.path(), QStringLiteral(KV_SCHEMA));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    SetProgramDir(dir.path());
    const QString dbPath = dir.filePath(QStringLiteral("DB/Kestrovane.db"));
    CSqliteStore::OpenFile(dbPath);

    CardRecord* list = MakeCards(cards);
    const QByteArray file = dir.filePath(QStringLiteral("cards.xml")).toUtf8();
    WriteRfxmlFile(list, file.constData());
    FreeCardList(list);
    // The yardsticks store into a copy of the program's empty database: the
    // same tables, indexes and page-block triggers.
    QTemporaryDir shellDir;
    const QString shellDb = shellDir.filePath(QStringLiteral("shell.db"));
    CppSQLite3DB::GetInstance().Close(); // the last connection's close moves the log into the file
    QFile::copy(dbPath, shellDb);
    const QString downloaded = shellDir.filePath(QStringLiteral("downloaded.xml"));

    struct Pair {
        const char* what;
        Figures program;
        Figures yardstick;
    };
    std::vector<Pair> pairs;
    pairs.push_back({"import into empty device", Program("import", dir.path(), file, 1),
                     Yardstick(shell, shellDb, QString::fromUtf8(file), 1, false, false)});
    pairs.push_back({"import again, every code present", Program("import", dir.path(), file, 1),
                     Yardstick(shell, shellDb, QString::fromUtf8(file), 1, true, false)});

    SimWebServer device;
    if (!device.Start(kDeviceIp)) {
        std::fprintf(stderr, "cannot serve %s:80 (run through scripts/netns-run)\n", kDeviceIp);
        return 1;
    }
    device.SeedFromFile(file.toStdString());
    pairs.push_back({"Update From Device, empty device", Program("update", dir.path(), file, 2),
                     Yardstick(shell, shellDb, downloaded, 2, false, true)});
    pairs.push_back({"Update From Device again", Program("update", dir.path(), file, 2),
                     Yardstick(shell, shellDb, downloaded, 2, true, true)});
    device.Stop();

    int stored[2][2];
    for (int db = 0; db < 2; ++db) {
        CSqliteStore::OpenFile(db == 0 ? dbPath : shellDb);
        stored[db][0] = CountCards(1);
        stored[db][1] = CountCards(2);
        CppSQLite3DB::GetInstance().Close();
    }

    std::printf("cards per run %d; each run and its yardstick a whole process, fork to exit\n",
                cards);
    std::printf("yardsticks: xsltproc cards-to-sql.xsl FILE | sqlite3, after curl for Update From "
                "Device\n");
    std::printf("%-34s %9s %9s %7s %9s %9s %9s %10s\n", "", "program", "yardstick", "ratio",
                "inside", "cpu", "cpu yard.", "peak KiB");
    bool ok = true;
    for (const Pair& p : pairs) {
        const bool both = p.program.seconds >= 0 && p.yardstick.seconds >= 0;
        ok = ok && both;
        if (!both) {
            std::printf("%-34s failed: %s\n", p.what,
                        p.program.seconds < 0 ? "the program" : "the yardstick");
            continue;
        }
        std::printf("%-34s %8.3fs %8.3fs %6.2fx %8.3fs %8.3fs %8.3fs %10ld\n", p.what,
                    p.program.seconds, p.yardstick.seconds, p.program.seconds / p.yardstick.seconds,
                    p.program.inside, p.program.cpu, p.yardstick.cpu, p.program.peakKib);
    }
    std::printf("cards stored by import %d, by Update From Device %d; by the yardsticks %d, %d\n",
                stored[0][0], stored[0][1], stored[1][0], stored[1][1]);
    for (const auto& s : stored)
        ok = ok && s[0] == cards && s[1] == cards;
    return ok ? 0 : 1;
}
