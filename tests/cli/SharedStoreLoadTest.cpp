// Two command lines and the window's card editing on one server store at once,
// on overlapping devices, each making a great many changes: nothing is lost,
// every save of a card changed since it was read is refused and says so, no
// accepted save overwrites a change it had not seen, and the final store is
// what the accepted operations say. The history holds one entry per operation,
// in one chain without a gap, however the workstations' appends interleaved.
#include "CliRun.h"
#include "base/HistorySource.h"
#include "cardlist/RfKeyXml.h"
#include "cardlist/RfcardFields.h"
#include "store/DbAccess.h"
#include "store/StoreBackend.h"
#include "support/PgTestServer.h"
#include "support/TestProgramDir.h"
#include "usecase/CardService.h"

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

constexpr int kRounds = 16;   // imports of each command line
constexpr int kNew = 150;     // new cards per import
constexpr int kModifies = 60; // card changes of the third command line
const QStringList kContested = {"S100", "S101", "S102"};

QString Code(int i)
{
    return QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0'));
}

// The end time that goes with a change's number, so a card's name and end
// show whether one save stored the whole row.
QString EndOf(int n)
{
    return QStringLiteral("%1:%2")
        .arg(n / 60 % 24, 2, 10, QLatin1Char('0'))
        .arg(n % 60, 2, 10, QLatin1Char('0'));
}

void WriteList(const QString& path, const std::vector<std::pair<QString, QString>>& cards)
{
    CardRecord* list = nullptr;
    for (auto it = cards.rbegin(); it != cards.rend(); ++it) {
        auto* c = new CardRecord;
        c->Code = it->first;
        c->Name = it->second;
        c->TimeStart = QStringLiteral("00:00");
        c->TimeEnd = QStringLiteral("23:59");
        c->next = list;
        list = c;
    }
    ASSERT_EQ(WriteRfxmlFile(list, path.toUtf8().constData()), 0);
    FreeCardList(list);
}

// code -> card of one device
std::map<QString, CardRecord> CardsOf(int device)
{
    std::map<QString, CardRecord> out;
    CardRecord* list = CDbAccess::GetInstance()->ListCards(OwnerKey(device));
    for (CardRecord* c = list; c; c = c->next) {
        EXPECT_EQ(out.count(c->Code), 0u) << "card " << c->Code.toStdString() << " twice";
        out[c->Code] = *c;
        out[c->Code].next = nullptr;
    }
    FreeCardList(list);
    return out;
}

} // namespace

