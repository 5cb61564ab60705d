// Page changes and device selection of the main window on a large store.
//   scripts/netns-run build/bench/ui/bench-ui [CARDS]   (the real core opens its sockets)
// The store holds 1,000 devices; the first holds CARDS cards (1,000,000 unless
// given) whose IDs have gaps: every 20th card written belongs to the second
// device. Measures, each beside the old way's reads (a count and an OFFSET
// query for the same page) from the same run:
//   - selecting the first device with a click (count, first page, fields),
//   - first, next, previous, last and go to pages spread over the list.
#include "base/ProgramDir.h"
#include "store/CppSQLite3DB.h"
#include "store/CppSQLite3Exception.h"
#include "store/DbAccess.h"
#include "store/ProgramLayout.h"
#include "store/SqliteStore.h"
#include "ui/ImgButton.h"
#include "ui/KestrovaneDlg.h"
#include "ui/MessageBoxes.h"
#include "ui/MyListCtrl.h"
#include "ui/OffscreenApp.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <sqlite3.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kDevices = 1000;
constexpr int kRuns = 15;

double Ms(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

bool Fill(const QString& dbPath, int cards)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(dbPath.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* device = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into Devices(Type, State, Model, MAC, IP, Firmware, LocalName) "
                       "values(0, 1, 'E11', ?1, ?2, '111.30.1.201', ?3)",
                       -1, &device, nullptr);
    for (int i = 1; i <= kDevices; ++i) {
        const QByteArray mac =
            QStringLiteral("0C11%1").arg(i, 8, 16, QLatin1Char('0')).toUpper().toUtf8();
        const QByteArray ip = QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250 + 1).toUtf8();
        const QByteArray name = QStringLiteral("Door %1").arg(i).toUtf8();
        sqlite3_bind_text(device, 1, mac.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(device, 2, ip.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(device, 3, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(device);
        sqlite3_reset(device);
    }
    sqlite3_finalize(device);
    // One statement: the page blocks' triggers are not there yet, so the
    // program fills the blocks once when it opens the file.
    const QByteArray cardsSql =
        QStringLiteral(
            "insert into RfcardInfo(Name, Code, DoorNumber, Mon, Tue, Wed, Thur, Fri, Sat, Sun, "
            "TimeStart, TimeEnd, WebRelay, Tags, Frequency, Owner) "
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
            "select 'Holder ' || i, printf('%08X', i), '1', 1, 1, 1, 1, 1, 1, 1, '00:00', "
            "'23:59', 1, 0, 1, case when i % 20 = 0 then '2;' else '1;' end from n")
            .arg(qint64(cards) * 20 / 19 + 1)
            .toUtf8();
    sqlite3_exec(db, cardsSql.constData(), nullptr, nullptr, nullptr);
    const bool ok = sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// This thread's processor time, ms: on a shared machine the wall time also
// holds the waits for a core.
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Figures {
    double median;
    double worst;
    double cpuMedian;
};

Figures Measure(const std::function<void()>& prepare, const std::function<void()>& step)
{
    std::vector<double> times;
    std::vector<double> cpu;
    for (int run = 0; run < kRuns; ++run) {
        prepare();
        const double c = ThreadCpuMs();
        const auto t = Clock::now();
        step();
        times.push_back(Ms(t));
        cpu.push_back(ThreadCpuMs() - c);
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    return {times[times.size() / 2], times.back(), cpu[cpu.size() / 2]};
}

// What a page cost before the blocks: the whole owner counted, then an OFFSET query.
void OldWayPage(const QString& owner, int page)
{
    CDbAccess::GetInstance()->CountCards(owner);
    try {
        CppSQLite3Query q = CppSQLite3DB::GetInstance().Query(
            QStringLiteral("select * from RfcardInfo where Owner='%1' order by ID ASC limit 18 "
                           "offset %2")
                .arg(owner)
                .arg((page - 1) * 18));
        for (; !q.AtEnd(); q.MoveNext())
            q.IntField(0);
    } catch (const CppSQLite3Exception&) {
    }
}
} // namespace

int main(int argc, char** argv)
{
    COffscreenApp app(argc, argv);
    CMessageBoxes::Install();
    const int cards = argc > 1 ? std::max(atoi(argv[1]), 100) : 1000000;

    QTemporaryDir dir;
    const QString error =
        LayoutProgramDir(dir.path(), QStringLiteral(KV_SCHEMA), QStringLiteral(KV_PICTURES));
    const QString dbPath = dir.filePath(QStringLiteral("DB/Kestrovane.db"));
    if (!error.isEmpty() || !Fill(dbPath, cards)) {
        std::fprintf(stderr, "cannot prepare the program directory: %s\n", qPrintable(error));
        return 1;
    }
    const auto blocks = Clock::now();
    CSqliteStore::OpenFile(dbPath); // makes the page blocks of an older file, once
    const double blockMs = Ms(blocks);
    CppSQLite3DB::GetInstance().Close();
    SetProgramDir(dir.path());

    const auto start = Clock::now();
    CKestrovaneDlg window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window never showed\n");
        return 1;
    }
    const double startup = Ms(start);
    const QString owner = QStringLiteral("1;");
    const int n = CDbAccess::GetInstance()->CountCards(owner);
    const int pages = (n - 1) / 18 + 1;
    std::printf("devices %d, cards on the first device %d (%d pages)\n", kDevices, n, pages);
    std::printf("page blocks made once from an older file: %.0f ms\n", blockMs);
    std::printf("start-up until the main window is shown (inside the process): %.1f ms\n", startup);

    CMyListCtrl* devices = window.DeviceList();
    auto clickRow = [&](int row) {
        const QRect r = devices->visualRect(devices->model()->index(row, 1));
        QTest::mouseClick(devices->viewport(), Qt::LeftButton, {}, r.center());
        QApplication::processEvents();
    };
    const Figures select = Measure([&] { clickRow(1); }, [&] { clickRow(0); });
    const Figures reads = Measure([] {},
                                  [&] {
                                      window.SetCurrentPage(pages / 2);
                                      window.LoadCardPage();
                                  });
    std::printf("reading a middle page into the list, without painting: median %.2f ms, worst "
                "%.2f ms\n",
                reads.median, reads.worst);
    const Figures selectOld = Measure([] {}, [&] { OldWayPage(owner, 1); });
    std::printf("select the device (count, first page, fields): median %.2f ms, worst %.2f ms "
                "(cpu %.2f ms); old way's count and page alone: median %.2f ms\n",
                select.median, select.worst, select.cpuMedian, selectOld.median);

    using Dlg = CKestrovaneDlg;
    struct Step {
        const char* name;
        int button;
        int from;
        int typed; // the go box's number, 0 for the arrow buttons
        int shown;
    };
    const int mid = pages / 2;
    const Step steps[] = {{"first", Dlg::IDC_FIRST_PAGE, 2, 0, 1},
                          {"next", Dlg::IDC_NEXT_PAGE, 1, 0, 2},
                          {"previous (middle)", Dlg::IDC_PREV_PAGE, mid + 1, 0, mid},
                          {"last", Dlg::IDC_LAST_PAGE, 1, 0, pages},
                          {"go (middle)", Dlg::IDC_GO_PAGE, 1, mid, mid},
                          {"go (last but one)", Dlg::IDC_GO_PAGE, 1, pages - 1, pages - 1},
                          {"go (a tenth in)", Dlg::IDC_GO_PAGE, 1, pages / 10 + 1, pages / 10 + 1}};
    for (const Step& step : steps) {
        const Figures f = Measure(
            [&] {
                window.SetCurrentPage(step.from);
                window.LoadCardPage();
                if (step.typed)
                    window.PageNumberBox()->setText(QString::number(step.typed));
                // The page set up here is drawn now, so the click below pays
                // only for its own page, as a user's click does.
                QApplication::processEvents();
            },
            [&] {
                QTest::mouseClick(window.Button(step.button), Qt::LeftButton);
                QApplication::processEvents();
            });
        const Figures old = Measure([] {}, [&] { OldWayPage(owner, step.shown); });
        const QString want = QStringLiteral("Page:%1/%2").arg(step.shown).arg(pages);
        std::printf("page change, %-18s median %.2f ms, worst %.2f ms (cpu %.2f ms); old way's "
                    "reads alone: median %.2f ms (%s%s)\n",
                    step.name, f.median, f.worst, f.cpuMedian, old.median,
                    qPrintable(window.PageIndicator()->text()),
                    window.PageIndicator()->text() == want ? "" : ", NOT THE PAGE WANTED");
    }
    return 0;
}
