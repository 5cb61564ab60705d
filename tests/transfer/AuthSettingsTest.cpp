/*
 * Tests reading and writing the HTTP authentication settings in config/Setting.ini of a fresh
 * program directory for each case. A default section holds mode, user and password. A device may
 * have a section of its own, found by its MAC, that replaces the default as a whole. Saving
 * changes only the keys it writes and keeps the rest of the file. The file is made private to its
 * owner. Saving is refused when the config folder is missing, the MAC names no section, a value
 * would break a line, or the file is too big to read whole.
 */
#include "TransferTestSupport.h"
#include "base/IniFile.h"
#include "support/TestProgramDir.h"

#include <QDir>
#include <sys/stat.h>

namespace {

class AuthSettings : public ::testing::Test {
protected:
    TestProgramDir dir;
    // Declared after dir: members are built in declaration order, and File needs the directory to
    // exist already.
    const QString path = dir.File(QStringLiteral("config/Setting.ini"));
};

} // namespace

TEST_F(AuthSettings, MissingFileGivesDefaultsAndSaveCreatesAPrivateFile)
{
    EXPECT_EQ(HttpAuthSettingsPath(), path);
    // The stale values show that loading a missing file resets every field to its default instead
    // of keeping what was there.
    GetHttpAuthSettings().AuthMode = 2;
    GetHttpAuthSettings().User = QStringLiteral("stale");
    LoadHttpAuthSettings();
    EXPECT_EQ(GetHttpAuthSettings().AuthMode, 0);
    EXPECT_TRUE(GetHttpAuthSettings().User.isEmpty());
    EXPECT_TRUE(GetHttpAuthSettings().Password.isEmpty());

    // The password holds a blank, an '=' and a non-ASCII letter; the file holds them unquoted and
    // in UTF-8, where ö is the two bytes C3 B6.
    ASSERT_EQ(SaveHttpAuthSettings(2, QStringLiteral("admin"), QStringLiteral("pa ss=wörd")), 0);
    EXPECT_EQ(ReadAll(path),
              QByteArray("[HttpAuth]\nAuthMode=2\nUser=admin\nPassword=pa ss=w\xc3\xb6rd\n"));
    struct stat st {};
    ASSERT_EQ(stat(path.toUtf8().constData(), &st), 0);
    // Only the owner may read or write the file, since it holds a password.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    LoadHttpAuthSettings();
    EXPECT_EQ(GetHttpAuthSettings().AuthMode, 2);
    EXPECT_EQ(GetHttpAuthSettings().User, QStringLiteral("admin"));
    EXPECT_EQ(GetHttpAuthSettings().Password, QStringLiteral("pa ss=wörd"));
}

TEST_F(AuthSettings, SaveDoesNotCreateTheConfigDirectory)
{
    // With the config folder gone, the save returns -1 and makes no folder.
    ASSERT_TRUE(QDir(dir.File(QStringLiteral("config"))).removeRecursively());
    EXPECT_EQ(SaveHttpAuthSettings(1, QStringLiteral("u"), QStringLiteral("p")), -1);
    EXPECT_FALSE(QDir(dir.File(QStringLiteral("config"))).exists());
}

TEST_F(AuthSettings, ReadsLikeTheProfileFunctions)
{
    const QString long70(70, QLatin1Char('L'));
    // Shows the reading rules at once: CRLF endings, a comment line skipped, a User key of another
    // section ignored, the section and keys matched in any case, blanks around keys and values
    // trimmed, and one pair of quotes taken off.
    WriteAll(
        path,
        ("; comment\r\n[Other]\r\nUser=not me\r\n[httpauth]\r\n  authmode = 5 \r\nUSER = \"quoted "
         "user\" \r\nPassword=" +
         long70 + "\r\n")
            .toUtf8());
    HttpAuthSettings s = ReadHttpAuthSettings();
    EXPECT_EQ(s.AuthMode, 5);
    EXPECT_EQ(s.User, QStringLiteral("quoted user"));
    // Values are cut to 63 characters, so the 70-character password reads back as its first 63.
    EXPECT_EQ(s.Password, long70.left(63));

    // The mode is read as a leading integer: a sign and leading blanks are taken, trailing text is
    // ignored, and text without digits gives 0; for example "2x" reads 2 and "abc" reads 0.
    const std::pair<const char*, int> modes[] = {
        {"-1", -1}, {"2x", 2}, {"abc", 0}, {"", 0}, {" +1", 1}};
    for (const auto& [text, mode] : modes) {
        WriteAll(path, QByteArray("[HttpAuth]\nAuthMode=") + text + "\n");
        EXPECT_EQ(ReadHttpAuthSettings().AuthMode, mode) << text;
    }
}

