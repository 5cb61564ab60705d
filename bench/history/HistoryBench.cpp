// The cost of the history of changes:
//  - the import of N cards (default 10,000) with its history entry against the
//    same import with the history's triggers dropped, on the database file
//    (the connection's and the notes of other clients') and on a throwaway
//    PostgreSQL server (the tables' history triggers; skipped without the
//    server's binaries); rounds alternate, each into a fresh store; medians;
//  - history verify (the chain and the tables against it) at M entries of
//    one card each, M cards and 50 devices, on the database file and, copied
//    there, on a throwaway PostgreSQL server;
//  - the look-up of one code's history among M entries (default 1,000,000):
//    median and worst of 200 codes;
//  - the History dialog's opening and its next page at M entries.
// bench-history [CARDS [ENTRIES]]   (inside scripts/netns-run for the server; CARDS 0
// leaves the imports out)
#include "base/ProgramDir.h"
#include "bench/BenchCards.h"
#include "cardlist/RfKeyXml.h"
#include "store/CppSQLite3DB.h"
#include "store/DbAccess.h"
#include "store/HistoryLog.h"
#include "store/ProgramLayout.h"
#include "store/SqliteStore.h"
#include "store/StoreBackend.h"
#include "store/StoreCopy.h"
#include "support/PgTestServer.h"
#include "ui/HistoryDlg.h"
#include "ui/OffscreenApp.h"
#include "usecase/CardService.h"

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <set>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Runs the work once and returns its wall time in milliseconds as a fraction, read from the
// monotonic clock so that clock changes do not skew it.
double Ms(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes its own copy, so the caller's order is kept; with an even count it takes the upper middle,
// e.g. {3,1,4,2} sorts to {1,2,3,4} and index 2 gives 3; the vector must not be empty.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Gives a fresh file store in the temporary directory with one device; false at the first step
// that fails, where a non-empty text from the layout counts as failure.
bool OpenFresh(QTemporaryDir& dir)
{
    if (!LayoutProgramDir(dir.path(), QStringLiteral(KV_SCHEMA), QStringLiteral(KV_PICTURES))
             .isEmpty())
        return false;
    // The database file lies inside the laid-out directory, so the layout comes before the open.
    SetProgramDir(dir.path());
    CSqliteStore::OpenFile(dir.filePath(QStringLiteral("DB/Kestrovane.db")));
    DeviceRecord d;
    d.IP = QStringLiteral("127.0.0.5");
    d.MAC = QStringLiteral("0C1105AABBCC");
    d.LocalName = QStringLiteral("Gate");
    // InsertDevice returning 0 counts as success; any other value makes the store unfit for a
    // round.
    return CDbAccess::GetInstance()->InsertDevice(d) == 0;
}

// Drops the history triggers on the card and device tables, both the connection's temp KvHistory
// ones and the file's HistoryNote ones, on the connection that is open now; the results of Execute
// are not checked.
void DropHistoryTriggers()
{
    CppSQLite3DB& db = CppSQLite3DB::GetInstance();
    for (const char* t : {"RfcardInfoAdded", "RfcardInfoRemoved", "RfcardInfoChanged",
                          "DevicesAdded", "DevicesRemoved", "DevicesChanged"}) {
        db.Execute(QStringLiteral("drop trigger temp.KvHistory%1").arg(QLatin1String(t)));
        db.Execute(QStringLiteral("drop trigger HistoryNote%1").arg(QLatin1String(t)));
    }
}

// The import's medians with and without the history on a server of this
// process's own: fresh databases, rounds alternating. False when it failed.
bool ServerImport(const QByteArray& list, int cards)
{
    // Five rounds, each timing with history and then without, so drift over the run falls on both
    // alike; each side ends with five samples and Median takes the third.
    std::vector<double> with, without;
    for (int round = 0; round < 5; ++round)
        for (bool history : {true, false}) {
            // A new database per pass, so no earlier import's cards are already there when the
            // next import runs.
            const QString error = OpenStoreAt(PgTestServer::Get().FreshDatabase());
            if (!error.isEmpty()) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return false;
            }
            DeviceRecord d;
            d.IP = QStringLiteral("127.0.0.5");
            d.MAC = QStringLiteral("0C1105AABBCC");
            d.LocalName = QStringLiteral("Gate");
            // The same device as the file store gets, so both kinds of store start from the same
            // data.
            if (CDbAccess::GetInstance()->InsertDevice(d) != 0)
                return false;
            // On the server only the three RfcardInfo history triggers are dropped, after the
            // device is in; the device table keeps its triggers.
            if (!history)
                for (const char* t : {"Added", "Removed", "Changed"})
                    Store().Execute(QStringLiteral("drop trigger RfcardInfoHistory%1 on RfcardInfo")
                                        .arg(QLatin1String(t)));
            const double ms =
                Ms([&] { CCardService::Import(QString::fromUtf8(list), OwnerKey(1)); });
            (history ? with : without).push_back(ms);
            // Closed before the next pass opens another fresh database.
            CloseStore();
        }
    // The factor is with over without, e.g. 1200 ms against 1000 ms prints x1.20.
    std::printf("server: import of %d cards: %.1f ms with history, %.1f ms without (x%.2f), "
                "medians of %zu\n",
                cards, Median(with), Median(without), Median(with) / Median(without), with.size());
    return true;
}

