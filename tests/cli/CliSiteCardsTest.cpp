// The site's cards at once through kestrovane-cli against kestrovane-devsim:
// find, grant, revoke, expire, pending lists and devices check.
#include "CliRun.h"
#include "cardlist/RfKeyXml.h"
#include "store/DbAccess.h"
#include "store/DeviceFields.h"
#include "support/TestProgramDir.h"
#include "transfer/DeviceWorkDirs.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

namespace {

// One simulated device: its store fields and the card codes that both the store and the device
// start with.
struct SimDevice {
    QString name;
    QString mac;
    QString ip;
    QString options; // devsim key=value pairs
    QStringList codes;
};

// Builds door i from its number: for i = 7 the name is "Door 7", the MAC 0C1105000007 and the IP
// 127.0.1.7. Without options the device asks for basic auth admin/secret, the credentials Start
// stores, so only a device given other options refuses them.
SimDevice Door(int i, const QStringList& codes, const QString& options = QString())
{
    return {QStringLiteral("Door %1").arg(i),
            QStringLiteral("0C11050000%1").arg(i, 2, 10, QLatin1Char('0')),
            QStringLiteral("127.0.1.%1").arg(i),
            options.isEmpty() ? QStringLiteral("auth=basic user=admin password=secret") : options,
            codes};
}

// A card named after its code, good for door 1 on every day around the clock, so lists compare by
// code alone.
CardRecord Card(const QString& code, const QString& owner = QString())
{
    CardRecord c;
    c.Name = "Holder " + code;
    c.Code = code;
    c.DoorNumber = "1";
    c.Mon = c.Tue = c.Wed = c.Thur = c.Fri = c.Sat = c.Sun = 1;
    c.TimeStart = "00:00";
    c.TimeEnd = "23:59";
    c.WebRelay = 1;
    c.Frequency = 1;
    c.Owner = owner;
    return c;
}

class CliSiteCards : public testing::Test {
protected:
    // Stops the simulator whatever the test's outcome, so no devsim outlives its test.
    ~CliSiteCards() override
    {
        m_devsim.terminate();
        m_devsim.waitForFinished(5000);
    }

    // Each device's card list lives in the program directory under its MAC; devsim is pointed at
    // this file, and the test reads it to see what the device holds.
    QString CardsFile(const SimDevice& d) const { return m_dir.File(d.mac + ".xml"); }

