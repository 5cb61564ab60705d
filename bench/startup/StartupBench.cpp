// The program's start until its main window is first painted, for timing from
// outside the process:
//   bench-startup --fill DIR [CARDS]   lays out a program directory in DIR with
//                                      1,000 devices and CARDS cards (1,000,000
//                                      unless given) on the first device
//   scripts/netns-run hyperfine -N -w 3 \
//       'build/bench/startup/bench-startup-window' 'build/bench/startup/bench-startup DIR'
// The second form starts as the program does (the same application object,
// control core, database, window) and ends once the window's first paint is done.
#include "app/KestrovaneApp.h"
#include "base/ProgramDir.h"
#include "store/CppSQLite3DB.h"
#include "store/ProgramLayout.h"
#include "store/SqliteStore.h"
#include "ui/KestrovaneDlg.h"

#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>

namespace {

int Fill(const char* dir, int cards)
{
    const QString root = QString::fromLocal8Bit(dir);
    const QString error =
        LayoutProgramDir(root, QStringLiteral(KV_SCHEMA), QStringLiteral(KV_PICTURES));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString dbPath = root + QStringLiteral("/DB/Kestrovane.db");
    sqlite3* db = nullptr;
    if (sqlite3_open(dbPath.toUtf8().constData(), &db) != SQLITE_OK)
        return 1;
    const QByteArray sql =
        QStringLiteral(
            "begin;"
            "insert into Devices(Type, State, Model, MAC, IP, Firmware, LocalName) "
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 1000) "
            "select 0, 0, 'E11', printf('0C11%08X', i), '10.0.' || (i / 250) || '.' || "
            "(i % 250 + 1), '11.30.1.201', 'Door ' || i from n;"
            "insert into RfcardInfo(Name, Code, DoorNumber, Mon, Tue, Wed, Thur, Fri, Sat, Sun, "
            "TimeStart, TimeEnd, WebRelay, Tags, Frequency, Owner) "
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
            "select 'Holder ' || i, printf('%08X', i), '1', 1, 1, 1, 1, 1, 1, 1, '00:00', "
            "'23:59', 1, 0, 1, '1;' from n;"
            "commit;")
            .arg(cards)
            .toUtf8();
    const bool ok = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    // The program's first opening makes the page blocks; done here, not timed.
    CSqliteStore::OpenFile(dbPath);
    CppSQLite3DB::GetInstance().Close();
    return ok ? 0 : 1;
}

// Ends the process once the main window's first paint has been delivered.
class EndAfterFirstPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && qobject_cast<CKestrovaneDlg*>(watched))
            QTimer::singleShot(0, [] { std::_Exit(0); });
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--fill") == 0)
        return Fill(argv[2], argc > 3 ? std::atoi(argv[3]) : 1000000);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench-startup --fill DIR [CARDS] | bench-startup DIR\n");
        return 2;
    }
    SetProgramDir(QString::fromLocal8Bit(argv[1]));
    CKestrovaneApp app(argc, argv);
    EndAfterFirstPaint end;
    app.installEventFilter(&end);
    app.InitInstance();
    return 1; // the window closed without ever being painted
}
