// Bulk card operations beside the sqlite3 shell inserting the same rows in one
// transaction, in the same run.
//   scripts/netns-run bench-cards [CARDS [sqlite3-shell]]
// (the simulated device takes port 80). CARDS is 10,000 unless given; run it
// with 100000 for the large figure. Measures, each in a process of its own so
// that its peak resident memory is that of the operation alone:
//   - import of a CARDS-card file into a device without cards,
//   - the same import again (every code present: the update path),
//   - Update From Device of a CARDS-card list served by a simulated device,
//     into a device without cards and again.
#include "base/MessageBox.h"
#include "base/ProgramDir.h"
#include "base/WFormat.h"
#include "bench/BenchCards.h"
#include "cardlist/CardTransfer.h"
#include "cardlist/RfKeyXml.h"
#include "store/CppSQLite3DB.h"
#include "store/DbAccess.h"
#include "store/ProgramLayout.h"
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

QByteArray ShellInserts(const CardRecord* list, const QString& owner)
{
    QByteArray sql = "BEGIN;\n";
    for (const CardRecord* c = list; c; c = c->next)
        sql +=
            WFormatV(
                QStringLiteral(
                    "insert into RfcardInfo(Name, Code, DoorNumber, Mon, Tue, Wed, Thur,Fri, Sat, "
                    "Sun, TimeStart, TimeEnd, WebRelay, Tags, Frequency, Owner) values('%s', "
                    "'%s', '%s', %d, %d, %d, %d, %d, %d, %d, '%s', '%s', 0, 0, 0, '%s');\n"),
                c->Name, c->Code, c->DoorNumber, c->Mon, c->Tue, c->Wed, c->Thur, c->Fri, c->Sat,
                c->Sun, c->TimeStart, c->TimeEnd, owner)
                .toUtf8();
    return sql + "COMMIT;\n";
}

struct ChildFigures {
    double seconds = -1; // wall time of the operation
    double cpu = 0;      // processor time of the whole process, user and system
    long peakKib = 0;
};

