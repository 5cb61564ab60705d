/*
 * Tests CFleetEngine running Pull, Diff and Push over devices kept in the store, each backed by a
 * SimWebServer bound to a loopback address of its own. The Fleet fixture inserts the device rows,
 * starts one server per row and turns the stored rows into FleetTarget values, so `servers[n]` and
 * `targets[n]` describe the same device. Run calls the progress callback once when each device
 * starts and once when it ends, and returns a FleetSummary whose `results` follow the order of the
 * targets. Line() formats the totals. The tests also cover per-device credentials, stopping
 * mid-run, and targets that repeat a device or share a MAC.
 */
#include "fleet/FleetEngine.h"
#include "store/DbAccess.h"
#include "support/StoreLists.h"
#include "support/TestProgramDir.h"
#include "tools/devsim/web/SimWebServer.h"
#include "transfer/DeviceSync.h"
#include "transfer/HttpAuthSettings.h"
#include "transfer/HttpTransfer.h"

#include <QFile>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace {

using Auth = SimWebServer::Auth;
using Fault = SimWebServer::Fault;

CDbAccess* Db()
{
    return CDbAccess::GetInstance();
}

QString Ip(int n)
{
    return QStringLiteral("127.0.0.%1").arg(100 + n);
}
QString Mac(int n)
{
    // Pads n to two digits, so Mac(4) is 0C1105000004, the same key the per-device credentials
    // use.
    return QStringLiteral("0C11050000%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Serializes the cards as the card-list XML the simulator serves, with IDs counting from 1. Only
// Name, Code, DoorNum, Mon and the times come from the record. Wed is always 1 and the other days
// 0, which matches what Card() sets, so these never show as differences.
std::string Xml(const std::vector<CardRecord>& cards)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeyData>\n";
    int id = 0;
    for (const CardRecord& c : cards)
        xml += "    <Key ID=\"" + std::to_string(++id) + "\" Name=\"" + c.Name.toStdString() +
               "\" Code=\"" + c.Code.toStdString() + "\" DoorNum=\"" + c.DoorNumber.toStdString() +
               "\" Mon=\"" + std::to_string(c.Mon) +
               "\" Tue=\"0\" Wed=\"1\" Thur=\"0\" Fri=\"0\" Sat=\"0\" Sun=\"0\" TimeStart=\"" +
               c.TimeStart.toStdString() + "\" TimeEnd=\"" + c.TimeEnd.toStdString() + "\" />\n";
    return xml + "</KeyData>\n";
}

CardRecord Card(const QString& code, const QString& door = QStringLiteral("1"),
                const QString& start = QStringLiteral("08:00"),
                const QString& end = QStringLiteral("18:00"))
{
    // Defaults to door 1 and 08:00 to 18:00 on Monday and Wednesday; a test changes door or times
    // to create a difference.
    CardRecord c;
    c.Code = code;
    c.Name = QStringLiteral("Holder ") + code;
    c.DoorNumber = door;
    c.Mon = 1;
    c.Wed = 1;
    c.TimeStart = start;
    c.TimeEnd = end;
    return c;
}

// Devices in the store, each with a simulated web server of its own.
class Fleet : public ::testing::Test {
protected:
    // Adds `count` devices; returns them as the engine's targets.
    std::vector<FleetTarget> AddDevices(int count)
    {
        for (int n = 0; n < count; ++n) {
            DeviceRecord d;
            d.IP = Ip(n);
            d.MAC = Mac(n);
            d.LocalName = QStringLiteral("Door %1").arg(n);
            d.Model = QStringLiteral("R20");
            d.Firmware = QStringLiteral("20.1.2");
            // InsertDevice returns 0 on success.
            EXPECT_EQ(Db()->InsertDevice(d), 0);
            servers.push_back(std::make_unique<SimWebServer>());
            // The server binds the same address as the stored row, so the engine's request for
            // device n reaches servers[n].
            EXPECT_TRUE(servers.back()->Start(Ip(n).toStdString()));
        }
        // The targets are built from the stored rows, so each carries the store's ID, which
        // Codes() and the card owner key need.
        return Targets(Chain(Db()->ListDevices(QString())));
    }
    std::vector<FleetTarget> Targets(const std::vector<DeviceRecord>& devices)
    {
        std::vector<FleetTarget> out;
        for (const DeviceRecord& d : devices)
            out.push_back(FleetTargetOf(d));
        return out;
    }

    TestProgramDir dir;
    std::vector<std::unique_ptr<SimWebServer>> servers;
};

// Collects the card codes stored for one device ID; a set, so order does not matter.
std::set<QString> Codes(int deviceId)
{
    std::set<QString> out;
    for (const auto& [code, name] : Cards(deviceId))
        out.insert(code);
    return out;
}

} // namespace

