// The store on a PostgreSQL server over its local socket, each figure beside
// its yardstick from the same run:
//  - the import of N cards (default 10,000) by kestrovane-cli, a whole process,
//    beside psql's \copy of the same rows into the same table, a whole process
//    (rounds interleaved; medians, and the ratio of the medians), and beside
//    psql's \copy with the table's triggers off (the rows without any history);
//  - the card list's pages at M cards (default 1,000,000) on one device, read
//    as the window reads them: the count, then pages of 18 at random offsets
//    (median and worst);
//  - the change notice: a card saved by another process (the window's own
//    save, CCardService::Modify) until this process's change poll sees it,
//    polled at once and polled every 250 ms as the window's timer does
//    (median and worst of 40 saves);
//  - unless --no-fleet: bench-fleet --store on this server (pull and push of
//    every device of 200 slow ones beside its floor).
//   scripts/netns-run build/bench/pgstore/bench-pgstore [--url URL] [--cards N]
//       [--page-cards M] [--rounds R] [--no-fleet] [--small]
// Without --url the benchmark starts a throwaway server of its own, as the
// tests do. psql must be on the PATH (Debian's postgresql-client).
#include "base/ProgramDir.h"
#include "bench/BenchCards.h"
#include "cardlist/RfKeyXml.h"
#include "cardlist/RfcardFields.h"
#include "store/DbAccess.h"
#include "store/ProgramLayout.h"
#include "store/StoreBackend.h"
#include "support/PgTestServer.h"
#include "usecase/CardService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    QString url;
    int cards = 10000;
    int pageCards = 1000000;
    int rounds = 7;
    bool fleet = true;
};

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Worst(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

double Ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Runs a whole process; its wall time in ms, or -1 when it failed.
double Timed(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto start = Clock::now();
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     p.readAllStandardOutput().constData());
        return -1;
    }
    return Ms(start, Clock::now());
}

const char kColumns[] = "Name, Code, DoorNumber, Mon, Tue, Wed, Thur, Fri, Sat, Sun, TimeStart, "
                        "TimeEnd, WebRelay, Tags, Frequency, Owner";

// The cards as psql's \copy reads them (CSV), with the owner's key.
bool WriteCsv(const CardRecord* cards, const QString& owner, const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray out;
    for (const CardRecord* c = cards; c; c = c->next) {
        out += QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9,%10,")
                   .arg(c->Name, c->Code, c->DoorNumber)
                   .arg(c->Mon)
                   .arg(c->Tue)
                   .arg(c->Wed)
                   .arg(c->Thur)
                   .arg(c->Fri)
                   .arg(c->Sat)
                   .arg(c->Sun)
                   .toUtf8();
        out += QStringLiteral("%1,%2,%3,%4,%5,%6\n")
                   .arg(c->TimeStart, c->TimeEnd)
                   .arg(c->WebRelay)
                   .arg(c->Tags)
                   .arg(c->Frequency)
                   .arg(owner)
                   .toUtf8();
        if (out.size() > (1 << 20)) {
            f.write(out);
            out.clear();
        }
    }
    f.write(out);
    return f.error() == QFileDevice::NoError;
}

// With `bare`, the session turns the table's triggers off first (as its
// superuser may): the rows alone, no history of another session's change.
QStringList Copy(const QString& url, const QString& csv, bool bare = false)
{
    QStringList args{url, QStringLiteral("-q"), QStringLiteral("-v"),
                     QStringLiteral("ON_ERROR_STOP=1")};
    if (bare)
        args << QStringLiteral("-c") << QStringLiteral("set session_replication_role = replica");
    return args << QStringLiteral("-c")
                << QStringLiteral("\\copy RfcardInfo(%1) from '%2' with (format csv)")
                       .arg(QLatin1String(kColumns), csv);
}

