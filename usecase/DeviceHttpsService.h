#pragma once
#include "base/Outcome.h"
#include "store/DeviceRecord.h"

// HTTPS to a device, for the window and the command line alike: marking a
// device to be reached over HTTPS, and trusting a key it shows anew.
class CDeviceHttpsService {
public:
    // Marks the device to be reached over HTTPS (or plain HTTP again). Turning
    // it on keeps a pin recorded earlier; the first HTTPS contact records one.
    static Outcome SetHttps(const DeviceRecord& device, bool https);
    // Accepts the key the device showed when it was refused; with none refused,
    // reads the key it shows now. Either becomes its pin. `pinned` and
    // `previous`, when given, receive the new and the old pin.
    static Outcome Trust(const DeviceRecord& device, QString* pinned = nullptr,
                         QString* previous = nullptr);
};