TEST(SharedStoreLoad, TwoCommandLinesAndTheWindowLoseNothing)
{
    TestProgramDir dir;
    const QString url = PgTestServer::Get().FreshDatabase(QStringLiteral("kvload"));
    ASSERT_EQ(OpenStoreAt(url), QString());
    CHistorySource::SetProgram(QStringLiteral("load test"));
    const auto cli = [&](const QStringList& args) {
        return RunCli(dir.Path(), QStringList{QStringLiteral("--store"), url} + args, QByteArray(),
                      120000);
    };

    // Three devices with the same 150 shared cards.
    std::vector<std::pair<QString, QString>> shared;
    for (int i = 0; i < 150; ++i)
        shared.push_back({Code(i), QStringLiteral("Base")});
    const QString base = dir.File(QStringLiteral("base.xml"));
    WriteList(base, shared);
    for (int d = 1; d <= 3; ++d) {
        ASSERT_EQ(
            cli({"devices", "add", QStringLiteral("D%1").arg(d),
                 QStringLiteral("127.0.0.4%1").arg(d), QStringLiteral("0C110500004%1").arg(d)})
                .exitCode,
            0);
        ASSERT_EQ(cli({"cards", "import", QStringLiteral("D%1").arg(d), base}).exitCode, 0);
    }

    // A imports into D1 and D2 in turn: new cards of its own and its names for
    // S000-S049. B the same into D2 and D3 with S050-S099.
    std::atomic<int> failedRuns{0};
    const auto importer = [&](QChar who, int firstShared, QStringList devices) {
        for (int k = 0; k < kRounds; ++k) {
            std::vector<std::pair<QString, QString>> cards;
            for (int i = 0; i < kNew; ++i)
                cards.push_back({QStringLiteral("%1%2-%3").arg(who).arg(k).arg(i),
                                 QStringLiteral("%1 new").arg(who)});
            for (int i = firstShared; i < firstShared + 50; ++i)
                cards.push_back({Code(i), QStringLiteral("%1 %2").arg(who).arg(k)});
            const QString file = dir.File(QStringLiteral("%1%2.xml").arg(who).arg(k));
            WriteList(file, cards);
            const CliResult r = cli({"cards", "import", devices[k % 2], file});
            if (r.exitCode != 0) {
                ++failedRuns;
                ADD_FAILURE() << r.err.toStdString();
            }
        }
    };
    // C changes the contested cards of D1, one command at a time, once the
    // window has shown its first card. Each command draws a ticket before it
    // starts, and a card's last stored change keeps its ticket, so the window
    // knows of a change that began after it showed the card.
    std::mutex changes;
    std::condition_variable changed;
    bool windowStarted = false, changerDone = false;
    int tickets = 0;
    std::map<QString, int> lastByChanger, ticketOf;
    const auto changer = [&] {
        {
            std::unique_lock hold(changes);
            changed.wait(hold, [&] { return windowStarted; });
        }
        for (int n = 0; n < kModifies; ++n) {
            const QString code = kContested[n % kContested.size()];
            int ticket = 0;
            {
                std::lock_guard hold(changes);
                ticket = ++tickets;
            }
            const CliResult r = cli({"cards", "modify", "D1", code, "--name",
                                     QStringLiteral("C %1").arg(n), "--end", EndOf(n)});
            std::lock_guard hold(changes);
            if (r.exitCode != 0) {
                ++failedRuns;
                ADD_FAILURE() << r.err.toStdString();
            } else {
                lastByChanger[code] = n;
                ticketOf[code] = ticket;
            }
            changed.notify_all();
        }
        std::lock_guard hold(changes);
        changerDone = true;
        changed.notify_all();
    };
    std::thread a(importer, QLatin1Char('A'), 0, QStringList{"D1", "D2"});
    std::thread b(importer, QLatin1Char('B'), 50, QStringList{"D2", "D3"});
    std::thread c(changer);

    // The window, meanwhile: shows a contested card and saves a change to it a
    // moment later, as a person at the card dialog does. Every other time it
    // waits until the command line has changed that card since it was shown,
    // and the save must be refused; the others fall where they fall. Once the
    // command line is done, a last save must be accepted.
    int accepted = 0, refused = 0, attempts = 0, mustRefuse = 0;
    std::map<QString, int> lastByWindow;
    for (int n = 1000;; ++n, ++attempts) {
        const QString code = kContested[n % kContested.size()];
        bool last = false;
        {
            std::lock_guard hold(changes);
            last = changerDone;
        }
        CardRecord card;
        ASSERT_EQ(CDbAccess::GetInstance()->FindCardByCode(OwnerKey(1), code, &card), 0);
        const int shown = card.Version;
        bool changedSince = false;
        {
            std::unique_lock hold(changes);
            const int shownAt = tickets;
            windowStarted = true;
            changed.notify_all();
            if (n % 2 == 0 && !last)
                changed.wait(hold, [&] { return changerDone || ticketOf[code] > shownAt; });
            changedSince = ticketOf[code] > shownAt;
        }
        RfcardFields fields = FieldsOfCard(card);
        fields.name = QStringLiteral("W %1").arg(n);
        fields.timeEnd = EndOf(n);
        const Outcome saved = CCardService::Modify(fields, OwnerKey(1), card);
        if (changedSince)
            ++mustRefuse;
        if (saved.Ok()) {
            ++accepted;
            lastByWindow[code] = n;
            EXPECT_FALSE(changedSince) << "a save overwrote a change it had not seen";
            EXPECT_EQ(card.Version, shown + 1) << "a save overwrote a change it had not seen";
        } else {
            ++refused;
            EXPECT_FALSE(last) << "nothing changed the card, yet its save was refused";
            EXPECT_EQ(saved.kind, Outcome::Kind::Refused) << saved.message.toStdString();
            EXPECT_TRUE(saved.message.contains(QStringLiteral("changed on another workstation "
                                                              "since it was shown")))
                << saved.message.toStdString();
            EXPECT_TRUE(saved.message.contains(code)) << saved.message.toStdString();
        }
        if (last)
            break;
    }
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(failedRuns, 0);
    EXPECT_EQ(accepted + refused, attempts + 1);
    EXPECT_GT(mustRefuse, 0) << "the window's saves never met a change made meanwhile";
    EXPECT_GE(refused, mustRefuse);
    EXPECT_GT(accepted, 0);

    // What the accepted operations say.
    const auto expectDevice = [&](int device, std::map<QString, QString> names) {
        SCOPED_TRACE(device);
        const std::map<QString, CardRecord> stored = CardsOf(device);
        EXPECT_EQ(stored.size(), names.size());
        for (const auto& [code, name] : names) {
            const auto it = stored.find(code);
            ASSERT_NE(it, stored.end()) << code.toStdString() << " was lost";
            if (!name.isEmpty())
                EXPECT_EQ(it->second.Name, name) << code.toStdString();
        }
    };
    const auto lastRound = [](int parity) { return kRounds - 2 + parity; };
    std::map<QString, QString> d1, d2, d3;
    for (int i = 0; i < 150; ++i)
        d1[Code(i)] = d2[Code(i)] = d3[Code(i)] = QStringLiteral("Base");
    for (int k = 0; k < kRounds; ++k)
        for (int i = 0; i < kNew; ++i) {
            (k % 2 ? d2 : d1)[QStringLiteral("A%1-%2").arg(k).arg(i)] = QStringLiteral("A new");
            (k % 2 ? d3 : d2)[QStringLiteral("B%1-%2").arg(k).arg(i)] = QStringLiteral("B new");
        }
    for (int i = 0; i < 50; ++i) {
        d1[Code(i)] = QStringLiteral("A %1").arg(lastRound(0));
        d2[Code(i)] = QStringLiteral("A %1").arg(lastRound(1));
        d2[Code(50 + i)] = QStringLiteral("B %1").arg(lastRound(0));
        d3[Code(50 + i)] = QStringLiteral("B %1").arg(lastRound(1));
    }
    for (const QString& code : kContested)
        d1[code].clear(); // checked below
    expectDevice(1, d1);
    expectDevice(2, d2);
    expectDevice(3, d3);

    // A contested card holds the last accepted change of the one or the other,
    // whole: its name and end time from the same save.
    const std::map<QString, CardRecord> stored = CardsOf(1);
    for (const QString& code : kContested) {
        SCOPED_TRACE(code.toStdString());
        const CardRecord& card = stored.at(code);
        QStringList allowed;
        if (lastByChanger.count(code))
            allowed << QStringLiteral("C %1|%2")
                           .arg(lastByChanger[code])
                           .arg(EndOf(lastByChanger[code]));
        if (lastByWindow.count(code))
            allowed
                << QStringLiteral("W %1|%2").arg(lastByWindow[code]).arg(EndOf(lastByWindow[code]));
        EXPECT_TRUE(allowed.contains(card.Name + u'|' + card.TimeEnd))
            << (card.Name + u'|' + card.TimeEnd).toStdString() << " not in "
            << allowed.join(u' ').toStdString();
    }

    // One entry per accepted operation, numbered without a gap, each with all
    // its rows: a device's, an import's 150 new cards and 50 renamed ones, a
    // card change's one.
    std::map<QString, int> entries;
    long long count = 0, rows = 0;
    {
        const std::unique_ptr<CStoreCursor> q = Store().Query(QStringLiteral(
            "select e.ID, e.Program, e.Operation, e.Changes, (select count(*) from HistoryRows r "
            "where r.EntryID = e.ID) from HistoryEntries e order by e.ID"));
        ASSERT_TRUE(q);
        for (; !q->AtEnd(); q->MoveNext()) {
            ++count;
            ASSERT_EQ(q->IntField(0), count) << "a gap in the entries' numbers";
            const QString what = QString::fromUtf16(q->TextField(1)) + u'/' +
                                 QString::fromUtf16(q->TextField(2)) + u'/' +
                                 QString::number(q->IntField(3));
            ++entries[what];
            EXPECT_EQ(q->IntField(4), q->IntField(3)) << what.toStdString();
            rows += q->IntField(4);
        }
    }
    EXPECT_EQ(entries, (std::map<QString, int>{
                           {"kestrovane-cli/devices add/1", 3},
                           {"kestrovane-cli/cards import/150", 3},
                           {"kestrovane-cli/cards import/200", 2 * kRounds},
                           {"kestrovane-cli/cards modify/1", kModifies},
                           {"load test//1", accepted},
                       }));
    EXPECT_EQ(count, 3 + 3 + 2 * kRounds + kModifies + accepted);
    const CliResult verify = cli({"history", "verify"});
    EXPECT_EQ(verify.exitCode, 0) << verify.err.toStdString();
    EXPECT_EQ(verify.out,
              QStringLiteral("The history is whole: %1 entries.\n").arg(count).toUtf8());
}