// A site of twenty: the default credentials are Digest; two devices ask for
// them, one has a password of its own in its own section, one is given the
// wrong password and one never answers. The failures hold up no one.
TEST_F(Fleet, PullStoresWhatEachAnsweringDeviceServed)
{
    const auto targets = AddDevices(20);
    // Mode 2 is the site-wide Digest setting. Devices 0 and 1 accept it, and device 2 expects
    // another password.
    ASSERT_EQ(SaveHttpAuthSettings(2, QStringLiteral("admin"), QStringLiteral("site-pass")), 0);
    servers[0]->SetAuth(Auth::Digest, "admin", "site-pass");
    servers[1]->SetAuth(Auth::Digest, "admin", "site-pass");
    servers[2]->SetAuth(Auth::Digest, "admin", "other-pass");
    servers[3]->SetFault(Fault::NoAnswer);
    // Device 4 accepts only Basic with its own user, so it can succeed only if its own section
    // overrides the site setting.
    servers[4]->SetAuth(Auth::Basic, "lobby", "own-pass");
    ASSERT_EQ(
        SaveDeviceHttpAuthSettings(Mac(4), 1, QStringLiteral("lobby"), QStringLiteral("own-pass")),
        0);
    for (int n = 0; n < 20; ++n)
        servers[size_t(n)]->SetCardList(
            Xml({Card(QStringLiteral("%1A").arg(n)), Card(QStringLiteral("%1B").arg(n))}));

    CFleetEngine engine(8);
    // The callback may be entered from worker threads; `inside` counts current entries, so any
    // second entry while one is running adds to `overlaps`.
    std::atomic<int> inside{0};
    int started = 0, ended = 0, overlaps = 0;
    FleetProgress last;
    engine.SetProgress([&](const FleetProgress& p) {
        overlaps += inside.fetch_add(1) != 0;
        (p.started ? started : ended)++;
        // A start event carries no result, and an end event carries the device's result.
        EXPECT_EQ(p.result != nullptr, !p.started);
        last = p;
        inside.fetch_sub(1);
    });
    const FleetSummary summary = engine.Run(FleetOperation::Pull, targets);

    EXPECT_EQ(overlaps, 0) << "progress is reported one call at a time";
    EXPECT_EQ(started, 20);
    EXPECT_EQ(ended, 20);
    // The progress count `done` counts every ended device, failed ones included (20), while
    // summary.done counts successes only (18).
    EXPECT_EQ(last.done, 20);
    EXPECT_EQ(last.failed, 2);
    // 18 answering devices with 2 cards each give 36.
    EXPECT_EQ(last.cards, 36);
    EXPECT_EQ(summary.done, 18);
    EXPECT_EQ(summary.failed, 2);
    EXPECT_EQ(summary.cards, 36);
    EXPECT_FALSE(summary.stopped);
    EXPECT_EQ(summary.Line(), QStringLiteral("20 devices: 18 done, 2 failed, 36 cards stored"));
    ASSERT_EQ(summary.results.size(), 20u);
    // results[n] belongs to device n because results follow the order of the targets.
    for (int n = 0; n < 20; ++n) {
        const FleetResult& r = summary.results[size_t(n)];
        EXPECT_EQ(r.device.MAC, Mac(n));
        if (n == 2) {
            EXPECT_EQ(r.outcome, FleetOutcome::Failed);
            EXPECT_EQ(r.message, QStringLiteral("Authentication failed."));
            EXPECT_EQ(r.httpStatus, 401);
        } else if (n == 3) {
            EXPECT_EQ(r.outcome, FleetOutcome::Failed);
            EXPECT_EQ(r.message, QStringLiteral("Update failed\uFF0Cplease try again."));
            EXPECT_EQ(r.transferResult, kTransferNoAnswer);
        } else {
            EXPECT_EQ(r.outcome, FleetOutcome::Done) << n;
            EXPECT_EQ(r.message, QStringLiteral("Updating Succeeded."));
            EXPECT_EQ(r.cards, 2);
        }
        const std::set<QString> expected =
            n == 2 || n == 3
                ? std::set<QString>{}
                : std::set<QString>{QStringLiteral("%1A").arg(n), QStringLiteral("%1B").arg(n)};
        EXPECT_EQ(Codes(r.device.ID), expected) << n;
        // Each device's download stays in its own work directory.
        if (n != 3)
            EXPECT_TRUE(QFile::exists(
                dir.File(QStringLiteral("Devices/UpdateFrom/%1/%1.xml").arg(Mac(n)))));
    }
    // rfind(…, 0) == 0 means the header starts with "Basic ", so device 4 was asked with its own
    // mode and not the site's Digest.
    EXPECT_EQ(servers[4]->Requests().back().authorization.rfind("Basic ", 0), 0u);
}