// A store of `cards` cards over 50 devices whose history is whole: one entry
// of the devices, then one entry per card, hashed as the program hashes them.
void FillChainAndCards(int cards)
{
    CppSQLite3DB& db = CppSQLite3DB::GetInstance();
    // One immediate transaction takes the write lock at once and holds every insert below until
    // the commit at the end.
    db.Execute(QStringLiteral("begin immediate"));
    // The recursive series runs i from 2 to 50, i.e. 49 devices beside the one from OpenFresh; the
    // MAC ends in i as two hex digits, e.g. i = 10 gives 0C110500000A.
    db.Execute(QStringLiteral(
        "insert into Devices(Type, State, Model, IP, MAC, LocalName, Firmware) with recursive "
        "n(i) as (select 2 union all select i + 1 from n where i < 50) select 3, 0, 'R20', "
        "'127.0.1.' || i, printf('0C11050000%02X', i), 'Door ' || i, '20.0.1.5' from n"));
    // Card i gets code i as eight hex digits and owner (i % 50 + 1) with a trailing ';', e.g. i =
    // 49 gives "50;" and i = 50 gives "1;".
    db.Execute(
        QStringLiteral(
            "insert into RfcardInfo(Name, Code, DoorNumber, Mon, Tue, Wed, Thur, Fri, Sat, Sun, "
            "TimeStart, TimeEnd, WebRelay, Tags, Frequency, Owner) with recursive n(i) as (select "
            "1 "
            "union all select i + 1 from n where i < %1) select 'Tenant ' || i, printf('%08X', i), "
            "'13', 1, 1, 1, 1, 1, 0, 0, '07:00', '19:00', 1, 0, 1, (i % 50 + 1) || ';' from n")
            .arg(cards));
    // What the program's own triggers collected is not the program's change.
    db.Execute(QStringLiteral("delete from temp.KvHistoryPending"));
    // Emptying every history table lets the chain written below start from nothing.
    db.Execute(QStringLiteral("delete from HistoryNotes"));
    db.Execute(QStringLiteral("delete from HistoryDevices"));
    db.Execute(QStringLiteral("delete from HistoryRows"));
    db.Execute(QStringLiteral("delete from HistoryEntries"));

    // The first entry's Prev is 64 zeros; each later entry's Prev is the hash before it.
    QString prev(64, QLatin1Char('0'));
    long long entry = 0;
    QStringList entryValues, rowValues, markValues;
    // Writes the batched entries, rows and device marks as three multi-row inserts and clears
    // them; the empty check keeps it from sending an insert with no values.
    const auto flush = [&] {
        if (entryValues.isEmpty())
            return;
        db.Execute(QStringLiteral("insert into HistoryEntries(ID, At, OsUser, Host, Program, "
                                  "Version, Operation, Devices, Changes, Prev, Hash) values ") +
                   entryValues.join(QLatin1Char(',')));
        db.Execute(QStringLiteral("insert into HistoryRows(EntryID, Seq, Kind, DeviceID, Code, "
                                  "Before, After) values ") +
                   rowValues.join(QLatin1Char(',')));
        db.Execute(QStringLiteral("insert into HistoryDevices(DeviceID, EntryID) values ") +
                   markValues.join(QLatin1Char(',')));
        entryValues.clear();
        rowValues.clear();
        markValues.clear();
    };
    // Doubles inner single quotes, e.g. O'Neil becomes 'O''Neil'.
    const auto quoted = [](const QString& t) {
        return QLatin1Char('\'') + QString(t).replace(QLatin1Char('\''), QStringLiteral("''")) +
               QLatin1Char('\'');
    };
    // Appends one entry: numbers it, hashes its fields and rows onto the previous hash, and queues
    // its entry row, change rows and device marks.
    const auto add = [&](const QString& kind, const std::vector<std::pair<int, QString>>& rows,
                         const QString& code) {
        ++entry;
        const QStringList fields{
            QString::number(entry),           QStringLiteral("2024-05-01T00:00:00.000Z"),
            QStringLiteral("bench"),          QStringLiteral("host"),
            QStringLiteral("kestrovane-cli"), QStringLiteral("1.0"),
            QStringLiteral("cards add")};
        std::vector<CHistoryLog::StoredRow> stored;
        // The set keeps each device once and in ascending order, e.g. rows on devices 3, 1, 3 give
        // the list "1,3".
        std::set<int> devices;
        for (const auto& [device, json] : rows) {
            stored.push_back({kind, QString::number(device), code, std::nullopt, json});
            devices.insert(device);
        }
        // Hashed by the program's own EntryHash, so that Verify finds the chain whole.
        const QString hash = CHistoryLog::EntryHash(fields, stored, prev);
        QStringList marks;
        for (int d : devices) {
            marks << QString::number(d);
            markValues << QStringLiteral("(%1, %2)").arg(d).arg(entry);
        }
        QStringList quotedFields;
        // The ID is skipped here because it goes into the values unquoted, as a number.
        for (const QString& f : fields.mid(1))
            quotedFields << quoted(f);
        // The Devices column gets the comma-joined device list and Changes gets the row count.
        entryValues << QStringLiteral("(%1, %2, %3, %4, %5, %6)")
                           .arg(QString::number(entry), quotedFields.join(QLatin1Char(',')),
                                quoted(marks.join(QLatin1Char(','))), QString::number(rows.size()),
                                quoted(prev), quoted(hash));
        // Seq numbers the rows within one entry from 0; Before is NULL in each of them.
        int seq = 0;
        for (const auto& [device, json] : rows)
            rowValues << QStringLiteral("(%1, %2, %3, %4, %5, NULL, %6)")
                             .arg(entry)
                             .arg(seq++)
                             .arg(quoted(kind))
                             .arg(device)
                             .arg(quoted(code), quoted(json));
        prev = hash;
        // Batches of 500 entries keep each statement's length bounded.
        if (entryValues.size() >= 500)
            flush();
    };
    {
        // The first entry holds every device, in ID order, with an empty code.
        std::vector<std::pair<int, QString>> devices;
        for (CppSQLite3Query q = db.Query(QStringLiteral(
                 "select ID, json_array(ID, Type, Model, IP, MAC, LocalName, Firmware) from "
                 "Devices order by ID"));
             !q.AtEnd(); q.MoveNext())
            devices.emplace_back(q.IntField(0), QString::fromUtf16(q.TextField(1)));
        add(QStringLiteral("device"), devices, QString());
    }
    // Then one entry per card in ID order; the owner with its trailing ';' cut off is the row's
    // device, e.g. "12;" gives 12.
    for (CppSQLite3Query q = db.Query(QStringLiteral(
             "select json_array(ID, Name, Code, DoorNumber, Mon, Tue, Wed, Thur, Fri, Sat, Sun, "
             "TimeStart, TimeEnd, WebRelay, Tags, Frequency, Owner), Code, "
             "cast(substr(Owner, 1, length(Owner) - 1) as integer) from RfcardInfo order by ID"));
         !q.AtEnd(); q.MoveNext())
        add(QStringLiteral("card"), {{q.IntField(2), QString::fromUtf16(q.TextField(0))}},
            QString::fromUtf16(q.TextField(1)));
    // Writes the last batch of fewer than 500 entries.
    flush();
    db.Execute(QStringLiteral("commit"));
}

