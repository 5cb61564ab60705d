#pragma once
#include "fleet/FleetResult.h"

#include <atomic>
#include <functional>
#include <vector>

// Pulls, pushes or compares the card lists of many devices, up to `jobs` at
// once, each device through the same download, merge and upload code as the
// window's one-device Update From/To Device, with the device's own
// credentials. A device that fails never holds up the others.
//
// Run blocks until every device has ended; call it off the user-interface
// thread. The progress callback is called on the worker threads, one call at
// a time; it must not touch widgets (queue the report to the window's thread).
// Nothing here shows a message: results are returned.
class CFleetEngine {
public:
    static constexpr int kDefaultJobs = 8;
    static constexpr int kMaxJobs = 64;
    using ProgressFn = std::function<void(const FleetProgress&)>;

    explicit CFleetEngine(int jobs = kDefaultJobs);

    // Devices handled at once, 1 to kMaxJobs.
    void SetJobs(int jobs);
    int Jobs() const { return m_jobs; }
    void SetProgress(ProgressFn progress) { m_progress = std::move(progress); }

    // Works through the devices. A device listed twice (same ID) is handled
    // once; the later entries get the first one's result. Devices that share a
    // MAC share its work directories and so take their turns one after the other.
    FleetSummary Run(FleetOperation operation, const std::vector<FleetTarget>& devices);

    // From any thread, also from a signal handler: no further device starts;
    // those running end as usual, so the store stays consistent. Holds until
    // ClearStop (a new Run does not clear it).
    void RequestStop() { m_stop.store(true); }
    bool StopRequested() const { return m_stop.load(); }
    void ClearStop() { m_stop.store(false); }

private:
    int m_jobs;
    ProgressFn m_progress;
    std::atomic<bool> m_stop{false};
};
