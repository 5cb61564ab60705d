/*
 * Tests the worker threads that move a device's card list to and from a simulated door phone on a
 * local address. Each transfer prepares a job from a device ID, IP and MAC, runs the worker on a
 * thread of its own, and checks the message the worker leaves for the window. A download lands in
 * the device's UpdateFrom folder and merges into the store under the device's owner key; an upload
 * writes the owner's cards to the UpdateTo file and sends it. HTTP faults, authentication settings
 * from Setting.ini and refused MACs decide which message comes back.
 */
#include "transfer/DeviceSync.h"
#include "TransferTestSupport.h"
#include "cardlist/RfKeyXml.h"
#include "store/CppSQLite3DB.h"
#include "store/DbAccess.h"
#include "support/StoreLists.h"
#include "support/TestProgramDir.h"
#include "tools/devsim/web/SimWebServer.h"
#include "transfer/DeviceWorkDirs.h"

#include <QDir>
#include <map>
#include <thread>

namespace {

using Fault = SimWebServer::Fault;
using Auth = SimWebServer::Auth;

const QString kMac = QStringLiteral("001122AABBCC");
const QString kIp = QStringLiteral("127.0.0.20");

CDbAccess* Db()
{
    return CDbAccess::GetInstance();
}

CardRecord Card(const QString& code, int owner, const QString& name)
{
    CardRecord c;
    c.Code = code;
    c.Name = name;
    c.DoorNumber = QStringLiteral("2");
    c.Wed = 1;
    c.TimeStart = QStringLiteral("06:00");
    c.TimeEnd = QStringLiteral("22:00");
    c.Owner = OwnerKey(owner);
    return c;
}

int RunWorker(int (*worker)(SyncJob*), SyncJob& job)
{
    // The job points at this status; every run must leave it at 2.
    std::atomic<int> status{0};
    job.Status = &status;
    int result = -5;
    // Joined at once, so the locals the thread writes outlive it.
    std::thread t([&] { result = worker(&job); });
    t.join();
    EXPECT_EQ(status.load(), 2);
    return result;
}

class DeviceSync : public ::testing::Test {
protected:
    // The simulated device listens on kIp before each case; if it cannot start, the case stops
    // there.
    void SetUp() override { ASSERT_TRUE(device.Start(kIp.toStdString())); }

    // The worker shows nothing itself: it leaves its message for the window.
    QStringList Said(const SyncJob& job)
    {
        // Anything recorded here would be a message box raised from the worker thread.
        EXPECT_EQ(messages.Take(), QStringList()) << "a box from the worker thread";
        return {Shown(job.Message)};
    }

    // Update From Device of device 12; returns the message to show.
    QStringList UpdateFrom()
    {
        SyncJob job;
        // The download is for device 12, so its cards are stored under owner key 12.
        EXPECT_EQ(PrepareUpdateFromDevice(12, kIp, kMac, job), 0);
        EXPECT_EQ(RunWorker(UpdateFromDeviceThread, job), 0);
        return Said(job);
    }
    QStringList UpdateTo(int deviceId)
    {
        SyncJob job;
        EXPECT_EQ(PrepareUpdateToDevice(deviceId, kIp, kMac, job), 0);
        EXPECT_EQ(RunWorker(UpdateToDeviceThread, job), 0);
        return Said(job);
    }

    TestProgramDir dir;
    SimWebServer device;
    MessageRecorder messages;
};

} // namespace

