// The window's Update From Device with a device whose HTTPS key changed: it
// is refused with nothing stored, and the window asks whether to trust the
// new key, naming the old and the new pin.
#include "GuiHelpers.h"
#include "Messages.h"
#include "store/DbAccess.h"
#include "support/TestProgramDir.h"
#include "tools/devsim/web/SimWebServer.h"
#include "transfer/DeviceWorkDirs.h"
#include "ui/ImgButton.h"
#include "ui/KestrovaneDlg.h"
#include "usecase/DeviceHttpsService.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// The pin stored as the device's trusted key before the window opens. The test later expects the
// simulated server's key to carry another pin, so the first update meets a changed key.
const QString kOldPin = QStringLiteral("sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=");

class HttpsWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        RecordMessages();
        DeviceRecord d;
        d.LocalName = QStringLiteral("Lobby");
        d.MAC = QStringLiteral("0C1105000001");
        d.IP = QStringLiteral("127.0.0.11");
        ASSERT_EQ(Db()->InsertDevice(d), 0);
        ASSERT_EQ(Db()->GetDeviceByLocalName(d.LocalName, &device), 0);
        CreateDeviceWorkDirs(d.MAC);
        ASSERT_TRUE(CDeviceHttpsService::SetHttps(device, true).Ok());
        // Runs after HTTPS is switched on, so the device is fetched over HTTPS with kOldPin as the
        // pin its key must match.
        ASSERT_EQ(Db()->SetDeviceHttpsPins(device.ID, kOldPin, QString()), 0);
        server.SetCardList("<?xml version=\"1.0\"?>\n<KeyData>\n    <Key ID=\"1\" Name=\"N\" "
                           "Code=\"NEWCARD\" DoorNum=\"1\"/>\n</KeyData>\n");
        // TLS is turned on before Start, at the stored device address and on port 443.
        ASSERT_TRUE(server.UseTls());
        ASSERT_TRUE(server.Start("127.0.0.11", 443));
    }
    void TearDown() override { CMessageBoxes::SetTestMode(false); }
    static CDbAccess* Db() { return CDbAccess::GetInstance(); }
    int StoredCards() { return Db()->CountCards(OwnerKey(device.ID)); }

    TestProgramDir dir;
    DeviceRecord device;
    SimWebServer server;
};

} // namespace

TEST_F(HttpsWindowTest, AChangedKeyIsRefusedAndTheWindowOffersToTrustIt)
{
    CKestrovaneDlg window(CKestrovaneDlg::CoreHooks{});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Answer 0 declines the trust question, so the download stays refused.
    CMessageBoxes::SetNextAnswer(0); // not now
    QTest::mouseClick(window.Button(CKestrovaneDlg::IDC_UPDATE_FROM), Qt::LeftButton);
    QStringList shown = TakeMessages();
    ASSERT_EQ(shown.size(), 1) << shown.join(u'|').toStdString();
    // Pins are shown cut to 28 characters and followed by an ellipsis. Of the new pin only its
    // "sha256//" start is known here, so the rest of the question is left unchecked.
    EXPECT_TRUE(shown[0].startsWith(
        QStringLiteral("The HTTPS key of 0C1105000001 has changed.\nPinned: ") + kOldPin.left(28) +
        QChar(0x2026) + QStringLiteral("\nShown now: sha256//")))
        << shown[0].toStdString();
    // A refused key stores no card and leaves the pinned key as it was.
    EXPECT_EQ(StoredCards(), 0);
    DeviceHttpsRecord https;
    ASSERT_EQ(Db()->GetDeviceHttps(device.ID, &https), 0);
    EXPECT_EQ(https.Pin, kOldPin);

    // Answer 1 accepts the new key. The question is recorded again, followed by a confirmation.
    CMessageBoxes::SetNextAnswer(1); // the installer gave the device a new key
    QTest::mouseClick(window.Button(CKestrovaneDlg::IDC_UPDATE_FROM), Qt::LeftButton);
    shown = TakeMessages();
    ASSERT_EQ(shown.size(), 2) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("Trusted the HTTPS key ")))
        << shown[1].toStdString();
    ASSERT_EQ(Db()->GetDeviceHttps(device.ID, &https), 0);
    EXPECT_NE(https.Pin, kOldPin);
    // The shortened new pin in the question matches the pin now stored.
    EXPECT_TRUE(shown[0].contains(https.Pin.left(28))) << "the shown key is the one trusted";

    // With the new key trusted, the next update downloads the one card the server lists.
    QTest::mouseClick(window.Button(CKestrovaneDlg::IDC_UPDATE_FROM), Qt::LeftButton);
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Updating Succeeded.")});
    EXPECT_EQ(StoredCards(), 1);
}
