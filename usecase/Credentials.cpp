/*
 * Routes each credential call to the every-device settings when the MAC is empty, and otherwise to
 * the device's own section. The integer result of a store call becomes an outcome with a
 * translated message.
 */
#include "usecase/Credentials.h"

#include <QCoreApplication>

namespace {
Outcome Saved(int result)
{
    // Any nonzero result from the settings store counts as a failure. The detail names the
    // settings path, so the user sees what could not be written.
    if (result != 0)
        return Outcome::Failed(QCoreApplication::translate("CCredentials", "Saving failed."),
                               HttpAuthSettingsPath());
    return Outcome::Done(QCoreApplication::translate("CCredentials", "Saving succeed"));
}
} // namespace

HttpAuthSettings CCredentials::Read(const QString& mac)
{
    return mac.isEmpty() ? ReadHttpAuthSettings() : ReadDeviceHttpAuthSettings(mac);
}

bool CCredentials::HasOwn(const QString& mac)
{
    return HasDeviceHttpAuthSettings(mac);
}

QString CCredentials::Section(const QString& mac)
{
    return mac.isEmpty() ? QStringLiteral("HttpAuth") : DeviceHttpAuthSection(mac);
}

Outcome CCredentials::Save(const QString& mac, int authMode, const QString& user,
                           const QString& password)
{
    return Saved(mac.isEmpty() ? SaveHttpAuthSettings(authMode, user, password)
                               : SaveDeviceHttpAuthSettings(mac, authMode, user, password));
}

Outcome CCredentials::UseDefault(const QString& mac)
{
    return Saved(RemoveDeviceHttpAuthSettings(mac));
}