TEST_F(AuthSettings, WriteReplacesOneKeyAndKeepsTheRest)
{
    // The section is named in capitals, yet the save finds it: user=old is rewritten as User=new
    // in its place, Extra stays, and the missing AuthMode and Password are added at the section's
    // end, before the blank line and [Last].
    WriteAll(path, "[Other]\nUser=keep\n\n[HTTPAUTH]\nuser=old\nExtra=1\n\n[Last]\nX=y\n");
    ASSERT_EQ(SaveHttpAuthSettings(-1, QStringLiteral("new"), QString()), 0);
    EXPECT_EQ(ReadAll(path),
              QByteArray("[Other]\nUser=keep\n\n[HTTPAUTH]\nUser=new\nExtra=1\nAuthMode=-1\n"
                         "Password=\n\n[Last]\nX=y\n"));
    EXPECT_EQ(ReadHttpAuthSettings().AuthMode, -1);

    // Written directly through CIniFile, a value with a line break is refused with -1, and User
    // keeps the value saved before.
    const CIniFile ini(path);
    EXPECT_EQ(ini.WriteString(QStringLiteral("HttpAuth"), QStringLiteral("User"),
                              QStringLiteral("a\nAuthMode=1")),
              -1)
        << "a line break would forge a key";
    EXPECT_EQ(ReadHttpAuthSettings().User, QStringLiteral("new"));
}

TEST_F(AuthSettings, PasswordsComeBackExactlyAsSaved)
{
    // Reading takes surrounding blanks and one pair of quotes off, so such values go in quotes.
    const std::pair<const char*, QByteArray> cases[] = {
        {" pw ", "\" pw \""}, {"\"q\"", "\"\"q\"\""}, {"'x'", "\"'x'\""},   {"\"", "\""},
        {"a\"b'", "a\"b'"},   {"\t", "\"\t\""},       {"\"\"", "\"\"\"\""},
    };
    // For each pair, the password is saved, must appear after Password= exactly as given, and must
    // read back unchanged; edge blanks, a tab, or a matching pair of outer double or single quotes
    // make the value go in quotes, while a lone quote or mismatched quotes stay bare, e.g. "q" is
    // stored as ""q"".
    for (const auto& [password, stored] : cases) {
        ASSERT_EQ(SaveHttpAuthSettings(2, QStringLiteral("u"), QString::fromUtf8(password)), 0);
        EXPECT_TRUE(ReadAll(path).endsWith("Password=" + stored + "\n")) << password;
        EXPECT_EQ(ReadHttpAuthSettings().Password, QString::fromUtf8(password));
    }
}

TEST_F(AuthSettings, SaveLeavesAFileItCannotReadWholeAlone)
{
    // Read as empty, so a write would otherwise replace all that it holds.
    const QByteArray big = "[Other]\nKeep=" + QByteArray(CIniFile::kMaxFileSize, 'k') + "\n";
    // kMaxFileSize bytes of 'k' plus the section and key make the file longer than the limit.
    WriteAll(path, big);
    // The save returns -1 and leaves every byte as it was, and reading sees no HttpAuth section,
    // so the mode is the default 0.
    EXPECT_EQ(SaveHttpAuthSettings(1, QStringLiteral("u"), QStringLiteral("p")), -1);
    EXPECT_EQ(ReadAll(path), big);
    EXPECT_EQ(ReadHttpAuthSettings().AuthMode, 0);
}

