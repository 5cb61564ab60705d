#pragma once
#include "base/Outcome.h"
#include "transfer/HttpAuthSettings.h"

#include <QString>

// The credentials of the devices' web interface, for the window's Setting
// dialogs and the command line's settings auth: those every device uses, and
// a device's own that replace them for it. An empty MAC means every device's.
class CCredentials {
public:
    // The longest user and password the settings keep.
    static constexpr int kLongest = HttpAuthSettings::kTextCap - 1;

    // What a transfer to the device would use now (every device's: its own
    // section when the settings hold one, else every device's).
    static HttpAuthSettings Read(const QString& mac = QString());
    // True when the device has credentials of its own.
    static bool HasOwn(const QString& mac);
    // The section that holds them: "HttpAuth", or "HttpAuth.<MAC>"; empty for
    // a MAC that names no section.
    static QString Section(const QString& mac = QString());
    // Stores them as every device's, or as the device's own.
    static Outcome Save(const QString& mac, int authMode, const QString& user,
                        const QString& password);
    // The device uses every device's credentials again.
    static Outcome UseDefault(const QString& mac);
};
