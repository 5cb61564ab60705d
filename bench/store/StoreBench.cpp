// Statements per second of the store, beside the sqlite3 shell running the
// same statement texts on the same file.
//   bench-store [sqlite3-shell]      (run through scripts/netns-run: it logs)
// Measures, for each way of opening the database:
//   - SaveCard of new codes into a device that already holds 10,000 cards,
//   - SaveCard of codes that device already holds (the update path),
//   - one device report: DeviceMacExists, UpdateDeviceByMac, SetDeviceState.
#include "base/CommControl.h"
#include "base/WFormat.h"
#include "store/CppSQLite3DB.h"
#include "store/DbAccess.h"
#include "store/ProgramLayout.h"
#include "store/SqliteStore.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;

// Rate as count divided by elapsed wall time, with step given each index from 0. For example, 1000
// steps in 0.5 s give 2000/s.
double PerSecond(int count, const std::function<void(int)>& step)
{
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i)
        step(i);
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    return count / s;
}

// The code is n as eight upper-case hex digits: 10000 gives "00002710". Every card has the owner
// OwnerKey(1), so all of them land on one device.
CardRecord Card(int n)
{
    CardRecord c;
    c.Name = QStringLiteral("Holder %1").arg(n);
    c.Code = QStringLiteral("%1").arg(n, 8, 16, QLatin1Char('0')).toUpper();
    c.DoorNumber = QStringLiteral("1");
    c.Mon = c.Tue = c.Wed = c.Thur = c.Fri = c.Sat = c.Sun = 1;
    c.TimeStart = QStringLiteral("00:00");
    c.TimeEnd = QStringLiteral("23:59");
    c.WebRelay = 1;
    c.Owner = OwnerKey(1);
    return c;
}

// Eight upper-case hex digits after "0C11": 0 gives "0C1100000000". The same helper names the
// devices at insert and at report, so the MACs match.
QString Mac(int n)
{
    return QStringLiteral("0C11%1").arg(n, 8, 16, QLatin1Char('0')).toUpper();
}

// The same statement texts the store runs, for the shell.
QByteArray ReportStatements(int count, int devices)
{
    QByteArray sql;
    for (int i = 0; i < count; ++i) {
        const QString mac = Mac(i % devices);
        sql += WFormatV(QStringLiteral("select count(*) from Devices where Mac='%s';\n"), mac)
                   .toUtf8();
        sql += WFormatV(QStringLiteral("update Devices set Type=%d, Model='%s', IP='%s', "
                                       "Firmware='%s' where Mac='%s';\n"),
                        3, "R20", "127.0.0.9", "20.1.2.3", mac)
                   .toUtf8();
        sql += WFormatV(QStringLiteral("update Devices set State=%d where MAC='%s';\n"), 1, mac)
                   .toUtf8();
    }
    return sql;
}

// A select by code and owner, then an insert, for each code from `from` on. main passes 2 * kHeld,
// so these codes (the first is "00004E20") clash with none of the 11,000 that SaveCard wrote.
QByteArray InsertStatements(int from, int count)
{
    QByteArray sql;
    for (int i = from; i < from + count; ++i) {
        const CardRecord c = Card(i);
        sql +=
            WFormatV(QStringLiteral("select * from RfcardInfo where Code='%s' and Owner='%s';\n"),
                     c.Code, c.Owner)
                .toUtf8();
        sql +=
            WFormatV(
                QStringLiteral(
                    "insert into RfcardInfo(Name, Code, DoorNumber, Mon, Tue, Wed, Thur,Fri, Sat, "
                    "Sun, TimeStart, TimeEnd, WebRelay, Tags, Frequency, Owner) values('%s', '%s', "
                    "'%s', 1, 1, 1, 1, 1, 1, 1, '%s', '%s', 1, 0, 0, '%s');\n"),
                c.Name, c.Code, c.DoorNumber, c.TimeStart, c.TimeEnd, c.Owner)
                .toUtf8();
    }
    return sql;
}

double ShellPerSecond(const QString& shell, const QString& db, const QByteArray& pragmas,
                      const QByteArray& sql, int count)
{
    QProcess p;
    p.start(shell, {db});
    p.waitForStarted();
    const auto start = Clock::now();
    p.write(pragmas + sql + ".quit\n");
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    return count / s;
}

} // namespace