// The card that only the device holds, the one only stored, and one whose
// door and times differ; a push brings the device in line, and a diff changes
// nothing on either side.
TEST_F(Fleet, DiffNamesTheDifferencesAndAPushClearsThem)
{
    const auto targets = AddDevices(1);
    const int id = targets[0].ID;
    // The device holds AA01, BB02 and CC03, with CC03 on door 2 from 09:00 to 17:00.
    servers[0]->SetCardList(Xml({Card(QStringLiteral("AA01")), Card(QStringLiteral("BB02")),
                                 Card(QStringLiteral("CC03"), QStringLiteral("2"),
                                      QStringLiteral("09:00"), QStringLiteral("17:00"))}));
    for (CardRecord c : {Card(QStringLiteral("BB02")), Card(QStringLiteral("CC03")),
                         Card(QStringLiteral("DD04"))}) {
        // OwnerKey ties the stored card to this device, so Codes(id) and the diff find it.
        c.Owner = OwnerKey(id);
        c.WebRelay = 1; // not carried by the file a device receives
        c.Frequency = 1;
        Save(c);
    }
    // This snapshot lets the test show that a Diff leaves the device's list byte-for-byte
    // unchanged.
    const std::string served = servers[0]->CardList();

    CFleetEngine engine;
    FleetSummary s = engine.Run(FleetOperation::Diff, targets);
    ASSERT_EQ(s.results.size(), 1u);
    const CardListDiff& d = s.results[0].diff;
    EXPECT_EQ(s.results[0].outcome, FleetOutcome::Done);
    ASSERT_EQ(d.onlyOnDevice.size(), 1u);
    EXPECT_EQ(d.onlyOnDevice[0].Code, QStringLiteral("AA01"));
    ASSERT_EQ(d.onlyStored.size(), 1u);
    EXPECT_EQ(d.onlyStored[0].Code, QStringLiteral("DD04"));
    ASSERT_EQ(d.changed.size(), 1u);
    EXPECT_EQ(d.changed[0].device.Code, QStringLiteral("CC03"));
    // CC03 differs in door, start and end, so all three bits are set. BB02 differs only in
    // WebRelay and Frequency and is not reported as changed.
    EXPECT_EQ(d.changed[0].fields, unsigned(kCardDoorNumber | kCardTimeStart | kCardTimeEnd));
    EXPECT_EQ(d.changed[0].device.DoorNumber, QStringLiteral("2"));
    EXPECT_EQ(d.changed[0].stored.DoorNumber, QStringLiteral("1"));
    EXPECT_TRUE(s.AnyDifference());
    EXPECT_EQ(servers[0]->CardList(), served);
    EXPECT_EQ(servers[0]->UploadCount(), 0);
    EXPECT_EQ(Codes(id), (std::set<QString>{QStringLiteral("BB02"), QStringLiteral("CC03"),
                                            QStringLiteral("DD04")}));

    // Push sends the three stored cards. The Diff that follows finds nothing, so AA01 is gone from
    // the device as well.
    s = engine.Run(FleetOperation::Push, targets);
    EXPECT_EQ(s.results[0].outcome, FleetOutcome::Done);
    EXPECT_EQ(s.results[0].cards, 3);
    EXPECT_EQ(s.Line(), QStringLiteral("1 devices: 1 done, 0 failed, 3 cards sent"));
    s = engine.Run(FleetOperation::Diff, targets);
    EXPECT_EQ(s.results[0].outcome, FleetOutcome::Done);
    EXPECT_TRUE(s.results[0].diff.Empty());
    EXPECT_FALSE(s.AnyDifference());
}