double CpuSeconds(const rusage& u)
{
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The sqlite3 shell reading the statements from a file, timed from outside.
ChildFigures Shell(const QString& shell, const QString& db, const QString& sqlFile)
{
    const QByteArray shellPath = shell.toLocal8Bit();
    const QByteArray dbPath = db.toLocal8Bit();
    const QByteArray input = sqlFile.toLocal8Bit();
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(input.constData(), O_RDONLY);
        dup2(in, 0);
        execlp(shellPath.constData(), shellPath.constData(), dbPath.constData(), nullptr);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    ChildFigures f;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    f.cpu = CpuSeconds(usage);
    f.peakKib = usage.ru_maxrss;
    return f;
}

// The child: one operation on the program directory, its own time and peak
// memory on stdout.
int RunChild(const char* what, const char* dir, const char* file, int device)
{
    SetMessageBoxHandler([](const QString&, const QString&, int) { return 1; });
    SetProgramDir(QString::fromUtf8(dir));
    CppSQLite3DB::GetInstance().Open(QString::fromUtf8(dir) + QStringLiteral("/DB/Kestrovane.db"));
    double s = 0;
    if (std::strcmp(what, "import") == 0) {
        const QString path = QString::fromUtf8(file);
        s = Seconds(
            [&] { std::thread([&] { CCardService::Import(path, OwnerKey(device)); }).join(); });
    } else {
        SyncJob job;
        PrepareUpdateFromDevice(device, QString::fromLatin1(kDeviceIp),
                                QStringLiteral("0C1100000002"), job);
        std::atomic<int> status{0};
        job.Status = &status;
        s = Seconds([&] { std::thread(UpdateFromDeviceThread, &job).join(); });
    }
    // The child's own peak (its ru_maxrss would also count the forked copy of
    // the parent, which holds the whole test list).
    std::printf("%.6f %ld\n", s, PeakResidentKb());
    return 0;
}

ChildFigures Child(const char* what, const QString& dir, const QByteArray& file, int device)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    const QByteArray dirUtf8 = dir.toUtf8();
    const QByteArray deviceText = QByteArray::number(device);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        execl("/proc/self/exe", "bench-cards", "--child", what, dirUtf8.constData(),
              file.constData(), deviceText.constData(), nullptr);
        _exit(127);
    }
    close(out[1]);
    char buffer[64] = {};
    const ssize_t n = read(out[0], buffer, sizeof buffer - 1);
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    ChildFigures f;
    if (n > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        const QList<QByteArray> figures = QByteArray(buffer).trimmed().split(' ');
        f.seconds = figures.value(0).toDouble();
        f.peakKib = figures.value(1).toLong();
    }
    f.cpu = CpuSeconds(usage);
    return f;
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
    CppSQLite3DB::GetInstance().Open(dbPath);

    CardRecord* list = MakeCards(cards);
    const QByteArray file = dir.filePath(QStringLiteral("cards.xml")).toUtf8();
    WriteRfxmlFile(list, file.constData());
    // The shell stores the same rows twice: into a database made by the
    // program, with the same tables, indexes and page-block triggers, and into
    // the bare tables of the schema file.
    QTemporaryDir shellDir;
    const QString shellDb = shellDir.filePath(QStringLiteral("shell.db"));
    CppSQLite3DB::GetInstance().Close(); // the last connection's close moves the log into the file
    QFile::copy(dbPath, shellDb);
    const QString bareDb = shellDir.filePath(QStringLiteral("bare.db"));
    CreateDatabaseFromSchema(bareDb, QStringLiteral(KV_SCHEMA));
    const QString shellSql = shellDir.filePath(QStringLiteral("cards.sql"));
    {
        QFile f(shellSql);
        f.open(QIODevice::WriteOnly);
        f.write("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;\n" +
                ShellInserts(list, OwnerKey(1)));
    }
    FreeCardList(list);

    const ChildFigures importEmpty = Child("import", dir.path(), file, 1);
    const ChildFigures importAgain = Child("import", dir.path(), file, 1);

    SimWebServer device;
    if (!device.Start(kDeviceIp)) {
        std::fprintf(stderr, "cannot serve %s:80 (run through scripts/netns-run)\n", kDeviceIp);
        return 1;
    }
    device.SeedFromFile(file.toStdString());
    const ChildFigures updateEmpty = Child("update", dir.path(), file, 2);
    const ChildFigures updateAgain = Child("update", dir.path(), file, 2);
    device.Stop();

    const ChildFigures shellSame = Shell(shell, shellDb, shellSql);
    const ChildFigures shellBare = Shell(shell, bareDb, shellSql);
    CppSQLite3DB::GetInstance().Open(dbPath);
    const int stored1 = CountCards(1);
    const int stored2 = CountCards(2);
    CppSQLite3DB::GetInstance().Close();

    auto line = [&](const char* what, const ChildFigures& f) {
        std::printf("%-36s %7.3f s = %.2f x the shell (%.2f x bare); cpu %.3f s; peak %ld KiB\n",
                    what, f.seconds, f.seconds / shellSame.seconds, f.seconds / shellBare.seconds,
                    f.cpu, f.peakKib);
    };
    std::printf("cards per run                        %d\n", cards);
    std::printf("sqlite3 shell, one transaction       %7.3f s; cpu %.3f s\n", shellSame.seconds,
                shellSame.cpu);
    std::printf("  the same into the bare tables      %7.3f s; cpu %.3f s\n", shellBare.seconds,
                shellBare.cpu);
    line("import into empty device", importEmpty);
    line("import again, every code present", importAgain);
    line("Update From Device, empty device", updateEmpty);
    line("Update From Device again", updateAgain);
    std::printf("cards stored: by import %d, by Update From Device %d\n", stored1, stored2);
    return stored1 == cards && stored2 == cards ? 0 : 1;
}
