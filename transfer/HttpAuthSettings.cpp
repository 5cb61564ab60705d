#include "transfer/HttpAuthSettings.h"

#include "base/IniFile.h"
#include "store/DeviceFields.h"

namespace {

const QString kSection = QStringLiteral("HttpAuth");

HttpAuthSettings ReadSection(const CIniFile& ini, const QString& section)
{
    HttpAuthSettings s;
    s.AuthMode = ini.ReadInt(section, QStringLiteral("AuthMode"), 0);
    s.User = ini.ReadString(section, QStringLiteral("User"), QString(), HttpAuthSettings::kTextCap);
    s.Password =
        ini.ReadString(section, QStringLiteral("Password"), QString(), HttpAuthSettings::kTextCap);
    return s;
}

int WriteSection(const QString& section, int authMode, const QString& user, const QString& password)
{
    const CIniFile ini(HttpAuthSettingsPath());
    const int cap = HttpAuthSettings::kTextCap - 1;
    int result = ini.WriteString(section, QStringLiteral("AuthMode"), QString::number(authMode));
    result |= ini.WriteString(section, QStringLiteral("User"), user.left(cap));
    result |= ini.WriteString(section, QStringLiteral("Password"), password.left(cap));
    return result == 0 ? 0 : -1;
}

} // namespace

QString HttpAuthSettingsPath()
{
    return SettingsFilePath();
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
    return own.isEmpty() ? 0 : CIniFile(HttpAuthSettingsPath()).RemoveSection(own);
}