    // Stores the devices with their cards, as the devices themselves hold
    // them (nothing pending), and starts the simulated devices.
    void Start(const std::vector<SimDevice>& devices)
    {
        // Kept for DeviceCodes, which finds devices by their 1-based position.
        m_devices = devices;
        QFile config(m_dir.File("devices.conf"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        CDbAccess* db = CDbAccess::GetInstance();
        // The i-th device's cards are owned by OwnerKey(i + 1), the ID it is expected to get in
        // the fresh store; StoredCodes and Pending rely on the same numbering.
        for (size_t i = 0; i < devices.size(); ++i) {
            const SimDevice& d = devices[i];
            DeviceFields fields{d.name, d.ip, d.mac, "20.1.2"};
            ASSERT_TRUE(CheckDeviceFields(fields).isEmpty());
            ASSERT_EQ(db->InsertDevice(NewDeviceRecord(fields)), 0);
            ASSERT_EQ(CreateDeviceWorkDirs(d.mac), 0);
            std::vector<CardRecord> cards;
            for (const QString& code : d.codes) {
                cards.push_back(Card(code, OwnerKey(int(i) + 1)));
                ASSERT_EQ(db->SaveCard(&cards.back()), 0);
            }
            // Marking the list sent makes the store agree with the device, so every test starts
            // with no device pending.
            ASSERT_EQ(db->MarkCardListSent(OwnerKey(int(i) + 1)), 0);
            // Linked only after every push_back, since a growing vector may move its elements and
            // leave earlier next pointers dangling.
            for (size_t k = 0; k + 1 < cards.size(); ++k)
                cards[k].next = &cards[k + 1];
            // A device without cards gets a file holding an empty list.
            ASSERT_EQ(WriteRfxmlFile(cards.empty() ? nullptr : &cards[0],
                                     CardsFile(d).toUtf8().constData()),
                      0);
            // One devsim line per device: address, firmware, cards file, then the options that set
            // its authentication or faults.
            config.write(QStringLiteral("mac=%1 ip=%2 firmware=20.1.2 cards=%3 %4\n")
                             .arg(d.mac, d.ip, CardsFile(d), d.options)
                             .toUtf8());
        }
        config.close();
        // Stores the site-wide credentials matching the default Door options, given on standard
        // input.
        const CliResult auth =
            Run({"settings", "auth", "--mode", "basic", "--user", "admin", "--password-stdin"},
                "secret\n");
        ASSERT_EQ(auth.exitCode, 0) << auth.err.toStdString();
        // Started only after the config file is closed, so devsim reads it complete.
        m_devsim.start(QStringLiteral(KV_DEVSIM), {"--config", config.fileName()});
        ASSERT_TRUE(m_devsim.waitForReadyRead(10000))
            << m_devsim.readAllStandardError().toStdString();
        // Waiting for devsim's "ready" line keeps the first command from reaching a device not yet
        // listening.
        ASSERT_TRUE(m_devsim.readLine().startsWith("ready"));
    }

    // The codes the simulated device holds now, sorted.
    QStringList DeviceCodes(int index) const
    {
        // index counts from 1, as device IDs do.
        QStringList codes;
        CardRecord* cards =
            CRfKeyXml::ParseRfxmlFile(CardsFile(m_devices[size_t(index - 1)]).toUtf8().constData());
        for (const CardRecord* c = cards; c; c = c->next)
            codes << c->Code;
        FreeCardList(cards);
        codes.sort();
        return codes;
    }

    static QStringList StoredCodes(int deviceId)
    {
        QStringList codes;
        // Reads the store, not the device: after a failed push the two differ, and the tests
        // compare both.
        CardRecord* cards = CDbAccess::GetInstance()->ListCards(OwnerKey(deviceId));
        for (const CardRecord* c = cards; c; c = c->next)
            codes << c->Code;
        FreeCardList(cards);
        codes.sort();
        return codes;
    }

    // The IDs `devices list` marks pending.
    QList<int> Pending()
    {
        // Goes through the CLI's JSON, so the pending mark is checked as a user sees it.
        QList<int> ids;
        for (const QJsonValue& d : RunCliJson(m_dir.Path(), {"devices", "list"}).array())
            if (d["pending"].toBool())
                ids << d["id"].toInt();
        return ids;
    }

    CliResult Run(const QStringList& args, const QByteArray& input = QByteArray())
    {
        // A longer limit than the default, for commands that reach several devices.
        return RunCli(m_dir.Path(), args, input, 120000);
    }

    TestProgramDir m_dir;
    QProcess m_devsim;
    std::vector<SimDevice> m_devices;
};

TEST_F(CliSiteCards, RevokeWithPushClearsTheHoldersAndARefusingDeviceStaysPendingUntilPushed)
{
    // Doors 1-4 hold LOST1, doors 5-6 hold LOST10 instead; door 4 wants the password "other", so
    // the site-wide "secret" is refused there.
    std::vector<SimDevice> devices;
    for (int i = 1; i <= 6; ++i)
        devices.push_back(Door(i,
                               i <= 4 ? QStringList{"LOST1", QStringLiteral("OWN%1").arg(i)}
                                      : QStringList{QStringLiteral("OWN%1").arg(i), "LOST10"},
                               i == 4 ? "auth=basic user=admin password=other" : QString()));
    Start(devices);
    EXPECT_TRUE(Pending().isEmpty());
    // Doors 5 and 6's files as they were, to show later that the revoke sent them nothing.
    QByteArray untouched[2];
    for (int i = 5; i <= 6; ++i) {
        QFile f(CardsFile(devices[size_t(i - 1)]));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        untouched[i - 5] = f.readAll();
    }

    // A typo among the codes removes nothing.
    const CliResult typo = Run({"cards", "revoke", "lost1", "NOSUCH", "--all", "--push"});
    // The whole code list is checked before anything is removed: one unknown code gives exit 2 and
    // LOST1 stays stored.
    EXPECT_EQ(typo.exitCode, 2);
    EXPECT_TRUE(typo.err.contains("no device holds a card NOSUCH")) << typo.err.toStdString();
    EXPECT_EQ(StoredCodes(1), QStringList({"LOST1", "OWN1"}));

    const CliResult revoke = Run({"cards", "revoke", "lost1", "--all", "--push"});
    // Exit 3 marks a partial failure: lower-case lost1 matches LOST1, the store drops it for all
    // four holders, three devices take their new list and door 4 answers 401. LOST10 is untouched,
    // so codes match whole.
    EXPECT_EQ(revoke.exitCode, 3) << revoke.out.toStdString() << revoke.err.toStdString();
    EXPECT_TRUE(revoke.out.contains("Door 4  127.0.1.4  Authentication failed.  401"))
        << revoke.out.toStdString();
    EXPECT_TRUE(revoke.out.contains("4 devices: 3 done, 1 failed")) << revoke.out.toStdString();
    for (int i = 1; i <= 6; ++i) {
        const QString own = QStringLiteral("OWN%1").arg(i);
        const QStringList rest = i <= 4 ? QStringList{own} : QStringList{"LOST10", own};
        EXPECT_EQ(StoredCodes(i), rest) << i;
        // Door 4 still holds LOST1 on the device, though its stored list no longer does.
        EXPECT_EQ(DeviceCodes(i), i == 4 ? QStringList({"LOST1", own}) : rest) << i;
    }
    for (int i = 5; i <= 6; ++i) {
        QFile f(CardsFile(devices[size_t(i - 1)]));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), untouched[i - 5]) << "device " << i << " was sent nothing";
    }
    // Only the device whose push failed is left pending.
    EXPECT_EQ(Pending(), QList<int>{4});
    const CliResult list = Run({"devices", "list"});
    EXPECT_TRUE(list.out.contains("Pending")) << list.out.toStdString();