// The file's chain and cards (open) copied onto a server of this process's
// own, and verified there. False when it failed.
bool ServerVerify(int cards)
{
    const QString url = PgTestServer::Get().FreshDatabase();
    StoreCopyReport report;
    // Times the copy of the open file store into the new database; a copy error is printed and the
    // report decides what follows.
    const double copyMs = Ms([&] {
        const QString error = CopyStore(url, true, false, report);
        if (!error.isEmpty())
            std::fprintf(stderr, "store copy: %s\n", qPrintable(error));
    });
    // Cards that differ after the copy stop the measurement.
    if (!report.cards.Same())
        return false;
    // The file connection is closed before the server store is opened for the verify.
    CppSQLite3DB::GetInstance().Close();
    const QString error = OpenStoreAt(url);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    CHistoryLog::Check check;
    const double ms = Ms([&] { check = CHistoryLog::Verify(); });
    std::printf("server: history verify at %lld entries and %d cards: %.0f ms (%s, %lld rows "
                "differing; copied there in %.0f ms)\n",
                check.entries, cards, ms, check.whole ? "whole" : "NOT whole", check.differing,
                copyMs);
    CloseStore();
    // The result is whether the chain on the server is whole.
    return check.whole;
}

// `entries` entries (after the store's own few) of one card row each, over 50 devices and as many
// codes, written straight into the tables (the chain is not what is measured here).
void FillHistory(int entries)
{
    CppSQLite3DB& db = CppSQLite3DB::GetInstance();
    db.Execute(QStringLiteral("begin immediate"));
    // Entry IDs begin at 11, leaving 1 to 10 to the store's own entries; times are one minute
    // apart, OsUser cycles over seven values, and Prev and Hash stay empty.
    db.Execute(
        QStringLiteral(
            "insert into HistoryEntries(ID, At, OsUser, Host, Program, Version, Operation, Devices,"
            " Changes, Prev, Hash) with recursive n(i) as (select 1 union all select i+1 from n "
            "where"
            " i < %1) select i + 10, strftime('%Y-%m-%dT%H:%M:%fZ', 1700000000 + i * 60, "
            "'unixepoch'),"
            " 'user' || (i % 7), 'host', 'kestrovane', '1.0', 'Modify', i % 50, 1, '', '' from n")
            .arg(entries));
    // One row per written entry: device ID % 50, code the ID as eight hex digits, e.g. ID 11 gives
    // device 11 and code 0000000B; Before and After differ only in TimeEnd.
    db.Execute(QStringLiteral(
        "insert into HistoryRows(EntryID, Seq, Kind, DeviceID, Code, Before, After) select ID, 0,"
        " 'card', ID % 50, printf('%08X', ID), '[1,\"Tenant\",\"00000001\",\"1\",1,1,1,1,1,0,0,"
        "\"07:00\",\"19:00\",1,0,1,\"1;\"]', '[1,\"Tenant\",\"00000001\",\"1\",1,1,1,1,1,0,0,"
        "\"07:00\",\"20:00\",1,0,1,\"1;\"]' from HistoryEntries where ID > 10"));
    // Each written entry is marked for the same device as its row.
    db.Execute(QStringLiteral(
        "insert into HistoryDevices(DeviceID, EntryID) select ID % 50, ID from HistoryEntries"
        " where ID > 10"));
    db.Execute(QStringLiteral("commit"));
}

} // namespace

