#include "fleet/FleetResult.h"

FleetTarget FleetTargetOf(const DeviceRecord& device)
{
    return {device.ID, device.IP, device.MAC, device.LocalName};
}

std::vector<FleetTarget> FleetTargetsOf(const DeviceRecord* devices)
{
    std::vector<FleetTarget> targets;
    for (const DeviceRecord* d = devices; d; d = d->next)
        targets.push_back(FleetTargetOf(*d));
    return targets;
}

bool FleetSummary::AnyDifference() const
{
    for (const FleetResult& r : results)
        if (r.outcome == FleetOutcome::Done && !r.diff.Empty())
            return true;
    return false;
}

QString FleetSummary::Line() const
{
    static const char* const verbs[] = {"stored", "sent", "compared"};
    QString line =
        QStringLiteral("%1 devices: %2 done, %3 failed").arg(results.size()).arg(done).arg(failed);
    if (notStarted > 0)
        line += QStringLiteral(", %1 not started").arg(notStarted);
    line += QStringLiteral(", %1 cards %2").arg(cards).arg(QLatin1String(verbs[int(operation)]));
    if (stopped)
        line += QStringLiteral(" (stopped)");
    return line;
}
