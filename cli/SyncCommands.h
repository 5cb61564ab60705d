#pragma once
#include "usecase/SiteTransfers.h"

#include <QJsonObject>
#include <vector>

namespace CLI {
class App;
}
class CCliContext;

// pull, push and diff over many devices at once.
void RegisterSyncCommands(CLI::App& app, CCliContext& context);

// Prints one result line per device and the summary line (or, with --json, one
// object holding them and the members of `extra`; with `watchReport`, that
// object goes to a dated report file and one summary line is printed); returns
// the exit status: 3 when a device failed.
int ReportFleet(const CCliContext& context, const FleetSummary& summary,
                const QJsonObject& extra = QJsonObject(), bool watchReport = false);
// Sends each device its stored list, up to --jobs at once, and reports as push does.
int PushDevices(const CCliContext& context, const std::vector<DeviceRecord>& devices,
                const QJsonObject& extra = QJsonObject());
