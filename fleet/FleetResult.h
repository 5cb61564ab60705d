#pragma once
#include "fleet/CardListDiff.h"
#include "records/DeviceRecord.h"

#include <QString>
#include <vector>

enum class FleetOperation {
    Pull, // Update From Device: download each device's list and merge it into the store
    Push, // Update To Device: upload each device's stored cards
    Diff, // download each device's list and compare it with the stored one; stores nothing
};

// One device to work on, as the store holds it.
struct FleetTarget {
    int ID = 0;
    QString IP;
    QString MAC;
    QString LocalName;
};
FleetTarget FleetTargetOf(const DeviceRecord& device);
// Every device of the chain, in chain order.
std::vector<FleetTarget> FleetTargetsOf(const DeviceRecord* devices);

enum class FleetOutcome {
    NotStarted, // a stop was requested before its turn came
    Done,
    Failed,
};

// What became of one device.
struct FleetResult {
    FleetTarget device;
    FleetOutcome outcome = FleetOutcome::NotStarted;
    int transferResult = 0; // TransferResult of the request (transfer/HttpTransfer.h)
    long httpStatus = 0;    // the final HTTP status, 0 when none came
    // The text the window shows for it: "Updating Succeeded.", "Error command.",
    // "Authentication failed." or "Update failed，please try again."; empty
    // when not started.
    QString message;
    int cards = 0;     // cards received (pull, diff) or sent (push)
    CardListDiff diff; // diff only
};

// Reported to the progress callback when a device starts and when it ends.
struct FleetProgress {
    int index = -1;                      // the device's position in the list given to Run
    bool started = false;                // true: its transfer begins; false: it has ended
    const FleetResult* result = nullptr; // when ended: its result
    int done = 0;                        // devices ended so far
    int failed = 0;                      // of them, failed
    int total = 0;
    long long cards = 0; // cards stored (pull), sent (push) or compared (diff) so far
};

struct FleetSummary {
    FleetOperation operation = FleetOperation::Pull;
    std::vector<FleetResult> results; // one per device, in the order given
    int done = 0;
    int failed = 0;
    int notStarted = 0;
    long long cards = 0;
    bool stopped = false; // a stop was requested

    bool AllDone() const { return done == int(results.size()); }
    // Diff: true when some device that answered differs from the store.
    bool AnyDifference() const;
    // "20 devices: 18 done, 2 failed, 18000 cards stored"; "not started" and
    // "stopped" are added when they apply.
    QString Line() const;
};