bool Import(const Options& o, const QString& dir, const QString& psql)
{
    CardRecord* cards = MakeCards(o.cards);
    const QString xml = dir + QStringLiteral("/cards.xml");
    const QString csv = dir + QStringLiteral("/cards.csv");
    // The same rows for both: the device the command line adds first is ID 1.
    if (WriteRfxmlFile(cards, xml.toUtf8().constData()) != 0 ||
        !WriteCsv(cards, OwnerKey(1), csv)) {
        FreeCardList(cards);
        return false;
    }
    FreeCardList(cards);
    const QStringList cli{QStringLiteral("--dir"), dir, QStringLiteral("--store"), o.url};
    if (Timed(QStringLiteral(KV_CLI),
              cli + QStringList{"devices", "add", "Bench", "127.0.0.9", "0C1105000099"}) < 0)
        return false;
    std::vector<double> program, yardstick, bare;
    const auto empty = [] { Store().Execute(QStringLiteral("delete from RfcardInfo")); };
    for (int r = 0; r < o.rounds; ++r) {
        empty();
        const double a =
            Timed(QStringLiteral(KV_CLI), cli + QStringList{"cards", "import", "Bench", xml});
        const int stored = CDbAccess::GetInstance()->CountCards(OwnerKey(1));
        empty();
        const double b = Timed(psql, Copy(o.url, csv));
        const int copied = CDbAccess::GetInstance()->CountCards(OwnerKey(1));
        if (a < 0 || b < 0 || stored != o.cards || copied != o.cards) {
            std::fprintf(stderr, "import round %d: %d cards imported, %d copied\n", r, stored,
                         copied);
            return false;
        }
        program.push_back(a);
        yardstick.push_back(b);
        empty();
        const double c = Timed(psql, Copy(o.url, csv, true));
        if (c < 0 || CDbAccess::GetInstance()->CountCards(OwnerKey(1)) != o.cards) {
            std::fprintf(stderr, "import round %d: the bare copy failed\n", r);
            return false;
        }
        bare.push_back(c);
    }
    empty();
    std::printf("import of %d cards (whole processes, medians of %d): kestrovane-cli cards import "
                "%.0f ms (worst %.0f), psql \\copy %.0f ms (worst %.0f): x%.2f\n",
                o.cards, o.rounds, Median(program), Worst(program), Median(yardstick),
                Worst(yardstick), Median(program) / Median(yardstick));
    std::printf("  psql \\copy with the table's triggers off (no history): %.0f ms (worst %.0f): "
                "the import x%.2f\n",
                Median(bare), Worst(bare), Median(program) / Median(bare));
    return true;
}

bool Pages(const Options& o, const QString& dir, const QString& psql)
{
    CardRecord* cards = MakeCards(o.pageCards);
    const QString csv = dir + QStringLiteral("/page-cards.csv");
    const bool written = WriteCsv(cards, OwnerKey(2), csv);
    FreeCardList(cards);
    const auto fillStart = Clock::now();
    if (!written || Timed(psql, Copy(o.url, csv)) < 0)
        return false;
    QFile::remove(csv);
    // As a server settles after a big load: its statistics and visibility map
    // brought up to date (what autovacuum does a moment later).
    Store().Execute(QStringLiteral("vacuum analyze RfcardInfo"));
    Store().Execute(QStringLiteral("vacuum analyze RfcardBlocks"));
    std::printf("filled %d cards on one device in %.1f s\n", o.pageCards,
                Ms(fillStart, Clock::now()) / 1000);
    CDbAccess* db = CDbAccess::GetInstance();
    std::vector<double> counts, pages;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> offset(0, std::max(o.pageCards - 18, 0));
    for (int i = -20; i < 400; ++i) { // the first 20 only warm the connection up
        if (i == 0) {
            counts.clear();
            pages.clear();
        }
        auto start = Clock::now();
        const int n = db->CountOwnerCards(OwnerKey(2));
        counts.push_back(Ms(start, Clock::now()));
        const int at = i <= 0 ? std::max(o.pageCards - 18, 0) : offset(random);
        start = Clock::now();
        CardRecord* page = db->ListCardsPage(OwnerKey(2), at, 18);
        pages.push_back(Ms(start, Clock::now()));
        const int got = CountCardList(page);
        FreeCardList(page);
        if (n != o.pageCards || got != std::min(18, o.pageCards - at)) {
            std::fprintf(stderr, "page at %d: count %d, %d cards\n", at, n, got);
            return false;
        }
    }
    std::printf("card pages at %d cards: count median %.2f ms (worst %.2f), page of 18 median "
                "%.2f ms (worst %.2f), 400 random offsets\n",
                o.pageCards, Median(counts), Worst(counts), Median(pages), Worst(pages));
    Store().Execute(QStringLiteral("delete from RfcardInfo where Owner='2;'"));
    return true;
}

