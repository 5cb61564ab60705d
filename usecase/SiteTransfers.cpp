/*
 * Turns fleet engine runs into use-case results: stored devices become fleet targets, and each
 * run's summary or single result becomes a done or failed outcome with its message, the value kept
 * alongside.
 */
#include "usecase/SiteTransfers.h"

Result<FleetSummary> Summed(FleetSummary summary)
{
    const QString line = summary.Line();
    const Outcome outcome = summary.AllDone() ? Outcome::Done(line) : Outcome::Failed(line);
    return {outcome, std::move(summary)};
}

Result<FleetSummary> CSiteTransfers::Run(FleetOperation operation,
                                         const std::vector<DeviceRecord>& devices)
{
    std::vector<FleetTarget> targets;
    for (const DeviceRecord& d : devices)
        targets.push_back(FleetTargetOf(d));
    // The inherited Run on targets does the work, up to this engine's job count at once.
    return Summed(Run(operation, targets));
}

Result<FleetResult> CSiteTransfers::Compare(const DeviceRecord& device)
{
    CFleetEngine engine(1);
    FleetResult result = engine.Run(FleetOperation::Diff, {FleetTargetOf(device)}).results.front();
    // Any fleet outcome but Done counts as failed.
    const Outcome outcome = result.outcome == FleetOutcome::Done ? Outcome::Done(result.message)
                                                                 : Outcome::Failed(result.message);
    return {outcome, std::move(result)};
}
