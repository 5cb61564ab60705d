/*
 * Exercises the device table of the CDbAccess singleton on every storage backend, starting each
 * case from the store that BackendTest prepares. Devices are inserted through the Device helper
 * and checked through the insert, lookup, update, state, search and HTTPS methods. List calls
 * return linked DeviceRecord chains, which Ids flattens to their IDs in list order and frees. The
 * expected IDs assume an empty table at the start of each case, so the first insert gets ID 1.
 */
#include "store/DbAccess.h"
#include "support/StoreBackends.h"

#include <gtest/gtest.h>

namespace {

CDbAccess* Db()
{
    return CDbAccess::GetInstance();
}

DeviceRecord Device(const QString& mac, const QString& ip, const QString& name, int state = 0)
{
    DeviceRecord r;
    r.Type = 3;
    r.State = state;
    r.Model = QStringLiteral("R20");
    r.MAC = mac;
    r.IP = ip;
    r.LocalName = name;
    r.Firmware = QStringLiteral("20.0.1.5");
    return r;
}

// Takes ownership of the chain and frees it after walking next, so the pointer passed in must not
// be used afterwards; a null head yields an empty vector.
std::vector<int> Ids(DeviceRecord* head)
{
    std::vector<int> ids;
    for (DeviceRecord* r = head; r; r = r->next)
        ids.push_back(r->ID);
    FreeDeviceList(head);
    return ids;
}

class DeviceTable : public BackendTest {};

} // namespace