int main(int argc, char** argv)
{
    // Without an argument, "sqlite3" is looked up as a program name.
    const QString shell = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("sqlite3");
    CCommControl::GetInstance()->Channel().Open();
    struct Mode {
        const char* name;
        const char* pragmas;
    } modes[] = {
        {"WAL, synchronous=NORMAL (the program's)",
         "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"},
        {"WAL, synchronous=FULL", "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"},
        {"rollback journal, synchronous=FULL (SQLite's default)",
         "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"},
    };
    constexpr int kHeld = 10000, kNew = 1000, kDevices = 1000, kReports = 2000;
    for (const Mode& mode : modes) {
        QTemporaryDir dir;
        LayoutProgramDir(dir.path(), QStringLiteral(KV_SCHEMA));
        const QString dbPath = dir.filePath(QStringLiteral("DB/Kestrovane.db"));
        CppSQLite3DB& db = CppSQLite3DB::GetInstance();
        CSqliteStore::OpenFile(dbPath);
        db.Execute(QString::fromLatin1(mode.pragmas).section(QLatin1Char(';'), 0, 0));
        db.Execute(QString::fromLatin1(mode.pragmas).section(QLatin1Char(';'), 1, 1));
        CDbAccess* store = CDbAccess::GetInstance();

        DeviceRecord d;
        // One record is reused and only its MAC and name change, so every device shares the other
        // fields.
        for (int i = 0; i < kDevices; ++i) {
            d.MAC = Mac(i);
            d.LocalName = QStringLiteral("Device %1").arg(i);
            store->InsertDevice(d);
        }
        // The 10,000 held cards go in under one transaction so that the fill stays fast. The timed
        // SaveCard calls below run with no transaction opened here.
        db.Execute(QStringLiteral("begin"));
        for (int i = 0; i < kHeld; ++i) {
            CardRecord c = Card(i);
            store->SaveCard(&c);
        }
        db.Execute(QStringLiteral("commit"));

        // New codes 10000 to 10999, none of them held yet.
        const double inserts = PerSecond(kNew, [&](int i) {
            CardRecord c = Card(kHeld + i);
            store->SaveCard(&c);
        });
        const double updates = PerSecond(kNew, [&](int i) {
            // i * 7 for i < 1000 reaches at most 6993, below kHeld, so every save hits a held
            // code.
            CardRecord c = Card(i * 7);
            c.Name = QStringLiteral("Changed");
            store->SaveCard(&c);
        });
        DeviceRecord report;
        report.Type = 3;
        report.Model = QStringLiteral("R20");
        report.IP = QStringLiteral("127.0.0.9");
        report.Firmware = QStringLiteral("20.1.2.3");
        const double reports = PerSecond(kReports, [&](int i) {
            report.MAC = Mac(i % kDevices);
            // All 1000 MACs were inserted above, so the existence check is true every time and
            // each step does all three calls.
            if (store->DeviceMacExists(report.MAC)) {
                store->UpdateDeviceByMac(report);
                store->SetDeviceState(report.MAC, 1);
            }
        });
        // Closed before the shell opens the same file.
        db.Close();

        const double shellInserts =
            ShellPerSecond(shell, dbPath, mode.pragmas, InsertStatements(2 * kHeld, kNew), kNew);
        const double shellReports = ShellPerSecond(shell, dbPath, mode.pragmas,
                                                   ReportStatements(kReports, kDevices), kReports);
        std::printf("%s\n", mode.name);
        std::printf("  SaveCard, new code, device holding %d cards: %9.0f /s   (sqlite3 shell, "
                    "same statements: %9.0f /s)\n",
                    kHeld, inserts, shellInserts);
        std::printf("  SaveCard, existing code:                     %9.0f /s\n", updates);
        // 1e6 / rate gives microseconds per report: 5000/s is 200 us each.
        std::printf("  device report (exists, update, set state):   %9.0f /s = %6.1f us each   "
                    "(shell: %9.0f /s)\n",
                    reports, 1e6 / reports, shellReports);
    }
    return 0;
}