TEST_F(DeviceSync, UpdateFromDeviceMergesIntoTheDevicesCards)
{
    const QString name32(32, QLatin1Char('N'));
    // Two keys: SHARED with every field set, and NEW with a 32-character name and no other fields.
    const QByteArray served =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KeyData>\r\n"
        "    <Key ID=\"1\" Name=\"From device\" Code=\"SHARED\" DoorNum=\"34\" Mon=\"1\" Tue=\"1\" "
        "TimeStart=\"01:00\" TimeEnd=\"02:00\" DoorWebRelay=\"5\" Tags=\"2\" Frequency=\"7\"/>\r\n"
        "    <Key ID=\"2\" Name=\"" +
        name32.toUtf8() + "\" Code=\"NEW\"/>\r\n</KeyData>\r\n";
    device.SetCardList(served.toStdString());
    Save(Card(QStringLiteral("SHARED"), 12, QStringLiteral("Local")));
    Save(Card(QStringLiteral("LOCALONLY"), 12, QStringLiteral("Stays")));
    // SHARED exists for device 12 and also for owner 2; only device 12's row may change.
    Save(Card(QStringLiteral("SHARED"), 2, QStringLiteral("Other owner")));
    const QString workFile =
        dir.File(QStringLiteral("Devices/UpdateFrom/001122AABBCC/001122AABBCC.xml"));
    WriteAll(dir.File(QStringLiteral("Devices/UpdateFrom/001122AABBCC.stale")), "x");

    EXPECT_EQ(UpdateFrom(), QStringList{Shown(QStringLiteral("Updating Succeeded."))});

    const auto requests = device.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/api/rfkey/export");
    EXPECT_EQ(ReadAll(workFile), served);
    // The merge keeps LOCALONLY, adds NEW, and overwrites SHARED's name; NEW is stored with an
    // empty name.
    EXPECT_EQ(Cards(12), (std::map<QString, QString>{
                             {QStringLiteral("LOCALONLY"), QStringLiteral("Stays")},
                             {QStringLiteral("NEW"), QString()},
                             {QStringLiteral("SHARED"), QStringLiteral("From device")}}));
    EXPECT_EQ(Cards(2), (std::map<QString, QString>{
                            {QStringLiteral("SHARED"), QStringLiteral("Other owner")}}));

    CardRecord* list = Db()->ListCards(OwnerKey(12));
    ASSERT_NE(list, nullptr);
    const CardRecord& shared = *list; // the existing row, overwritten in place
    EXPECT_EQ(shared.Code, QStringLiteral("SHARED"));
    EXPECT_EQ(shared.DoorNumber, QStringLiteral("34"));
    // Fields the device's key leaves out are reset rather than kept: Wed was 1 locally and comes
    // back 0, DoorNumber goes from 2 to 34, TimeEnd from 22:00 to 02:00.
    EXPECT_EQ((std::vector<int>{shared.Mon, shared.Tue, shared.Wed, shared.WebRelay, shared.Tags,
                                shared.Frequency}),
              (std::vector<int>{1, 1, 0, 5, 2, 7}));
    EXPECT_EQ(shared.TimeEnd, QStringLiteral("02:00"));
    FreeCardList(list);
}

TEST_F(DeviceSync, UpdateFromDeviceStoresAllButRefusedCardsAndSaysItFailed)
{
    // More cards than one group of the reader, the refused ones in different groups.
    QByteArray served = "<KeyData>\n";
    for (int i = 0; i < 1200; ++i)
        served += "<Key Code=\"" + QByteArray::number(i) + "\"/>\n";
    device.SetCardList((served + "</KeyData>\n").toStdString());
    // The trigger refuses inserting codes 7 and 1100, so two cards of the download fail to store.
    CppSQLite3DB::GetInstance().Execute(QStringLiteral(
        "create trigger RefuseSome before insert on RfcardInfo when new.Code in ('7', '1100') "
        "begin select raise(abort, 'refused'); end"));

    EXPECT_EQ(UpdateFrom(),
              QStringList{Shown(QStringLiteral("Update failed\uFF0Cplease try again."))});
    const auto stored = Cards(12);
    // All 1200 sent less the 2 refused are stored, even though the message says the update failed.
    EXPECT_EQ(stored.size(), 1198u);
    EXPECT_EQ(stored.count(QStringLiteral("7")) + stored.count(QStringLiteral("1100")), 0u);
}

TEST_F(DeviceSync, UpdateFromDeviceClearsEarlierDownloads)
{
    const QString stale = dir.File(QStringLiteral("Devices/UpdateFrom/001122AABBCC/old.xml"));
    ASSERT_TRUE(QDir().mkpath(dir.File(QStringLiteral("Devices/UpdateFrom/001122AABBCC/sub"))));
    WriteAll(stale, "<KeyData/>");
    device.SetFault(Fault::Status404);
    // A 404 leaves nothing to merge, yet the earlier file is deleted while the subfolder stays.
    UpdateFrom();
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QDir(dir.File(QStringLiteral("Devices/UpdateFrom/001122AABBCC/sub"))).exists());
}