TEST_P(DeviceTable, InsertAssignsIdsThatAreNeverReused)
{
    DeviceRecord r =
        Device(QStringLiteral("0C1105AABBCC"), QStringLiteral("10.0.0.5"), QStringLiteral("Gate"));
    // A preset ID is not used: the insert assigns 1.
    r.ID = 55;
    ASSERT_EQ(Db()->InsertDevice(r), 0);
    ASSERT_EQ(Db()->InsertDevice(Device(QStringLiteral("0C1105AABBCD"), QStringLiteral("10.0.0.6"),
                                        QStringLiteral("Hall"))),
              0);
    EXPECT_EQ(Ids(Db()->ListDevices(QString())), (std::vector<int>{1, 2}));

    // After ID 2 is deleted, the next insert gets 3 rather than 2, so IDs only grow.
    ASSERT_EQ(Db()->DeleteDeviceById(2), 0);
    ASSERT_EQ(Db()->InsertDevice(Device(QStringLiteral("0C1105AABBCE"), QStringLiteral("10.0.0.7"),
                                        QStringLiteral("Lift"))),
              0);
    EXPECT_EQ(Ids(Db()->ListDevices(QString())), (std::vector<int>{1, 3}));

    DeviceRecord read;
    ASSERT_EQ(Db()->GetDeviceById(1, &read), 0);
    EXPECT_EQ(read.ID, 1);
    EXPECT_EQ(read.Type, 3);
    EXPECT_EQ(read.Model, QStringLiteral("R20"));
    EXPECT_EQ(read.IP, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(read.MAC, QStringLiteral("0C1105AABBCC"));
    EXPECT_EQ(read.LocalName, QStringLiteral("Gate"));
    EXPECT_EQ(read.Firmware, QStringLiteral("20.0.1.5"));
}

TEST_P(DeviceTable, LookupsByIdNameAndMac)
{
    Db()->InsertDevice(
        Device(QStringLiteral("0C1105AABBCC"), QStringLiteral("10.0.0.5"), QStringLiteral("Gate")));

    // A missing ID returns 0 and leaves the output record as the caller set it, so callers cannot
    // tell "not found" from the return code alone.
    DeviceRecord untouched;
    untouched.LocalName = QStringLiteral("as given");
    EXPECT_EQ(Db()->GetDeviceById(99, &untouched), 0);
    EXPECT_EQ(untouched.LocalName, QStringLiteral("as given"));
    EXPECT_EQ(Db()->GetDeviceById(1, nullptr), -1);

    DeviceRecord byName;
    EXPECT_EQ(CDbAccess::GetInstance()->GetDeviceByLocalName(QStringLiteral("Gate"), &byName), 0);
    EXPECT_EQ(byName.ID, 1);

    EXPECT_EQ(CDbAccess::GetInstance()->DeviceMacExists(QStringLiteral("0C1105AABBCC")), 1);
    // A device reporting its MAC in lower case is the same device.
    EXPECT_EQ(CDbAccess::GetInstance()->DeviceMacExists(QStringLiteral("0c1105aabbcc")), 1);
    // One character short of a stored MAC gives 0, so the whole value must match, not a prefix.
    EXPECT_EQ(CDbAccess::GetInstance()->DeviceMacExists(QStringLiteral("0C1105AABBC")), 0);
}

TEST_P(DeviceTable, UpdatesKeepWhatTheyDoNotName)
{
    Db()->InsertDevice(Device(QStringLiteral("0C1105AABBCC"), QStringLiteral("10.0.0.5"),
                              QStringLiteral("Gate"), 1));

    // The report differs from the stored row in everything but the MAC, which matches only when
    // case is ignored.
    DeviceRecord report;
    report.Type = 7;
    report.Model = QStringLiteral("X91");
    report.IP = QStringLiteral("10.0.0.9");
    report.Firmware = QStringLiteral("91.1.2.3");
    report.MAC = QStringLiteral("0c1105aabbcc");
    report.LocalName = QStringLiteral("ignored");
    EXPECT_EQ(CDbAccess::GetInstance()->UpdateDeviceByMac(report), 0);
    DeviceRecord r;
    Db()->GetDeviceById(1, &r);
    // The update by MAC takes type and IP from the report but keeps the stored LocalName and
    // State.
    EXPECT_EQ(r.Type, 7);
    EXPECT_EQ(r.IP, QStringLiteral("10.0.0.9"));
    EXPECT_EQ(r.LocalName, QStringLiteral("Gate"));
    EXPECT_EQ(r.State, 1);

    r.LocalName = QStringLiteral("Front gate");
    r.State = 0;
    EXPECT_EQ(Db()->UpdateDeviceById(r), 0);
    DeviceRecord again;
    Db()->GetDeviceById(1, &again);
    EXPECT_EQ(again.LocalName, QStringLiteral("Front gate"));
    EXPECT_EQ(again.State, 1) << "the update by ID leaves the state alone";
}

TEST_P(DeviceTable, StatesCountsAndListsBySearch)
{
    Db()->InsertDevice(
        Device(QStringLiteral("0C1105000001"), QStringLiteral("10.0.0.5"), QStringLiteral("Gate")));
    Db()->InsertDevice(Device(QStringLiteral("0C1105000002"), QStringLiteral("192.168.1.20"),
                              QStringLiteral("Hall 10.0.")));
    Db()->InsertDevice(Device(QStringLiteral("0C1105000003"), QStringLiteral("172.16.0.1"),
                              QStringLiteral("Lift_A")));
    Db()->InsertDevice(Device(QStringLiteral("0C1105000004"), QStringLiteral("172.16.0.2"),
                              QStringLiteral("LiftxA")));

    // An empty MAC makes SetDeviceState apply to every row; the reset that follows clears them all
    // again, so only devices 1 and 3 end up in state 1.
    EXPECT_EQ(Db()->SetDeviceState(QString(), 1), 0);
    EXPECT_EQ(Db()->CountDevicesByState(1, QString()), 4) << "an empty MAC sets every device";
    EXPECT_EQ(Db()->ResetDeviceStates(), 0);
    EXPECT_EQ(Db()->SetDeviceState(QStringLiteral("0C1105000003"), 1), 0);
    EXPECT_EQ(Db()->SetDeviceState(QStringLiteral("0C1105000001"), 1), 0);
    // Both state lists come back in ascending ID order.
    EXPECT_EQ(Ids(Db()->ListDevicesByState(1, QString())), (std::vector<int>{1, 3}));
    EXPECT_EQ(Ids(Db()->ListDevicesByState(0, QString())), (std::vector<int>{2, 4}));

    const std::pair<const char*, int> searches[] = {
        {"10.0.", 2},    // IP of one, name of another
        {"gate", 1},     // letters match whatever their case
        {"lift_a", 2},   // '_' is a wildcard: matches Lift_A and LiftxA
        {"0C1105%4", 1}, // '%' is a wildcard
        {"20.0.1", 4},   // firmware
        {"nothing", 0},
    };
    // For each search text the count and the number of listed rows must agree.
    for (auto [text, want] : searches) {
        EXPECT_EQ(Db()->CountDevices(QString::fromUtf8(text)), want) << text;
        EXPECT_EQ(int(Ids(Db()->ListDevices(QString::fromUtf8(text))).size()), want) << text;
    }
    // "lift" matches devices 3 and 4; only 3 is in state 1, so the count is 1 and the state 0 list
    // holds just 4.
    EXPECT_EQ(Db()->CountDevicesByState(1, QStringLiteral("lift")), 1);
    EXPECT_EQ(Ids(Db()->ListDevicesByState(0, QStringLiteral("lift"))), (std::vector<int>{4}));
}

// A 63-character name reads back whole, while a 64-character one reads back empty, as does a NULL
// model; the row's other fields still read normally.
TEST_P(DeviceTable, OverlongStoredTextsReadBackEmpty)
{
    Db()->InsertDevice(Device(QStringLiteral("0C1105AABBCC"), QStringLiteral("10.0.0.5"),
                              QString(63, QLatin1Char('n'))));
    Db()->InsertDevice(Device(QStringLiteral("0C1105AABBCD"), QStringLiteral("10.0.0.5"),
                              QString(64, QLatin1Char('n'))));
    // Raw SQL through Store() is the only way to store a NULL here, as the record API writes
    // strings.
    Store().Execute(QStringLiteral("update Devices set Model=NULL where ID=2"));
    DeviceRecord fits, tooLong;
    Db()->GetDeviceById(1, &fits);
    Db()->GetDeviceById(2, &tooLong);
    EXPECT_EQ(fits.LocalName.size(), 63);
    EXPECT_TRUE(tooLong.LocalName.isEmpty());
    EXPECT_TRUE(tooLong.Model.isEmpty());
    EXPECT_EQ(tooLong.MAC, QStringLiteral("0C1105AABBCD"));
}

TEST_P(DeviceTable, ApostrophesStayInsideTheirLiteral)
{
    // All four names share one MAC, and each insert must still succeed, giving four rows.
    const QString hostile[] = {QStringLiteral("O'Brien"),
                               QStringLiteral("x'); drop table Devices;--"), QStringLiteral("''"),
                               QStringLiteral("a' or '1'='1")};
    for (const QString& name : hostile) {
        DeviceRecord r = Device(QStringLiteral("0C1105AABBCC"), QStringLiteral("10.0.0.5"), name);
        ASSERT_EQ(Db()->InsertDevice(r), 0) << name.toStdString();
    }
    for (const QString& name : hostile) {
        DeviceRecord r;
        ASSERT_EQ(Db()->GetDeviceByLocalName(name, &r), 0);
        EXPECT_EQ(r.LocalName, name);
        // Each name, used as a search text, matches only its own row.
        EXPECT_EQ(Db()->CountDevices(name), 1) << name.toStdString();
    }
    EXPECT_EQ(Db()->CountDevices(QString()), 4);
    // A MAC made of quote and SQL text matches nothing, and setting a state by it changes no row.
    EXPECT_EQ(Db()->DeviceMacExists(QStringLiteral("' or 1=1 --")), 0);
    EXPECT_EQ(Db()->SetDeviceState(QStringLiteral("x' or '1'='1"), 1), 0);
    EXPECT_EQ(Db()->CountDevicesByState(1, QString()), 0);
}

// HTTPS rows are kept per device ID apart from the Devices table: IDs 7 and 8 were never inserted
// as devices, and a missing row still reads with a 0 return.
TEST_P(DeviceTable, HttpsMarksAndPinsPerDevice)
{
    DeviceHttpsRecord r;
    ASSERT_EQ(Db()->GetDeviceHttps(7, &r), 0);
    EXPECT_FALSE(r.Https) << "no row reads as plain HTTP";
    ASSERT_EQ(Db()->SetDeviceHttps(7, true), 0);
    ASSERT_EQ(
        Db()->SetDeviceHttpsPins(7, QStringLiteral("sha256//old'"), QStringLiteral("sha256//new")),
        0);
    // Writing a row for device 8 must not disturb the row of device 7.
    ASSERT_EQ(Db()->SetDeviceHttps(8, false), 0);
    ASSERT_EQ(Db()->GetDeviceHttps(7, &r), 0);
    EXPECT_TRUE(r.Https);
    EXPECT_EQ(r.Pin, QStringLiteral("sha256//old'"));
    EXPECT_EQ(r.OfferedPin, QStringLiteral("sha256//new"));
    // Deleting the row drops the pins as well, so the next read sees plain HTTP with an empty pin.
    ASSERT_EQ(Db()->DeleteDeviceHttps(7), 0);
    ASSERT_EQ(Db()->GetDeviceHttps(7, &r), 0);
    EXPECT_FALSE(r.Https);
    EXPECT_TRUE(r.Pin.isEmpty());
}

KV_ON_EVERY_BACKEND(DeviceTable);
