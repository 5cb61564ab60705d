#pragma once
#include "base/Outcome.h"
#include "records/DeviceRecord.h"

// A device's key pin after a trust, and the one it replaced (empty for none).
struct TrustedPin {
    QString pinned;
    QString previous;
};

// HTTPS to a device, for the window and the command line alike: marking a
// device to be reached over HTTPS, and trusting a key it shows anew.
class CDeviceHttpsService {
public:
    // Marks the device to be reached over HTTPS (or plain HTTP again). Turning
    // it on keeps a pin recorded earlier; the first HTTPS contact records one.
    static Outcome SetHttps(const DeviceRecord& device, bool https);
    // Whether the device is marked to be reached over HTTPS (false where the
    // store cannot say).
    static bool IsHttps(int deviceId);
    // Accepts the key the device showed when it was refused; with none refused,
    // reads the key it shows now. Either becomes its pin. The value: the new
    // and the old pin.
    static Result<TrustedPin> Trust(const DeviceRecord& device);
};