// Stop lets the running devices end and starts no further one; what was
// pulled is stored whole.
TEST_F(Fleet, StopStartsNoFurtherDevice)
{
    const auto targets = AddDevices(6);
    for (int n = 0; n < 6; ++n) {
        // The delay keeps each transfer running long enough that both workers are busy when the
        // first one ends.
        servers[size_t(n)]->SetHttpDelayMs(200);
        servers[size_t(n)]->SetCardList(Xml({Card(QStringLiteral("%1A").arg(n))}));
    }
    CFleetEngine engine(2);
    engine.SetProgress([&](const FleetProgress& p) {
        // Stop is requested from inside the callback on the first end event, so the other running
        // device finishes and no new one starts.
        if (!p.started)
            engine.RequestStop();
    });
    const FleetSummary s = engine.Run(FleetOperation::Pull, targets);
    EXPECT_TRUE(s.stopped);
    EXPECT_EQ(s.done, 2);
    EXPECT_EQ(s.notStarted, 4);
    int requested = 0;
    for (size_t n = 0; n < 6; ++n) {
        const FleetResult& r = s.results[n];
        requested += servers[n]->Requests().empty() ? 0 : 1;
        // A finished device stored its one card, and any other device stored none.
        EXPECT_EQ(Codes(r.device.ID).size(), r.outcome == FleetOutcome::Done ? 1u : 0u);
        if (r.outcome == FleetOutcome::NotStarted)
            EXPECT_TRUE(r.message.isEmpty());
    }
    EXPECT_EQ(requested, 2);
    EXPECT_TRUE(s.Line().endsWith(QStringLiteral("4 not started, 2 cards stored (stopped)")));

    // A stop holds until it is cleared.
    engine.SetProgress(nullptr);
    // Without a callback the stop still holds, so all six devices stay unstarted until ClearStop.
    EXPECT_EQ(engine.Run(FleetOperation::Pull, targets).notStarted, 6);
    engine.ClearStop();
    EXPECT_EQ(engine.Run(FleetOperation::Pull, targets).done, 6);
}

// A device named twice is worked on once; two devices that share a MAC take
// turns with its work directory. Every device answers slowly, so without the
// turns the twins' transfers would overlap, as the third device's does with
// theirs.
TEST_F(Fleet, DuplicatesAreHandledOnceAndTwinsTakeTurns)
{
    auto targets = AddDevices(3);
    // Shared counters: Total counts the requests of the servers the counter is added to, and Most
    // is the highest number of them in flight at once.
    auto twins = std::make_shared<SimInFlight>();
    auto all = std::make_shared<SimInFlight>();
    for (int n = 0; n < 3; ++n) {
        servers[size_t(n)]->SetHttpDelayMs(400);
        servers[size_t(n)]->AddInFlight(all);
        if (n < 2)
            servers[size_t(n)]->AddInFlight(twins);
    }
    servers[0]->SetCardList(Xml({Card(QStringLiteral("A1"))}));
    servers[1]->SetCardList(Xml({Card(QStringLiteral("B1"))}));
    servers[2]->SetCardList(Xml({Card(QStringLiteral("C1"))}));
    // Target 3 repeats device 0; servers[0] still sees one request.
    targets.push_back(targets[0]);
    FleetTarget twin = targets[1];
    // Target 1 keeps its own ID and address but takes device 0's MAC, so two different devices
    // share one work directory keyed by MAC.
    twin.MAC = targets[0].MAC;
    targets[1] = twin;
    const FleetSummary s = CFleetEngine(4).Run(FleetOperation::Pull, targets);
    ASSERT_EQ(s.results.size(), 4u);
    // The repeated target counts as done, but its cards are not pulled twice, so 3 cards and not
    // 4.
    EXPECT_EQ(s.done, 4);
    EXPECT_EQ(s.cards, 3);
    EXPECT_EQ(servers[0]->Requests().size(), 1u);
    EXPECT_EQ(twins->Total(), 2);
    EXPECT_EQ(twins->Most(), 1) << "the devices that share a MAC were worked on at once";
    EXPECT_EQ(all->Most(), 2) << "the device of another MAC waited for them";
    EXPECT_EQ(Codes(targets[0].ID), std::set<QString>{QStringLiteral("A1")});
    EXPECT_EQ(Codes(targets[1].ID), std::set<QString>{QStringLiteral("B1")});
    EXPECT_EQ(Codes(targets[2].ID), std::set<QString>{QStringLiteral("C1")});
}
