// Passwords in the desktop's keyring where a Secret Service runs, in the
// settings file where none does. test_keyring runs under keyring-run (a
// private D-Bus session with an unlocked GNOME keyring), test_keyring_none
// with no session bus at all.
#include "../cli/CliRun.h"
#include "base/IniFile.h"
#include "base/SecretStore.h"
#include "support/TestProgramDir.h"
#include "tools/devsim/web/SimWebServer.h"
#include "transfer/HttpAuthSettings.h"
#include "transfer/HttpTransfer.h"

#include <QFile>
#include <QProcess>

namespace {

// Upper case here while kOldFile names the section in lower case; the reads below find it either
// way.
const QString kMac = QStringLiteral("001122AABBCC");

QByteArray FileText()
{
    // HttpAuthSettingsPath is the settings file under the current program directory; a file that
    // cannot be opened gives an empty array.
    QFile f(HttpAuthSettingsPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QByteArray& text)
{
    QFile f(HttpAuthSettingsPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// What the keyring holds for the key, asked with the desktop's own tool.
QString InKeyring(const TestProgramDir& dir, const QString& key)
{
    QProcess p;
    // Looks up the entry by the attributes program and key; secret-tool prints nothing when no
    // entry matches, so a missing entry reads as an empty string.
    p.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("program"),
                                            dir.Path(), QStringLiteral("key"), key});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Settings as stored before the keyring: plain-text passwords, a lower-case device section and an
// unrelated Network section that a move must keep.
const QByteArray kOldFile = "[HttpAuth]\nAuthMode=1\nUser=admin\nPassword=old secret\n\n"
                            "[Network]\nInterfaces=lo\n\n"
                            "[httpauth.001122aabbcc]\nAuthMode=2\nUser=door\nPassword=own\n";

class Keyring : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The session bus variable decides which fixture runs, and CSecretStore::Available must
        // agree with it.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "runs under keyring-run";
        ASSERT_TRUE(CSecretStore::Available());
    }
    TestProgramDir dir;
};

class NoKeyring : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "runs without a session bus";
        ASSERT_FALSE(CSecretStore::Available());
    }
    TestProgramDir dir;
};

} // namespace

TEST_F(Keyring, PasswordsGoToTheKeyringAndNotTheFile)
{
    ASSERT_EQ(SaveHttpAuthSettings(1, QStringLiteral("admin"), QStringLiteral("s3cret")), 0);
    ASSERT_EQ(SaveDeviceHttpAuthSettings(kMac, 2, QStringLiteral("door"), QStringLiteral("own")),
              0);
    // The file keeps mode and user but no Password lines, and the device section is written with
    // the MAC in upper case.
    EXPECT_EQ(FileText(), "[HttpAuth]\nAuthMode=1\nUser=admin\n"
                          "[HttpAuth.001122AABBCC]\nAuthMode=2\nUser=door\n");
    EXPECT_EQ(InKeyring(dir, QStringLiteral("HttpAuth")), QStringLiteral("s3cret"));
    EXPECT_EQ(InKeyring(dir, QStringLiteral("HttpAuth.001122AABBCC")), QStringLiteral("own"));
    // Reads merge the file with the keyring, so the password comes back although the file lacks
    // it.
    EXPECT_EQ(ReadHttpAuthSettings().Password, QStringLiteral("s3cret"));
    EXPECT_EQ(ReadDeviceHttpAuthSettings(kMac).Password, QStringLiteral("own"));

    // A transfer takes the password from the keyring.
    SimWebServer device;
    device.SetAuth(SimWebServer::Auth::Basic, "admin", "s3cret");
    device.SetCardList("<KeyData/>");
    ASSERT_TRUE(device.Start("127.0.0.20"));
    // The file holds no password, so this download can pass Basic auth only with the password from
    // the keyring.
    EXPECT_EQ(DownloadHttpFile(QStringLiteral("http://127.0.0.20/api/rfkey/export"),
                               dir.File(QStringLiteral("list.xml"))),
              kTransferOk);

    // The command line writes where the window does.
    const CliResult r = RunCli(
        dir.Path(), {"settings", "auth", "--mode", "digest", "--password-stdin"}, "from cli\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Saving succeed\n[HttpAuth] mode digest, user \"admin\", password set\n");
    EXPECT_EQ(InKeyring(dir, QStringLiteral("HttpAuth")), QStringLiteral("from cli"));
    EXPECT_FALSE(FileText().contains("Password"));

    // An emptied password and a dropped section leave the keyring too.
    ASSERT_EQ(SaveHttpAuthSettings(0, QStringLiteral("admin"), QString()), 0);
    EXPECT_EQ(InKeyring(dir, QStringLiteral("HttpAuth")), QString());
    ASSERT_EQ(RemoveDeviceHttpAuthSettings(kMac), 0);
    EXPECT_EQ(InKeyring(dir, QStringLiteral("HttpAuth.001122AABBCC")), QString());
}

