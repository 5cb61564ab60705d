#pragma once
#include "base/Outcome.h"
#include "records/DeviceRecord.h"

#include <QString>
#include <vector>

// Whether each device's web interface answers and takes its credentials: the
// card-list address is asked with the credentials a transfer to the device
// would use. The answer goes to a temporary file that is dropped; nothing is
// stored and no work file is touched.
struct DeviceCheckResult {
    enum class State {
        Accepted,    // it answered and took the credentials
        Refused,     // it answered 401 or 403: the credentials are wrong
        Answered,    // it answered with another status (httpStatus says which)
        KeyChanged,  // over HTTPS it showed another key than the one pinned
        Unreachable, // no usable answer (three attempts)
    };
    DeviceRecord device;
    State state = State::Unreachable;
    long httpStatus = 0;
    qint64 milliseconds = 0; // from the first request to the last answer or give-up

    // "reachable, credentials accepted", "reachable, credentials refused",
    // "reachable, answered HTTP 500" or "unreachable".
    QString Text() const;
};

// Checks the devices, up to `jobs` at once; results in the order given. Done
// when every device took its credentials, failed otherwise; the message is
// "3 devices: 2 accepted the credentials, 1 did not".
Result<std::vector<DeviceCheckResult>> CheckDevices(const std::vector<DeviceRecord>& devices,
                                                    int jobs);