TEST_F(DeviceSync, UpdateFromDeviceOutcomes)
{
    Save(Card(QStringLiteral("KEEP"), 12, QStringLiteral("Kept")));
    const QString ok = QStringLiteral("Updating Succeeded.");
    const QString failed = QStringLiteral("Update failed\uFF0Cplease try again.");
    struct Case {
        Fault fault;
        Auth auth;
        QString message;
    };
    // An empty or malformed 200 still counts as success; 400 reads as a bad command; 401, 403 and
    // a Basic challenge met without saved credentials read as failed authentication; 404 and 500
    // give the general failure.
    const Case cases[] = {
        {Fault::Empty200, Auth::None, ok},
        {Fault::Malformed, Auth::None, ok},
        {Fault::Status400, Auth::None, QStringLiteral("Error command.")},
        {Fault::Status401, Auth::None, QStringLiteral("Authentication failed.")},
        {Fault::Status403, Auth::None, QStringLiteral("Authentication failed.")},
        {Fault::None, Auth::Basic, QStringLiteral("Authentication failed.")},
        {Fault::Status404, Auth::None, failed},
        {Fault::Status500, Auth::None, failed},
    };
    for (const Case& c : cases) {
        device.SetFault(c.fault);
        device.SetAuth(c.auth, "admin", "right");
        EXPECT_EQ(UpdateFrom(), QStringList{Shown(c.message)}) << int(c.fault);
    }
    // None of the cases stored anything, so only KEEP remains.
    EXPECT_EQ(Cards(12).size(), 1u) << "nothing stored";
    // The comma in the message is the full-width one, three bytes in UTF-8.
    EXPECT_EQ(failed.toUtf8(), QByteArray("Update failed\xef\xbc\x8cplease try again."));
}

TEST_F(DeviceSync, NoAnswerGivesUpdateFailed)
{
    device.SetFault(Fault::NoAnswer);
    EXPECT_EQ(UpdateFrom(),
              QStringList{Shown(QStringLiteral("Update failed\uFF0Cplease try again."))});
    // With no answer, the download is tried three times before it gives up.
    EXPECT_EQ(device.Requests().size(), 3u) << "three attempts";
}

TEST_F(DeviceSync, UpdateToDeviceSendsTheCardsInAscendingId)
{
    // Saved in the order B, A, X, C, so IDs ascend that way; the sent file must follow the IDs,
    // not the codes.
    Save(Card(QStringLiteral("B"), 7, QStringLiteral("second")));
    Save(Card(QStringLiteral("A"), 7, QStringLiteral("third")));
    Save(Card(QStringLiteral("X"), 77, QStringLiteral("not this device")));
    Save(Card(QStringLiteral("C"), 7, QStringLiteral("fourth")));

    EXPECT_EQ(UpdateTo(7), QStringList{Shown(QStringLiteral("Updating Succeeded."))});
    const QString sent = dir.File(QStringLiteral("Devices/UpdateTo/001122AABBCC/001122AABBCC.xml"));
    // The uploaded body equals the work file, and both equal what WriteRfxmlFile makes from the
    // owner's list.
    EXPECT_EQ(QByteArray::fromStdString(device.CardList()), ReadAll(sent));

    CardRecord* expected = Db()->ListCards(OwnerKey(7));
    const QString expectedPath = dir.File(QStringLiteral("expected.xml"));
    ASSERT_EQ(WriteRfxmlFile(expected, expectedPath.toUtf8().constData()), 0);
    FreeCardList(expected);
    EXPECT_EQ(QByteArray::fromStdString(device.CardList()), ReadAll(expectedPath));

    const auto requests = device.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/api/rfkey/import");
    // The list goes to the import path as plain text.
    EXPECT_EQ(requests[0].reqformat, "plain");
}

TEST_F(DeviceSync, LineBreaksAndTabsComeBackFromTheDevice)
{
    // A name with CR LF, a tab, a lone CR and a lone LF goes up for device 7; the simulator keeps
    // what it received and serves it back, so the download for device 12 must store the same name.
    const QString name = QStringLiteral("a\r\nb\tc\rd\ne");
    Save(Card(QStringLiteral("CTRL"), 7, name));
    EXPECT_EQ(UpdateTo(7), QStringList{Shown(QStringLiteral("Updating Succeeded."))});
    EXPECT_EQ(UpdateFrom(), QStringList{Shown(QStringLiteral("Updating Succeeded."))});
    EXPECT_EQ(Cards(12), (std::map<QString, QString>{{QStringLiteral("CTRL"), name}}));
}

