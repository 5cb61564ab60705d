#pragma once
#include "records/DeviceRecord.h"

#include <vector>

// Where a device link's status reports and on-line marks go, so the link
// knows what a report says and the store how it is kept. A call the link has
// begun always runs to its end: a link that stops waits for it.
class IReportSink {
public:
    enum Outcome {
        kFailed = -1, // could not be stored
        kUnknown = 0, // no stored device has this MAC
        kStored = 1,
    };

    virtual ~IReportSink() = default;

    // One outcome per report, in order; the reports are stored together where
    // the store allows, each of them whole or not at all.
    virtual std::vector<Outcome> SaveReports(const std::vector<DeviceRecord>& reports) = 0;
    // Every stored device off-line, before an invitation. 0, or -1 when it failed.
    virtual int MarkAllOffline() = 0;
    // True when devices are stored and none of them reads on-line.
    virtual bool NoStoredDeviceOnline() = 0;
};
