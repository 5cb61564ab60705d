#include "transfer/HttpAuthSettings.h"

#include "base/IniFile.h"
#include "base/Log.h"
#include "base/SecretStore.h"
#include "store/DeviceFields.h"

namespace {

const QString kSection = QStringLiteral("HttpAuth");
const QString kPassword = QStringLiteral("Password");
// Longer than any password the file is meant to hold, so a move never cuts one.
constexpr int kMovedCap = 4096;

const QString kAgentSection = QStringLiteral("Agent");

// An agent's program directory keeps the passwords in its own file, readable
// by the agent's user only: a service has no desktop keyring, and one that
// runs on the machine is not the service's.
bool UsesKeyring(const CIniFile& ini)
{
    return !ini.HasSection(kAgentSection) && CSecretStore::Available();
}

// A section the file holds without a password has it in the keyring, when one runs.
HttpAuthSettings ReadSection(const CIniFile& ini, const QString& section)
{
    HttpAuthSettings s;
    s.AuthMode = ini.ReadInt(section, QStringLiteral("AuthMode"), 0);
    s.User = ini.ReadString(section, QStringLiteral("User"), QString(), HttpAuthSettings::kTextCap);
    const QString none = QStringLiteral("\n"); // no value the file can hold
    s.Password = ini.ReadString(section, kPassword, none, HttpAuthSettings::kTextCap);
    if (s.Password != none)
        return s;
    s.Password.clear();
    QString kept;
    if (ini.HasSection(section) && UsesKeyring(ini) && CSecretStore::Lookup(section, &kept))
        s.Password = kept.left(HttpAuthSettings::kTextCap - 1);
    return s;
}

// The password goes to the keyring where one runs, and the file keeps only
// the mode and the user; where none runs, or it refuses, the file keeps all three.
int WriteSection(const QString& section, int authMode, const QString& user, const QString& password)
{
    const CIniFile ini(HttpAuthSettingsPath());
    const int cap = HttpAuthSettings::kTextCap - 1;
    int result = ini.WriteString(section, QStringLiteral("AuthMode"), QString::number(authMode));
    result |= ini.WriteString(section, QStringLiteral("User"), user.left(cap));
    if (UsesKeyring(ini)) {
        const bool kept = password.isEmpty() ? CSecretStore::Clear(section)
                                             : CSecretStore::Store(section, password.left(cap));
        if (kept)
            return (result | ini.RemoveKey(section, kPassword)) == 0 ? 0 : -1;
        LogError(QStringLiteral("%s: the keyring did not take the password of [%s]; it goes to "
                                "the settings file"),
                 "WriteSection", section);
    }
    result |= ini.WriteString(section, kPassword, password.left(cap));
    return result == 0 ? 0 : -1;
}

// The name a section of the file stands for: "HttpAuth" or "HttpAuth.<MAC>"
// as the program writes it; empty for any other section.
QString CredentialSection(const QString& name)
{
    if (name.compare(kSection, Qt::CaseInsensitive) == 0)
        return kSection;
    const QString prefix = kSection + QLatin1Char('.');
    if (!name.startsWith(prefix, Qt::CaseInsensitive))
        return QString();
    return DeviceHttpAuthSection(name.mid(prefix.size()));
}

} // namespace

int MovePasswordsToKeyring()
{
    const CIniFile ini(HttpAuthSettingsPath());
    int moved = 0;
    for (const QString& name : ini.Sections()) {
        const QString section = CredentialSection(name);
        const QString password = ini.ReadString(name, kPassword, QString(), kMovedCap);
        if (section.isEmpty() || password.isEmpty())
            continue;
        // Only the keyring's confirmation lets the file's copy go.
        if (!UsesKeyring(ini))
            return moved;
        if (!CSecretStore::Store(section, password)) {
            LogError(QStringLiteral("%s: the keyring did not take the password of [%s]; the "
                                    "settings file keeps it"),
                     "MovePasswordsToKeyring", name);
            continue;
        }
        if (ini.RemoveKey(name, kPassword) != 0) {
            LogError(QStringLiteral("%s: the password of [%s] is in the keyring but could not be "
                                    "removed from the settings file"),
                     "MovePasswordsToKeyring", name);
            continue;
        }
        LogInfo(QStringLiteral("%s: the password of [%s] moved to the keyring"),
                "MovePasswordsToKeyring", name);
        ++moved;
    }
    return moved;
}

QString HttpAuthSettingsPath()
{
    return SettingsFilePath();
}

bool IsAgentProgramDir()
{
    return CIniFile(HttpAuthSettingsPath()).HasSection(kAgentSection);
}

HttpAuthSettings& GetHttpAuthSettings()
{
    static HttpAuthSettings settings;
    return settings;
}

HttpAuthSettings ReadHttpAuthSettings()
{
    return ReadSection(CIniFile(HttpAuthSettingsPath()), kSection);
}

void LoadHttpAuthSettings()
{
    GetHttpAuthSettings() = ReadHttpAuthSettings();
}

int SaveHttpAuthSettings(int authMode, const QString& user, const QString& password)
{
    return WriteSection(kSection, authMode, user, password);
}

QString DeviceHttpAuthSection(const QString& mac)
{
    const QString digits = NormaliseMac(mac, MacForm::Lenient);
    if (digits.isEmpty())
        return QString();
    return kSection + QLatin1Char('.') + digits;
}

HttpAuthSettings ReadDeviceHttpAuthSettings(const QString& mac)
{
    const CIniFile ini(HttpAuthSettingsPath());
    const QString own = DeviceHttpAuthSection(mac);
    return ReadSection(ini, !own.isEmpty() && ini.HasSection(own) ? own : kSection);
}

bool HasDeviceHttpAuthSettings(const QString& mac)
{
    const QString own = DeviceHttpAuthSection(mac);
    return !own.isEmpty() && CIniFile(HttpAuthSettingsPath()).HasSection(own);
}

int SaveDeviceHttpAuthSettings(const QString& mac, int authMode, const QString& user,
                               const QString& password)
{
    const QString own = DeviceHttpAuthSection(mac);
    return own.isEmpty() ? -1 : WriteSection(own, authMode, user, password);
}

int RemoveDeviceHttpAuthSettings(const QString& mac)
{
    const QString own = DeviceHttpAuthSection(mac);
    if (own.isEmpty())
        return 0;
    const CIniFile ini(HttpAuthSettingsPath());
    if (!ini.HasSection(own))
        return 0;
    if (UsesKeyring(ini))
        CSecretStore::Clear(own);
    return ini.RemoveSection(own);
}