// The other workstation: saves the card on each line it reads and says when
// the save returned (steady clock, ns).
int Saver(const QString& url)
{
    if (!OpenStoreAt(url).isEmpty())
        return 1;
    char line[64];
    int n = 0;
    while (std::fgets(line, sizeof line, stdin)) {
        CardRecord card;
        if (CDbAccess::GetInstance()->FindCardByCode(OwnerKey(1), QStringLiteral("NOTICE"),
                                                     &card) != 0)
            return 1;
        RfcardFields fields = FieldsOfCard(card);
        fields.name = QStringLiteral("Save %1").arg(++n);
        const bool ok = CCardService::Modify(fields, OwnerKey(1), card).Ok();
        const long long at =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
                .count();
        std::printf("%s %lld\n", ok ? "saved" : "failed", at);
        std::fflush(stdout);
    }
    return 0;
}

bool Notice(const Options& o, const QString& self)
{
    CardRecord card;
    card.Code = QStringLiteral("NOTICE");
    card.Owner = OwnerKey(1);
    if (CDbAccess::GetInstance()->SaveCard(&card) != 0)
        return false;
    QProcess saver;
    saver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    saver.start(self, {QStringLiteral("--saver"), o.url});
    if (!saver.waitForStarted())
        return false;
    CDbAccess::GetInstance()->TakeChanges(); // starts watching
    std::mt19937 random(3);
    std::uniform_int_distribution<int> phase(0, 249);
    for (const int period : {1, 250}) {
        // The poll runs on its own beat, as the window's timer does, and the
        // saves fall anywhere between two polls.
        std::vector<double> seen;
        const auto beat = std::chrono::milliseconds(period);
        Clock::time_point nextPoll = Clock::now() + beat;
        for (int i = 0; i < 40; ++i) {
            QThread::msleep(unsigned(period == 1 ? 20 : phase(random)));
            while (nextPoll <= Clock::now())
                nextPoll += beat;
            CDbAccess::GetInstance()->TakeChanges();
            saver.write("save\n");
            if (!saver.waitForReadyRead(10000))
                return false;
            const QList<QByteArray> words = saver.readLine().trimmed().split(' ');
            if (words.size() != 2 || words[0] != "saved")
                return false;
            const Clock::time_point saved{std::chrono::nanoseconds(words[1].toLongLong())};
            while (nextPoll <= saved)
                nextPoll += beat;
            for (;;) {
                std::this_thread::sleep_until(nextPoll);
                nextPoll += beat;
                if (CDbAccess::GetInstance()->TakeChanges() & CStoreBackend::kCardsChanged)
                    break;
                if (Ms(saved, Clock::now()) > 10000)
                    return false;
            }
            seen.push_back(std::max(0.0, Ms(saved, Clock::now())));
        }
        std::printf("change notice, another process's save until this one's poll (every %d ms) "
                    "sees it: median %.1f ms, worst %.1f ms (40 saves)\n",
                    period, Median(seen), Worst(seen));
    }
    saver.closeWriteChannel();
    saver.waitForFinished();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == u"--saver")
        return Saver(args[2]);
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        if (a == u"--no-fleet") {
            o.fleet = false;
        } else if (a == u"--small") {
            o.cards = 200;
            o.pageCards = 3000;
            o.rounds = 2;
            o.fleet = false;
        } else if (i + 1 < args.size() && a == u"--url") {
            o.url = args[++i];
        } else if (i + 1 < args.size() && a == u"--cards") {
            o.cards = args[++i].toInt();
        } else if (i + 1 < args.size() && a == u"--page-cards") {
            o.pageCards = args[++i].toInt();
        } else if (i + 1 < args.size() && a == u"--rounds") {
            o.rounds = args[++i].toInt();
        } else {
            std::fprintf(stderr, "usage: bench-pgstore [--url URL] [--cards N] [--page-cards M] "
                                 "[--rounds R] [--no-fleet] [--small]\n");
            return 2;
        }
    }
    if (o.url.isEmpty())
        o.url = PgTestServer::Get().FreshDatabase(QStringLiteral("kvbench"));
    const QString psql = QStringLiteral("psql");
    QTemporaryDir dir;
    if (const QString error = LayoutProgramDir(dir.path(), QStringLiteral(KV_SCHEMA));
        !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    SetProgramDir(dir.path());
    if (const QString error = OpenStoreAt(o.url); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    if (!Import(o, dir.path(), psql) || !Pages(o, dir.path(), psql) ||
        !Notice(o, QCoreApplication::applicationFilePath()))
        return 1;
    if (o.fleet) {
        std::fflush(stdout);
        QProcess fleet;
        fleet.setProcessChannelMode(QProcess::ForwardedChannels);
        fleet.start(QStringLiteral(KV_FLEET), {QStringLiteral("--store"), o.url});
        if (!fleet.waitForFinished(-1) || fleet.exitCode() != 0)
            return 1;
    }
    return 0;
}