TEST_F(AuthSettings, DeviceSectionOverridesTheDefaultAsAWhole)
{
    const QString mac = QStringLiteral("00:11:22:aa:bb:cc");
    ASSERT_EQ(SaveHttpAuthSettings(2, QStringLiteral("admin"), QStringLiteral("site")), 0);
    // With only the default section in the file, the device has no section of its own, and reading
    // for it gives the default's values.
    EXPECT_FALSE(HasDeviceHttpAuthSettings(mac));
    EXPECT_EQ(ReadDeviceHttpAuthSettings(mac).Password, QStringLiteral("site"));

    const QString long70(70, QLatin1Char('L'));
    // The device's section is named HttpAuth. plus the MAC's twelve hex digits in capitals without
    // colons, and is appended after the default; the 70-character user is cut to 63 as in the
    // default section.
    ASSERT_EQ(SaveDeviceHttpAuthSettings(mac, 1, long70, QStringLiteral("own")), 0);
    EXPECT_EQ(ReadAll(path), QByteArray("[HttpAuth]\nAuthMode=2\nUser=admin\nPassword=site\n"
                                        "[HttpAuth.001122AABBCC]\nAuthMode=1\nUser=") +
                                 long70.left(63).toUtf8() + "\nPassword=own\n");
    struct stat st {};
    ASSERT_EQ(stat(path.toUtf8().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The MAC in capitals, in small letters or with dashes finds the same section.
    for (const char* spelling : {"001122AABBCC", "001122aabbcc", "00-11-22-AA-BB-CC"}) {
        const QString m = QString::fromLatin1(spelling);
        EXPECT_TRUE(HasDeviceHttpAuthSettings(m)) << spelling;
        const HttpAuthSettings s = ReadDeviceHttpAuthSettings(m);
        EXPECT_EQ(s.AuthMode, 1);
        EXPECT_EQ(s.Password, QStringLiteral("own"));
    }
    // A MAC one digit apart has no section and gets the default's password.
    EXPECT_EQ(ReadDeviceHttpAuthSettings(QStringLiteral("001122AABBCD")).Password,
              QStringLiteral("site"));
    EXPECT_EQ(ReadHttpAuthSettings().Password, QStringLiteral("site"));

    // A hand-written section in any case counts; keys it lacks take the usual
    // defaults, not the default section's values.
    WriteAll(path, "[HttpAuth]\nAuthMode=2\nUser=admin\nPassword=site\n"
                   "[httpauth.001122aabbcc]\npassword=mine\n");
    const HttpAuthSettings own = ReadDeviceHttpAuthSettings(mac);
    // The section lacks AuthMode and User, so they come out as 0 and empty, not the default
    // section's 2 and admin.
    EXPECT_EQ(own.AuthMode, 0);
    EXPECT_EQ(own.User, QString());
    EXPECT_EQ(own.Password, QStringLiteral("mine"));
}

TEST_F(AuthSettings, UseDefaultRemovesOnlyTheDevicesSection)
{
    // A device section in capitals, the default section, and another device's section; removal by
    // the small-letter MAC drops the first section with its trailing blank line and leaves the
    // rest byte for byte.
    WriteAll(path, "[Other]\nKeep=1\n\n[HTTPAUTH.001122AABBCC]\nAuthMode=1\nPassword=x\n\n"
                   "[HttpAuth]\nAuthMode=2\n[HttpAuth.0011223344FF]\nPassword=y\n");
    EXPECT_EQ(RemoveDeviceHttpAuthSettings(QStringLiteral("001122aabbcc")), 0);
    EXPECT_EQ(ReadAll(path), QByteArray("[Other]\nKeep=1\n\n[HttpAuth]\nAuthMode=2\n"
                                        "[HttpAuth.0011223344FF]\nPassword=y\n"));
    EXPECT_FALSE(HasDeviceHttpAuthSettings(QStringLiteral("001122AABBCC")));
    // With its section gone, the device reads the default section's AuthMode of 2.
    EXPECT_EQ(ReadDeviceHttpAuthSettings(QStringLiteral("001122AABBCC")).AuthMode, 2);
    EXPECT_EQ(RemoveDeviceHttpAuthSettings(QStringLiteral("001122AABBCC")), 0) << "already gone";

    // A MAC that names no section is refused; nothing is written.
    for (const char* bad : {"", "001122AABB", "001122AABBCCDD", "00112ZAABBCC", "../../x"})
        EXPECT_EQ(SaveDeviceHttpAuthSettings(QString::fromLatin1(bad), 1, QStringLiteral("u"),
                                             QStringLiteral("p")),
                  -1)
            << bad;
    // The refused MACs are empty, too short, too long, not hex or a path, and none of them left a
    // section with an empty name.
    EXPECT_FALSE(ReadAll(path).contains("[HttpAuth.]"));

    // As with the default section, saving a device's section does not make a missing config
    // folder.
    ASSERT_TRUE(QDir(dir.File(QStringLiteral("config"))).removeRecursively());
    EXPECT_EQ(SaveDeviceHttpAuthSettings(QStringLiteral("001122AABBCC"), 1, QStringLiteral("u"),
                                         QStringLiteral("p")),
              -1);
    EXPECT_FALSE(QDir(dir.File(QStringLiteral("config"))).exists());
}
