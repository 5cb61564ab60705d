/*
 * Builds fleet targets from the store's device chain and sums up a finished run for people.
 * AnyDifference and Line only read the counts and results that a run left in the summary, and Line
 * picks its verb from the operation.
 */
#include "fleet/FleetResult.h"

#include <QCoreApplication>

FleetTarget FleetTargetOf(const DeviceRecord& device)
{
    return {device.ID, device.IP, device.MAC, device.LocalName};
}

std::vector<FleetTarget> FleetTargetsOf(const DeviceRecord* devices)
{
    std::vector<FleetTarget> targets;
    // Follows the next pointers until one is null, so a null head gives an empty list.
    for (const DeviceRecord* d = devices; d; d = d->next)
        targets.push_back(FleetTargetOf(*d));
    return targets;
}

bool FleetSummary::AnyDifference() const
{
    // Only devices that answered count, so a failed or not-started device never makes the run look
    // as if it differs.
    for (const FleetResult& r : results)
        if (r.outcome == FleetOutcome::Done && !r.diff.Empty())
            return true;
    return false;
}

QString FleetSummary::Line() const
{
    // Read by people in the window and on the command line: in their language.
    static const char* const verbs[] = {QT_TRANSLATE_NOOP("FleetSummary", "stored"),
                                        QT_TRANSLATE_NOOP("FleetSummary", "sent"),
                                        QT_TRANSLATE_NOOP("FleetSummary", "compared")};
    QString line = QCoreApplication::translate("FleetSummary", "%1 devices: %2 done, %3 failed")
                       .arg(results.size())
                       .arg(done)
                       .arg(failed);
    // The not-started part appears only when the count is above zero.
    if (notStarted > 0)
        line += QCoreApplication::translate("FleetSummary", ", %1 not started").arg(notStarted);
    line += QCoreApplication::translate("FleetSummary", ", %1 cards %2")
                .arg(cards)
                .arg(QCoreApplication::translate("FleetSummary", verbs[int(operation)]));
    if (stopped)
        line += QCoreApplication::translate("FleetSummary", " (stopped)");
    return line;
}