TEST_F(Keyring, PasswordsInTheFileMoveToTheKeyringOnFirstStart)
{
    WriteFile(kOldFile);
    // Any start of a front end moves them; showing the settings is one.
    const CliResult r = RunCli(dir.Path(), {"settings", "auth"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "[HttpAuth] mode basic, user \"admin\", password set\n");
    // Only the Password lines are removed; blank lines, the Network section and the lower-case
    // section name stay as they were.
    EXPECT_EQ(FileText(), "[HttpAuth]\nAuthMode=1\nUser=admin\n\n[Network]\nInterfaces=lo\n\n"
                          "[httpauth.001122aabbcc]\nAuthMode=2\nUser=door\n");
    EXPECT_EQ(InKeyring(dir, QStringLiteral("HttpAuth")), QStringLiteral("old secret"));
    // The entry is keyed by the upper-case MAC although the file's section is lower case.
    EXPECT_EQ(InKeyring(dir, QStringLiteral("HttpAuth.001122AABBCC")), QStringLiteral("own"));
    EXPECT_EQ(ReadHttpAuthSettings().Password, QStringLiteral("old secret"));
    EXPECT_EQ(MovePasswordsToKeyring(), 0) << "nothing left to move";
}

TEST_F(Keyring, AnAgentsProgramDirKeepsItsPasswordsInItsFileWhateverKeyringRuns)
{
    // An [Agent] section marks the program directory as an agent's; then neither a read nor a
    // write touches the keyring.
    const QByteArray agentFile = "[Agent]\nName=site-a\n\n" + kOldFile;
    WriteFile(agentFile);
    const CliResult shown = RunCli(dir.Path(), {"settings", "auth"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err.toStdString();
    // Showing the settings left the file byte-for-byte unchanged: nothing was moved.
    EXPECT_EQ(FileText(), agentFile);
    EXPECT_EQ(ReadHttpAuthSettings().Password, QStringLiteral("old secret"));
    const CliResult r = RunCli(
        dir.Path(), {"settings", "auth", "--user", "root", "--password-stdin"}, "agent pw\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Mode 1 was kept from the file, and the new user and password were written in plain text.
    EXPECT_TRUE(FileText().contains("[HttpAuth]\nAuthMode=1\nUser=root\nPassword=agent pw\n"))
        << FileText().toStdString();
    EXPECT_EQ(InKeyring(dir, QStringLiteral("HttpAuth")), QString());
    EXPECT_EQ(MovePasswordsToKeyring(), 0);
    EXPECT_EQ(ReadDeviceHttpAuthSettings(kMac).Password, QStringLiteral("own"));
}

TEST_F(NoKeyring, TheFileKeepsThePasswordsAsDescribed)
{
    WriteFile(kOldFile);
    // Without a Secret Service the move does nothing and reports 0, and the file stays
    // byte-for-byte as written.
    EXPECT_EQ(MovePasswordsToKeyring(), 0);
    EXPECT_EQ(FileText(), kOldFile);
    ASSERT_EQ(SaveHttpAuthSettings(2, QStringLiteral("admin"), QStringLiteral("new")), 0);
    EXPECT_TRUE(FileText().startsWith("[HttpAuth]\nAuthMode=2\nUser=admin\nPassword=new\n"));
    EXPECT_EQ(ReadDeviceHttpAuthSettings(kMac).Password, QStringLiteral("own"));
    const CliResult r =
        RunCli(dir.Path(), {"settings", "auth", "--user", "root", "--password-stdin"}, "pw\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(FileText().startsWith("[HttpAuth]\nAuthMode=2\nUser=root\nPassword=pw\n"));
}
