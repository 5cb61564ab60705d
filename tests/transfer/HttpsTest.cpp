// Transfers to a device reached over HTTPS with a self-signed key: pinned at
// the first contact, refused when it changes, accepted again by a trust.
#include "TransferTestSupport.h"
#include "store/DbAccess.h"
#include "store/DeviceFields.h"
#include "support/StoreLists.h"
#include "support/TestProgramDir.h"
#include "support/TlsKeys.h"
#include "tools/devsim/web/SimWebServer.h"
#include "transfer/DeviceSync.h"
#include "transfer/DeviceWorkDirs.h"
#include "transfer/HttpTransfer.h"
#include "usecase/DeviceHttpsService.h"

#include <QFileInfo>

namespace {

using Auth = SimWebServer::Auth;

// The address the simulated server listens on, also used to build the expected https URLs.
const QString kMac = QStringLiteral("001122AABBCC");
const QString kIp = QStringLiteral("127.0.0.20");

// Builds a one-card list whose Code is the given text, so a test can tell which server's list was
// pulled by looking for "AA" or "BB".
std::string List(const char* code)
{
    return std::string("<?xml version=\"1.0\"?>\n<KeyData>\n    <Key ID=\"1\" Name=\"N\" Code=\"") +
           code + "\" DoorNum=\"1\"/>\n</KeyData>\n";
}

class Https : public ::testing::Test {
protected:
    // Inserts the device, reads it back by its local name to get its ID, then turns HTTPS on for
    // it; every helper below uses that ID.
    void SetUp() override
    {
        ASSERT_EQ(Db()->InsertDevice(NewDeviceRecord({"Door", kIp, kMac, "20.1.2"})), 0);
        ASSERT_EQ(Db()->GetDeviceByLocalName(QStringLiteral("Door"), &device), 0);
        ASSERT_TRUE(CDeviceHttpsService::SetHttps(device, true).Ok());
    }

    static CDbAccess* Db() { return CDbAccess::GetInstance(); }

    // Restarts the server on port 443 with the given key file and list; stopping first lets one
    // server object switch keys between steps.
    void Serve(const QString& pemFile, const std::string& list)
    {
        server.Stop();
        ASSERT_TRUE(server.UseTls(pemFile.toStdString()));
        server.SetCardList(list);
        ASSERT_TRUE(server.Start(kIp.toStdString(), 443));
    }

    // Builds the job from the stored device and checks that HTTPS turned the export URL into an
    // https one before running it.
    SyncOutcome Pull()
    {
        SyncJob job;
        EXPECT_EQ(PrepareUpdateFromDevice(device.ID, kIp, kMac, job), 0);
        EXPECT_EQ(job.Url, QStringLiteral("https://127.0.0.20/api/rfkey/export"));
        return UpdateFromDevice(job);
    }
    SyncOutcome Push()
    {
        SyncJob job;
        EXPECT_EQ(PrepareUpdateToDevice(device.ID, kIp, kMac, job), 0);
        return UpdateToDevice(job);
    }
    DeviceHttpsRecord Stored()
    {
        DeviceHttpsRecord r;
        EXPECT_EQ(Db()->GetDeviceHttps(device.ID, &r), 0);
        return r;
    }

    TestProgramDir dir;
    DeviceRecord device;
    SimWebServer server;
};

} // namespace

