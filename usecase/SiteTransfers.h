#pragma once
#include "base/Outcome.h"
#include "fleet/FleetEngine.h"
#include "fleet/WatchReport.h"
#include "records/DeviceRecord.h"

#include <vector>

// Update From Device, Update To Device and the comparison on many stored
// devices at once: the window's Update Devices and Compare, the command
// line's pull, push and diff. Each device goes the way of the window's
// one-device buttons (CDeviceTransfer); up to Jobs() at once.
class CSiteTransfers : public CFleetEngine {
public:
    using CFleetEngine::CFleetEngine;
    using CFleetEngine::Run;

    Result<FleetSummary> Run(FleetOperation operation, const std::vector<DeviceRecord>& devices);
    // One device's list read and compared with the stored one; stores nothing.
    static Result<FleetResult> Compare(const DeviceRecord& device);
};

// A fleet run as a use case's result: done when every device was, failed
// otherwise; the message is the summary's line ("20 devices: 18 done, 2 failed").
Result<FleetSummary> Summed(FleetSummary summary);
