#pragma once
#include "base/Outcome.h"

#include <QString>
#include <functional>

// What a transfer with one device left beside its message.
struct TransferDetail {
    int cards = 0; // received (Update From Device) or sent (Update To Device)
    // HTTPS: the pinned key and the one the device showed instead, when the
    // transfer was refused for it; empty otherwise.
    QString keyPinned, keyShown;
};

// Update From Device and Update To Device of one device, as the window's
// buttons run them; the fleet's pulls and pushes take the same path. The
// outcome's message is the one the window shows ("Updating Succeeded.",
// "Authentication failed.", "being updated by USER on HOST"...).
class CDeviceTransfer {
public:
    // Runs the transfer itself (after the device was prepared and held): on
    // the calling thread when empty; the window runs it behind its progress
    // dialog.
    using Runner = std::function<void(const std::function<void()>& transfer)>;

    static Result<TransferDetail> UpdateFrom(int deviceId, const QString& ip, const QString& mac,
                                             const Runner& run = {});
    static Result<TransferDetail> UpdateTo(int deviceId, const QString& ip, const QString& mac,
                                           const Runner& run = {});
    // After a transfer refused for the key the device showed: that key becomes
    // the device's pin (CDeviceHttpsService::Trust). A device no longer stored
    // fails as its transfer would.
    static Outcome TrustShownKey(int deviceId);
};
