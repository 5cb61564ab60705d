#include "usecase/SiteTransfers.h"

FleetSummary CSiteTransfers::Run(FleetOperation operation, const std::vector<DeviceRecord>& devices)
{
    std::vector<FleetTarget> targets;
    for (const DeviceRecord& d : devices)
        targets.push_back(FleetTargetOf(d));
    return Run(operation, targets);
}

FleetResult CSiteTransfers::Compare(const DeviceRecord& device)
{
    CFleetEngine engine(1);
    return engine.Run(FleetOperation::Diff, {FleetTargetOf(device)}).results.front();
}