    // With the device's own password stored, the pending push finishes it.
    const CliResult own =
        Run({"settings", "auth", "--device", "Door 4", "--password-stdin"}, "other\n");
    // Door 4's own password, now stored, overrides the site-wide one for that device alone.
    ASSERT_EQ(own.exitCode, 0) << own.err.toStdString();
    // push --pending sends only to pending devices, here Door 4 alone, and clears its mark.
    const QJsonObject pushed = RunCliJson(m_dir.Path(), {"push", "--pending"}).object();
    ASSERT_EQ(pushed["devices"].toArray().size(), 1);
    EXPECT_EQ(pushed["devices"][0]["name"].toString(), "Door 4");
    EXPECT_EQ(DeviceCodes(4), QStringList{"OWN4"});
    EXPECT_TRUE(Pending().isEmpty());
    const CliResult nothing = Run({"push", "--pending"});
    EXPECT_EQ(nothing.exitCode, 0);
    EXPECT_TRUE(nothing.out.contains("No device has changes to send."))
        << nothing.out.toStdString();

    // A change by hand marks the device; receiving its list clears the mark.
    ASSERT_EQ(Run({"cards", "add", "Door 2", "New", "NEW2"}).exitCode, 0);
    // Adding by hand without a push leaves Door 2 pending; pulling its list from the device then
    // clears the mark.
    EXPECT_EQ(Pending(), QList<int>{2});
    ASSERT_EQ(Run({"pull", "Door 2"}).exitCode, 0);
    EXPECT_TRUE(Pending().isEmpty());
}

TEST_F(CliSiteCards, GrantToAllThenFindByPartNameInAnyCase)
{
    Start({Door(1, {"C1"}), Door(2, {}), Door(3, {"C3"})});
    // Refused fields store nothing anywhere.
    const CliResult refused = Run({"cards", "grant", "Anna", "", "--all"});
    // An empty code is refused before any device is written, so Door 2, which has no cards, stays
    // empty.
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(StoredCodes(2), QStringList());

    // "a1b2" is stored upper-case as A1B2; --doors 13 and --days Mon,Fri show up in the found
    // cards below.
    const CliResult grant = Run({"cards", "grant", "Anna Visitor", "a1b2", "--all", "--doors", "13",
                                 "--days", "Mon,Fri", "--push"});
    EXPECT_EQ(grant.exitCode, 0) << grant.out.toStdString() << grant.err.toStdString();
    EXPECT_TRUE(grant.out.contains("3 devices: 3 done")) << grant.out.toStdString();
    EXPECT_EQ(DeviceCodes(1), QStringList({"A1B2", "C1"}));
    EXPECT_EQ(DeviceCodes(2), QStringList({"A1B2"}));
    EXPECT_EQ(DeviceCodes(3), QStringList({"A1B2", "C3"}));
    EXPECT_TRUE(Pending().isEmpty());

    // The text matches part of the name across the space and ignores case: "nNA vIS" finds "Anna
    // Visitor".
    const QJsonArray found = RunCliJson(m_dir.Path(), {"cards", "find", "nNA vIS"}).array();
    ASSERT_EQ(found.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // One result per device holding the card, in device ID order.
        EXPECT_EQ(found[i]["device"]["id"].toInt(), i + 1);
        EXPECT_EQ(found[i]["card"]["Code"].toString(), "A1B2");
        EXPECT_EQ(found[i]["card"]["DoorNum"].toString(), "13");
        EXPECT_EQ(found[i]["card"]["Mon"].toInt(), 1);
        EXPECT_EQ(found[i]["card"]["Tue"].toInt(), 0);
    }
    const CliResult csv = Run({"cards", "find", "a1b2", "--format", "csv"});
    EXPECT_EQ(csv.exitCode, 0);
    const QList<QByteArray> lines = csv.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4) << csv.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("Device ID,Device,IP,MAC,ID,Name,Code,Doors,Days"));
    // lines[0] is the header, so lines[2] is the second match, Door 2.
    EXPECT_TRUE(lines[2].startsWith("2,Door 2,127.0.1.2,0C1105000002,")) << lines[2].toStdString();
    // Revoked from one named device only.
    const CliResult one = Run({"cards", "revoke", "A1B2", "--from", "Door 2"});
    // Revoking without --push changes only Door 2's stored list and marks it pending.
    EXPECT_EQ(one.exitCode, 0) << one.err.toStdString();
    EXPECT_EQ(StoredCodes(1), QStringList({"A1B2", "C1"}));
    EXPECT_EQ(StoredCodes(2), QStringList());
    EXPECT_EQ(Pending(), QList<int>{2});
    // Door 2 does not hold C1, so naming it gives exit 2.
    EXPECT_EQ(Run({"cards", "revoke", "C1", "--from", "Door 2"}).exitCode, 2);
    // A code matches whole; LIKE's own wildcards match only themselves.
    for (const char* text : {"A1B", "%", "_"})
        EXPECT_TRUE(RunCliJson(m_dir.Path(), {"cards", "find", text}).array().isEmpty()) << text;
}