int main(int argc, char** argv)
{
    COffscreenApp app(argc, argv);
    // atoi gives 0 for text that is not a number; 0 cards leaves the imports out.
    const int cards = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int entries = argc > 2 ? std::atoi(argv[2]) : 1000000;

    QTemporaryDir files;
    const QByteArray list = files.filePath(QStringLiteral("cards.xml")).toUtf8();
    // The cards come back as a linked list; once written to XML it is freed node by node.
    CardRecord* chain = MakeCards(cards);
    WriteRfxmlFile(chain, list.constData());
    while (chain) {
        CardRecord* next = chain->next;
        delete chain;
        chain = next;
    }
    std::vector<double> with, without;
    // With cards 0 no rounds run.
    for (int round = 0; round < (cards > 0 ? 5 : 0); ++round)
        for (bool history : {true, false}) {
            QTemporaryDir dir;
            // Each round has its own directory, removed when the round's scope ends.
            if (!OpenFresh(dir))
                return 1;
            if (!history)
                DropHistoryTriggers();
            const double ms =
                Ms([&] { CCardService::Import(QString::fromUtf8(list), OwnerKey(1)); });
            (history ? with : without).push_back(ms);
            // Closed before the directory is removed at the end of the scope.
            CppSQLite3DB::GetInstance().Close();
        }
    if (cards > 0)
        std::printf("file: import of %d cards: %.1f ms with history, %.1f ms without (x%.2f), "
                    "medians of %zu\n",
                    cards, Median(with), Median(without), Median(with) / Median(without),
                    with.size());
    // Server imports run only with cards and with PostgreSQL binaries found.
    if (cards == 0)
        ; // the imports left out
    else if (PgTestServer::BinDir().isEmpty())
        std::printf("server: skipped, no PostgreSQL server binaries\n");
    else if (!ServerImport(list, cards))
        return 1;

    {
        QTemporaryDir store;
        if (!OpenFresh(store))
            return 1;
        // Without the triggers the bulk inserts of the fill do not run them; the fill itself
        // empties what the store already collected.
        DropHistoryTriggers();
        // The entry count serves as the card count here, so the chain has one entry more than
        // that, the devices' entry.
        FillChainAndCards(entries);
        CHistoryLog::Check check;
        const double ms = Ms([&] { check = CHistoryLog::Verify(); });
        std::printf("history verify at %lld entries and %d cards: %.0f ms (%s, %lld rows "
                    "differing)\n",
                    check.entries, entries, ms, check.whole ? "whole" : "NOT whole",
                    check.differing);
        // A chain that is not whole ends the run with 1.
        if (!check.whole)
            return 1;
        // The server verify runs only with PostgreSQL binaries found.
        if (!PgTestServer::BinDir().isEmpty() && !ServerVerify(entries))
            return 1;
        CppSQLite3DB::GetInstance().Close();
    }

    // A third fresh store, its triggers kept, for the look-up and the dialog.
    QTemporaryDir dir;
    if (!OpenFresh(dir))
        return 1;
    FillHistory(entries);
    // Seed 7 makes each run look up the same 200 codes.
    std::mt19937 random(7);
    std::vector<double> lookups;
    for (int i = 0; i < 200; ++i) {
        CHistoryLog::Filter filter;
        // A number from 1 to entries, written as eight zero-padded hex digits.
        filter.code = QStringLiteral("%1").arg(1 + random() % entries, 8, 16, QLatin1Char('0'));
        // A default cursor with a limit of 1000 lines per look-up.
        CHistoryLog::Cursor from;
        lookups.push_back(Ms([&] { CHistoryLog::Lines(filter, from, 1000); }));
    }
    std::printf("history --code among %d entries: median %.3f ms, worst %.3f ms (200 codes)\n",
                entries, Median(lookups), *std::max_element(lookups.begin(), lookups.end()));

    std::vector<double> opens, pages;
    // Twenty dialogs, for devices 0 to 19, each timed at opening and at its next page.
    for (int i = 0; i < 20; ++i) {
        CHistoryDlg* dialog = nullptr;
        opens.push_back(
            Ms([&] { dialog = new CHistoryDlg(i % 50, QStringLiteral("Gate"), QString()); }));
        pages.push_back(Ms([&] { dialog->OnOlder(); }));
        // Each dialog is deleted before the next one opens.
        delete dialog;
    }
    std::printf("History dialog at %d entries: open median %.2f ms (worst %.2f), next page median "
                "%.2f ms (worst %.2f)\n",
                entries, Median(opens), *std::max_element(opens.begin(), opens.end()),
                Median(pages), *std::max_element(pages.begin(), pages.end()));
    // Reaching here means each step that checks its result passed.
    return 0;
}
