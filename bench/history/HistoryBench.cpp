// The cost of the history of changes, on the database file:
//  - the import of N cards (default 10,000) with its history entry against the
//    same import with the history's triggers dropped from the connection
//    (rounds alternate, each into a fresh program directory; medians);
//  - the look-up of one code's history among M entries (default 1,000,000):
//    median and worst of 200 codes;
//  - the History dialog's opening and its next page at M entries.
// bench-history [CARDS [ENTRIES]]
#include "base/ProgramDir.h"
#include "bench/BenchCards.h"
#include "cardlist/RfKeyXml.h"
#include "store/CppSQLite3DB.h"
#include "store/DbAccess.h"
#include "store/HistoryLog.h"
#include "store/ProgramLayout.h"
#include "store/SqliteStore.h"
#include "ui/HistoryDlg.h"
#include "ui/OffscreenApp.h"
#include "usecase/CardService.h"

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool OpenFresh(QTemporaryDir& dir)
{
    if (!LayoutProgramDir(dir.path(), QStringLiteral(KV_SCHEMA), QStringLiteral(KV_PICTURES))
             .isEmpty())
        return false;
    SetProgramDir(dir.path());
    CSqliteStore::OpenFile(dir.filePath(QStringLiteral("DB/Kestrovane.db")));
    DeviceRecord d;
    d.IP = QStringLiteral("127.0.0.5");
    d.MAC = QStringLiteral("0C1105AABBCC");
    d.LocalName = QStringLiteral("Gate");
    return CDbAccess::GetInstance()->InsertDevice(d) == 0;
}

void DropHistoryTriggers()
{
    CppSQLite3DB& db = CppSQLite3DB::GetInstance();
    for (const char* t : {"RfcardInfoAdded", "RfcardInfoRemoved", "RfcardInfoChanged",
                          "DevicesAdded", "DevicesRemoved", "DevicesChanged"})
        db.Execute(QStringLiteral("drop trigger temp.KvHistory%1").arg(QLatin1String(t)));
}

// `entries` entries (after the store's own few) of one card row each, over 50 devices and as many
// codes, written straight into the tables (the chain is not what is measured here).
void FillHistory(int entries)
{
    CppSQLite3DB& db = CppSQLite3DB::GetInstance();
    db.Execute(QStringLiteral("begin immediate"));
    db.Execute(
        QStringLiteral(
            "insert into HistoryEntries(ID, At, OsUser, Host, Program, Version, Operation, Devices,"
            " Changes, Prev, Hash) with recursive n(i) as (select 1 union all select i+1 from n "
            "where"
            " i < %1) select i + 10, strftime('%Y-%m-%dT%H:%M:%fZ', 1700000000 + i * 60, "
            "'unixepoch'),"
            " 'user' || (i % 7), 'host', 'kestrovane', '1.0', 'Modify', i % 50, 1, '', '' from n")
            .arg(entries));
    db.Execute(QStringLiteral(
        "insert into HistoryRows(EntryID, Seq, Kind, DeviceID, Code, Before, After) select ID, 0,"
        " 'card', ID % 50, printf('%08X', ID), '[1,\"Tenant\",\"00000001\",\"1\",1,1,1,1,1,0,0,"
        "\"07:00\",\"19:00\",1,0,1,\"1;\"]', '[1,\"Tenant\",\"00000001\",\"1\",1,1,1,1,1,0,0,"
        "\"07:00\",\"20:00\",1,0,1,\"1;\"]' from HistoryEntries where ID > 10"));
    db.Execute(QStringLiteral(
        "insert into HistoryDevices(DeviceID, EntryID) select ID % 50, ID from HistoryEntries"
        " where ID > 10"));
    db.Execute(QStringLiteral("commit"));
}

} // namespace

int main(int argc, char** argv)
{
    COffscreenApp app(argc, argv);
    const int cards = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int entries = argc > 2 ? std::atoi(argv[2]) : 1000000;

    QTemporaryDir files;
    const QByteArray list = files.filePath(QStringLiteral("cards.xml")).toUtf8();
    CardRecord* chain = MakeCards(cards);
    WriteRfxmlFile(chain, list.constData());
    while (chain) {
        CardRecord* next = chain->next;
        delete chain;
        chain = next;
    }
    std::vector<double> with, without;
    for (int round = 0; round < 5; ++round)
        for (bool history : {true, false}) {
            QTemporaryDir dir;
            if (!OpenFresh(dir))
                return 1;
            if (!history)
                DropHistoryTriggers();
            const double ms =
                Ms([&] { CCardService::Import(QString::fromUtf8(list), OwnerKey(1)); });
            (history ? with : without).push_back(ms);
            CppSQLite3DB::GetInstance().Close();
        }
    std::printf("import of %d cards: %.1f ms with history, %.1f ms without (x%.2f), medians of "
                "%zu\n",
                cards, Median(with), Median(without), Median(with) / Median(without), with.size());

    QTemporaryDir dir;
    if (!OpenFresh(dir))
        return 1;
    FillHistory(entries);
    std::mt19937 random(7);
    std::vector<double> lookups;
    for (int i = 0; i < 200; ++i) {
        CHistoryLog::Filter filter;
        filter.code = QStringLiteral("%1").arg(1 + random() % entries, 8, 16, QLatin1Char('0'));
        CHistoryLog::Cursor from;
        lookups.push_back(Ms([&] { CHistoryLog::Lines(filter, from, 1000); }));
    }
    std::printf("history --code among %d entries: median %.3f ms, worst %.3f ms (200 codes)\n",
                entries, Median(lookups), *std::max_element(lookups.begin(), lookups.end()));

    std::vector<double> opens, pages;
    for (int i = 0; i < 20; ++i) {
        CHistoryDlg* dialog = nullptr;
        opens.push_back(
            Ms([&] { dialog = new CHistoryDlg(i % 50, QStringLiteral("Gate"), QString()); }));
        pages.push_back(Ms([&] { dialog->OnOlder(); }));
        delete dialog;
    }
    std::printf("History dialog at %d entries: open median %.2f ms (worst %.2f), next page median "
                "%.2f ms (worst %.2f)\n",
                entries, Median(opens), *std::max_element(opens.begin(), opens.end()),
                Median(pages), *std::max_element(pages.begin(), pages.end()));
    return 0;
}