TEST_F(CliSiteCards, ExpireRemovesCardsPastTheirEndOnly)
{
    Start({Door(1, {"KEEP"}), Door(2, {})});
    const QDateTime now = QDateTime::currentDateTime();
    // V1 ended a minute ago, written with a T; V2 ends in an hour, written with a space: both
    // forms are accepted.
    const QString past = now.addSecs(-60).toString("yyyy-MM-ddTHH:mm");
    const QString later = now.addSecs(3600).toString("yyyy-MM-dd HH:mm");
    ASSERT_EQ(Run({"cards", "add", "Door 1", "Gone", "V1", "--until", past}).exitCode, 0);
    ASSERT_EQ(Run({"cards", "grant", "Stays", "V2", "--to", "Door 1", "Door 2", "--until", later})
                  .exitCode,
              0);
    // Month 13, a word and hour 25 are each refused with exit 2, and none is stored, as the list
    // below shows.
    for (const char* bad : {"2026-13-01", "tomorrow", "2026-01-01T25:00"}) {
        const CliResult r = Run({"cards", "add", "Door 1", "Bad", "V3", "--until", bad});
        EXPECT_EQ(r.exitCode, 2) << bad;
    }
    EXPECT_EQ(StoredCodes(1), QStringList({"KEEP", "V1", "V2"}));
    const QJsonArray found = RunCliJson(m_dir.Path(), {"cards", "find", "V2"}).array();
    ASSERT_EQ(found.size(), 2);
    // The end is reported in the T form whichever form it was given in.
    EXPECT_EQ(found[0]["card"]["Until"].toString(), QString(later).replace(' ', 'T'));

    // Only V1 is past its end. The push reaches only Door 1, whose list changed; Door 2 stays
    // pending from the grant made without --push.
    const CliResult expire = Run({"cards", "expire", "--push"});
    EXPECT_EQ(expire.exitCode, 0) << expire.out.toStdString() << expire.err.toStdString();
    EXPECT_TRUE(expire.out.contains("1 expired cards removed.")) << expire.out.toStdString();
    EXPECT_TRUE(expire.out.contains("1 devices: 1 done")) << expire.out.toStdString();
    EXPECT_EQ(StoredCodes(1), QStringList({"KEEP", "V2"}));
    EXPECT_EQ(StoredCodes(2), QStringList({"V2"}));
    EXPECT_EQ(DeviceCodes(1), QStringList({"KEEP", "V2"}));
    EXPECT_EQ(Pending(), QList<int>{2}) << "granted without --push, not sent yet";
    // A second expire finds nothing left to remove.
    const QJsonObject again = RunCliJson(m_dir.Path(), {"cards", "expire"}).object();
    EXPECT_EQ(again["cards"].toInt(), 0);
}