TEST_F(DeviceSync, UpdateToDeviceWithoutCardsAndItsFailures)
{
    EXPECT_EQ(UpdateTo(9), QStringList{Shown(QStringLiteral("Updating Succeeded."))});
    EXPECT_EQ(QByteArray::fromStdString(device.CardList()),
              QByteArray(
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeyData>\n    < />\n</KeyData>\n"));

    // Against a Digest challenge the upload fails until the default section holds the right user
    // and password.
    device.SetAuth(Auth::Digest, "admin", "right");
    EXPECT_EQ(UpdateTo(9), QStringList{Shown(QStringLiteral("Authentication failed."))});
    ASSERT_EQ(SaveHttpAuthSettings(2, QStringLiteral("admin"), QStringLiteral("right")), 0);
    EXPECT_EQ(UpdateTo(9), QStringList{Shown(QStringLiteral("Updating Succeeded."))});
    device.SetFault(Fault::Status400);
    EXPECT_EQ(UpdateTo(9), QStringList{Shown(QStringLiteral("Error command."))});
    // Only the two successful uploads count; the refused one and the one answered with 400 do not.
    EXPECT_EQ(device.UploadCount(), 2);
}

// The window's one-device path takes the device's own section when the file
// holds it, read afresh for each transfer, and the default again after "Use
// Default".
TEST_F(DeviceSync, DevicesOwnCredentialsOverrideTheDefault)
{
    // The device wants lobby and own-pass, while the default section holds admin and site-pass, so
    // the first download fails.
    device.SetAuth(Auth::Digest, "lobby", "own-pass");
    ASSERT_EQ(SaveHttpAuthSettings(2, QStringLiteral("admin"), QStringLiteral("site-pass")), 0);
    EXPECT_EQ(UpdateFrom(), QStringList{Shown(QStringLiteral("Authentication failed."))});

    // Written straight into the file between transfers, the small-letter device section is picked
    // up on the next transfer.
    WriteAll(dir.File(QStringLiteral("config/Setting.ini")),
             "[HttpAuth]\nAuthMode=2\nUser=admin\nPassword=site-pass\n"
             "[httpauth.001122aabbcc]\nAuthMode=2\nUser=lobby\nPassword=own-pass\n");
    EXPECT_EQ(UpdateFrom(), QStringList{Shown(QStringLiteral("Updating Succeeded."))});
    EXPECT_EQ(UpdateTo(12), QStringList{Shown(QStringLiteral("Updating Succeeded."))});
    EXPECT_EQ(device.UploadCount(), 1);

    ASSERT_EQ(RemoveDeviceHttpAuthSettings(kMac), 0);
    // Once the device's section is removed, the default's credentials are used again and fail.
    EXPECT_EQ(UpdateTo(12), QStringList{Shown(QStringLiteral("Authentication failed."))});
}

TEST(DeviceWorkDirs, NamesAndRefusedMacs)
{
    TestProgramDir dir;
    // The work paths all hang off the program directory's Devices folder, named by the MAC.
    EXPECT_EQ(GetDevicesDir(), dir.Path() + QStringLiteral("/Devices"));
    EXPECT_EQ(GetUpdateToFile(kMac),
              dir.Path() + QStringLiteral("/Devices/UpdateTo/001122AABBCC/001122AABBCC.xml"));
    EXPECT_EQ(GetUpdateFromDir(kMac),
              dir.Path() + QStringLiteral("/Devices/UpdateFrom/001122AABBCC"));
    // Empty, dot-dot, path-like and blank-holding MACs give no folder, and preparing a job for
    // them fails with -1.
    for (const char* mac : {"", "..", "../../etc", "AA/BB", "a b"}) {
        EXPECT_TRUE(GetUpdateToDir(QString::fromUtf8(mac)).isEmpty()) << mac;
        SyncJob job;
        EXPECT_EQ(PrepareUpdateFromDevice(1, kIp, QString::fromUtf8(mac), job), -1) << mac;
    }
    // A worker given no job returns -1.
    EXPECT_EQ(UpdateFromDeviceThread(nullptr), -1);
    EXPECT_EQ(UpdateToDeviceThread(nullptr), -1);
}