TEST_F(Https, FirstPullPinsTheKeyAChangedKeyIsRefusedWithNothingMovedUntilTrusted)
{
    const TlsKey first = MakeTlsKey(dir.Path(), QStringLiteral("first"));
    const TlsKey second = MakeTlsKey(dir.Path(), QStringLiteral("second"));
    Serve(first.pemFile, List("AA"));

    SyncOutcome o = Pull();
    EXPECT_TRUE(o.Succeeded) << o.Message.toStdString();
    EXPECT_EQ(Cards(device.ID).size(), 1u);
    EXPECT_EQ(Stored().Pin, first.pin) << "the pin the openssl tool computes for the key";

    // The device comes back with another key: refused before any request.
    Serve(second.pemFile, List("BB"));
    // Counts the requests so far, so later checks can show that the refused pull and push sent
    // nothing.
    const size_t requests = server.Requests().size();
    o = Pull();
    EXPECT_FALSE(o.Succeeded);
    EXPECT_EQ(o.Result, kTransferKeyChanged);
    EXPECT_EQ(o.KeyPinned, first.pin);
    EXPECT_EQ(o.KeyShown, second.pin);
    EXPECT_EQ(o.Message, KeyChangedMessage(kMac, QStringLiteral("https://127.0.0.20/"), first.pin,
                                           second.pin));
    EXPECT_TRUE(o.Message.contains(kMac) && o.Message.contains(first.pin) &&
                o.Message.contains(second.pin))
        << o.Message.toStdString();
    // The stored cards still hold only the first list's AA card, and the update file is empty.
    EXPECT_EQ((std::map<QString, QString>{{QStringLiteral("AA"), QStringLiteral("N")}}),
              Cards(device.ID));
    EXPECT_EQ(QFileInfo(GetUpdateFromFile(kMac)).size(), 0);
    o = Push();
    EXPECT_EQ(o.Result, kTransferKeyChanged);
    EXPECT_EQ(server.Requests().size(), requests) << "nothing reached the device";
    EXPECT_EQ(server.UploadCount(), 0);
    // The pin stays on the first key, while the key that was shown is kept as the offered pin for
    // Trust to take.
    EXPECT_EQ(Stored().Pin, first.pin);
    EXPECT_EQ(Stored().OfferedPin, second.pin);

    // The installer confirms the device was given a new key.
    const Result<TrustedPin> trusted = CDeviceHttpsService::Trust(device);
    // Trust makes the offered key the pin, reports the key it replaced and clears the offer; after
    // that, pulls and pushes go through again.
    ASSERT_TRUE(trusted.Ok());
    EXPECT_EQ(trusted.value.pinned, second.pin);
    EXPECT_EQ(trusted.value.previous, first.pin);
    EXPECT_EQ(Stored().OfferedPin, QString());
    o = Pull();
    EXPECT_TRUE(o.Succeeded) << o.Message.toStdString();
    EXPECT_EQ(Cards(device.ID).count(QStringLiteral("BB")), 1u);
    EXPECT_TRUE(Push().Succeeded);
    EXPECT_EQ(server.UploadCount(), 1);
}

TEST_F(Https, BasicAndDigestOverHttps)
{
    for (const auto& [auth, mode] : {std::pair{Auth::Basic, 1}, std::pair{Auth::Digest, 2}}) {
        SCOPED_TRACE(mode);
        server.SetAuth(auth, "admin", "door secret");
        Serve(QString(), List("AA")); // a key of the server's own, made at its start
        // The server makes a new key at each start, so the pins are cleared on each pass;
        // otherwise the second pass would meet a changed key.
        ASSERT_EQ(Db()->SetDeviceHttpsPins(device.ID, QString(), QString()), 0);
        ASSERT_EQ(SaveHttpAuthSettings(mode, QStringLiteral("admin"), QStringLiteral("wrong")), 0);
        EXPECT_EQ(Pull().Message, kMsgAuthFailed);
        // The key is pinned by the handshake even though the password was then refused.
        EXPECT_FALSE(Stored().Pin.isEmpty()) << "a refused password still met the key";
        ASSERT_EQ(
            SaveHttpAuthSettings(mode, QStringLiteral("admin"), QStringLiteral("door secret")), 0);
        EXPECT_EQ(Pull().Message, kMsgUpdateSucceeded);
        const int uploads = server.UploadCount();
        EXPECT_EQ(Push().Message, kMsgUpdateSucceeded);
        EXPECT_EQ(server.UploadCount(), uploads + 1);
        const auto requests = server.Requests();
        ASSERT_FALSE(requests.empty());
        // rfind from position 0 only matches at the start, so this is a prefix check for the
        // scheme the last request carried.
        EXPECT_TRUE(requests.back().authorization.rfind(mode == 1 ? "Basic " : "Digest ", 0) == 0)
            << requests.back().authorization;
    }
}

TEST_F(Https, NoHandshakeRecordsNoPinAndAPlainDeviceStaysOnHttp)
{
    // Plain HTTP where HTTPS is expected: no key met, none recorded.
    ASSERT_TRUE(server.Start(kIp.toStdString(), 443));
    // With no handshake there is no pin and no offered key, so Trust has nothing to accept.
    EXPECT_EQ(Pull().Message, kMsgUpdateFailed);
    EXPECT_EQ(Stored().Pin, QString());
    EXPECT_FALSE(CDeviceHttpsService::Trust(device).Ok());

    // With HTTPS off the job uses http, and Trust gives the Refused outcome.
    ASSERT_TRUE(CDeviceHttpsService::SetHttps(device, false).Ok());
    SyncJob job;
    ASSERT_EQ(PrepareUpdateFromDevice(device.ID, kIp, kMac, job), 0);
    EXPECT_EQ(job.Url, QStringLiteral("http://127.0.0.20/api/rfkey/export"));
    EXPECT_EQ(CDeviceHttpsService::Trust(device).kind, Outcome::Kind::Refused);
}