TEST_F(CliSiteCards, CheckTellsAcceptedRefusedAndUnreachableApart)
{
    // Door 2's password does not match the stored one; Door 3 never answers HTTP.
    Start({Door(1, {"C1"}), Door(2, {}, "auth=basic user=admin password=wrong"),
           Door(3, {}, "http-fault=noanswer")});
    // Door 1's file before the check, to show the check writes nothing to a device.
    const QByteArray before = [&] {
        QFile f(CardsFile(m_devices[0]));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const CliResult r = Run({"--json", "devices", "check", "--all"});
    // Exit 3 because one device refused and one could not be reached; results keep the devices'
    // order.
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    const QJsonArray results = QJsonDocument::fromJson(r.out).object()["devices"].toArray();
    ASSERT_EQ(results.size(), 3) << r.out.toStdString();
    const char* expected[] = {"reachable, credentials accepted", "reachable, credentials refused",
                              "unreachable"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(results[i]["result"].toString(), expected[i]) << i;
        EXPECT_GE(results[i]["milliseconds"].toDouble(), 0);
    }
    EXPECT_EQ(results[1]["httpStatus"].toInt(), 401);
    EXPECT_EQ(StoredCodes(1), QStringList{"C1"}) << "nothing stored";
    EXPECT_TRUE(Pending().isEmpty());
    QFile f(CardsFile(m_devices[0]));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // A single device whose credentials are accepted exits 0 and reports its time in ms.
    const CliResult one = Run({"devices", "check", "Door 1"});
    EXPECT_EQ(one.exitCode, 0);
    EXPECT_TRUE(one.out.contains("reachable, credentials accepted")) << one.out.toStdString();
    EXPECT_TRUE(one.out.contains(" ms")) << one.out.toStdString();
}

} // namespace
