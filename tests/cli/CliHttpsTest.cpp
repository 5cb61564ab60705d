// A door phone behind HTTPS with a self-signed key, through kestrovane-cli
// against kestrovane-devsim: pinned at the first pull, refused when the key
// changes, let through again after devices trust.
#include "CliRun.h"
#include "cardlist/RfKeyXml.h"
#include "store/DbAccess.h"
#include "store/DeviceFields.h"
#include "support/StoreLists.h"
#include "support/TestProgramDir.h"
#include "support/TlsKeys.h"
#include "transfer/DeviceWorkDirs.h"

#include <QFile>

namespace {

class CliHttps : public testing::Test {
protected:
    // The destructor stops the simulator so it does not outlive the test.
    ~CliHttps() override { Stop(); }

    void Stop()
    {
        // terminate asks the simulator to quit, and the wait allows it up to 5 seconds. Serve
        // calls Stop too, so each Serve replaces the running door phone.
        m_devsim.terminate();
        m_devsim.waitForFinished(5000);
    }

    // The door phone with this key, serving one card.
    void Serve(const TlsKey& key, const QString& code)
    {
        Stop();
        CardRecord card;
        card.Code = code;
        card.Name = QStringLiteral("Holder");
        card.DoorNumber = QStringLiteral("1");
        const QString cards = m_dir.File(QStringLiteral("served.xml"));
        // The one-card list is written before the simulator starts, since the simulator reads it
        // from --cards.
        ASSERT_EQ(WriteRfxmlFile(&card, cards.toUtf8().constData()), 0);
        m_devsim.start(QStringLiteral(KV_DEVSIM),
                       {"--first-ip", "127.0.1.1", "--first-mac", "0C1105000001", "--count", "1",
                        "--cards", cards, "--https-key", key.pemFile, "--auth", "digest", "--user",
                        "admin", "--password", "secret"});
        // The simulator's first output line must start with "ready" before a pull is made;
        // otherwise the pull could reach a port that is not yet open.
        ASSERT_TRUE(m_devsim.waitForReadyRead(10000))
            << m_devsim.readAllStandardError().toStdString();
        ASSERT_TRUE(m_devsim.readLine().startsWith("ready"));
    }

    CliResult Run(const QStringList& args, const QByteArray& input = QByteArray())
    {
        // Pulls over HTTPS with digest auth get a 120 second limit.
        return RunCli(m_dir.Path(), args, input, 120000);
    }

    TestProgramDir m_dir;
    QProcess m_devsim;
};

} // namespace

TEST_F(CliHttps, FirstPullPinsAChangedKeyIsRefusedUntilTrusted)
{
    // The device goes straight into the store, and its work directories are created, without the
    // command line.
    const DeviceFields fields{"Door", "127.0.1.1", "0C1105000001", "20.1.2"};
    ASSERT_EQ(CDbAccess::GetInstance()->InsertDevice(NewDeviceRecord(fields)), 0);
    ASSERT_EQ(CreateDeviceWorkDirs(fields.mac), 0);
    const TlsKey first = MakeTlsKey(m_dir.Path(), QStringLiteral("first"));
    const TlsKey second = MakeTlsKey(m_dir.Path(), QStringLiteral("second"));
    // The stored credentials match the simulator's --auth digest, --user and --password arguments.
    ASSERT_EQ(Run({"settings", "auth", "--mode", "digest", "--user", "admin", "--password-stdin"},
                  "secret\n")
                  .exitCode,
              0);

    CliResult r = Run({"devices", "modify", "Door", "--https"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("HTTPS on for ID 1 ")) << r.out.toStdString();

    // The first pull meets the first key and pins it, and the card FIRST is stored for device 1.
    Serve(first, QStringLiteral("FIRST"));
    r = Run({"pull", "Door"});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(Cards(1).count(QStringLiteral("FIRST")), 1u);

    Serve(second, QStringLiteral("SECOND"));
    // With the second key, the pull ends with exit code 3. The output names both key pins and the
    // trust command with the device's MAC, and the card SECOND is not stored.
    r = Run({"pull", "Door"});
    EXPECT_EQ(r.exitCode, 3);
    for (const QString& part : {QStringLiteral("has changed"), first.pin, second.pin,
                                QStringLiteral("kestrovane-cli devices trust 0C1105000001")})
        EXPECT_TRUE(QString::fromUtf8(r.out).contains(part)) << r.out.toStdString();
    EXPECT_EQ(Cards(1).count(QStringLiteral("SECOND")), 0u) << "nothing stored";

    // devices trust prints both the old and the new pin. The next pull then succeeds and stores
    // the card SECOND.
    r = Run({"devices", "trust", "Door"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(second.pin.toUtf8()) && r.out.contains(first.pin.toUtf8()))
        << r.out.toStdString();
    r = Run({"pull", "Door"});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(Cards(1).count(QStringLiteral("SECOND")), 1u);
}
