/*
 * Runs one card operation (pull, push or diff) over a list of devices on worker threads and
 * gathers a FleetSummary. Run first removes repeated IDs and gives each MAC a mutex, so devices
 * sharing one never run together. Up to m_jobs workers then take devices in list order and report
 * progress under one lock. A stop request halts the taking of new devices. Afterwards, repeated
 * IDs receive their first entry's result, and all results are counted.
 */
#include "fleet/FleetEngine.h"

#include "store/DbAccess.h"
#include "store/DeviceFields.h"
#include "transfer/DeviceSync.h"

#include <QHash>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Copies a transfer outcome into a result; the success flag alone decides Done or Failed.
FleetResult Finished(const FleetTarget& device, const SyncOutcome& o)
{
    FleetResult r;
    r.device = device;
    r.outcome = o.Succeeded ? FleetOutcome::Done : FleetOutcome::Failed;
    r.transferResult = o.Result;
    r.httpStatus = o.HttpStatus;
    r.message = o.Message;
    r.cards = o.Cards;
    return r;
}

// Downloads the device's list without storing it and compares it with the cards stored under the
// job's owner key, on the fields the downloaded file carries. A failed preparation or download
// returns that failure without a diff.
FleetResult Diff(const FleetTarget& device)
{
    SyncJob job;
    if (PrepareUpdateFromDevice(device.ID, device.IP, device.MAC, job) != 0)
        return Finished(device, Unprepared(job));
    CardRecord* onDevice = nullptr;
    FleetResult r = Finished(device, DownloadDeviceCards(job, &onDevice));
    if (r.outcome == FleetOutcome::Done) {
        CardRecord* stored = CDbAccess::GetInstance()->ListCards(job.OwnerKey);
        r.diff = DiffCardLists(onDevice, stored, ComparableCardFields(job.LocalPath));
        FreeCardList(stored);
    }
    // Freed on every path once preparation succeeded, a failed download included.
    FreeCardList(onDevice);
    return r;
}

FleetResult RunOne(FleetOperation operation, const FleetTarget& device)
{
    switch (operation) {
    case FleetOperation::Pull:
        return Finished(device, PullDevice(device.ID, device.IP, device.MAC));
    case FleetOperation::Push:
        return Finished(device, PushDevice(device.ID, device.IP, device.MAC));
    case FleetOperation::Diff:
        break;
    }
    // Diff is handled after the switch, so any operation not named above runs as a diff.
    return Diff(device);
}

// Lock key for a MAC; Run uses this same key when creating and when taking the lock.
QString MacKey(const QString& mac)
{
    return MacDigits(mac);
}

} // namespace

// m_jobs starts at the default and is then clamped by SetJobs, so 0 gives 1 and anything above
// kMaxJobs gives kMaxJobs.
CFleetEngine::CFleetEngine(int jobs) : m_jobs(kDefaultJobs)
{
    SetJobs(jobs);
}

void CFleetEngine::SetJobs(int jobs)
{
    m_jobs = qBound(1, jobs, kMaxJobs);
}

FleetSummary CFleetEngine::Run(FleetOperation operation, const std::vector<FleetTarget>& devices)
{
    FleetSummary summary;
    summary.operation = operation;
    summary.results.resize(devices.size());

    // Each ID once; each MAC's work directories used by one device at a time.
    std::vector<size_t> work;
    // firstOf[i] is the index of the first device with the same ID; e.g. IDs 4, 7, 4 give firstOf
    // 0, 1, 0 and work 0, 1.
    std::vector<size_t> firstOf(devices.size());
    QHash<int, size_t> byId;
    QHash<QString, std::shared_ptr<std::mutex>> macLocks;
    for (size_t i = 0; i < devices.size(); ++i) {
        summary.results[i].device = devices[i];
        const auto seen = byId.constFind(devices[i].ID);
        firstOf[i] = seen == byId.constEnd() ? i : *seen;
        if (firstOf[i] != i)
            continue;
        byId.insert(devices[i].ID, i);
        work.push_back(i);
        // Every lock is created before any thread starts, so workers only read the table.
        auto& lock = macLocks[MacKey(devices[i].MAC)];
        if (!lock)
            lock = std::make_shared<std::mutex>();
    }

    std::mutex reportLock;
    FleetProgress progress;
    // total counts repeated IDs too, while done counts only work items, so with repeats done stays
    // below total.
    progress.total = int(devices.size());
    std::atomic<size_t> next{0};
    // Called only under reportLock, so the progress callback never runs on two threads at once;
    // result is null in a start report.
    auto report = [&](size_t index, bool started) {
        progress.index = int(index);
        progress.started = started;
        progress.result = started ? nullptr : &summary.results[index];
        if (m_progress)
            m_progress(progress);
    };
    auto worker = [&] {
        for (;;) {
            // Each worker takes the next work item atomically; a stop prevents further taking but
            // does not interrupt a device already running.
            const size_t k = next++;
            if (k >= work.size() || m_stop.load())
                return;
            const size_t i = work[k];
            {
                std::lock_guard guard(reportLock);
                report(i, true);
            }
            FleetResult result;
            {
                // Devices with the same MAC key wait for each other here, outside the report lock,
                // so other MACs keep going.
                std::lock_guard turn(*macLocks.value(MacKey(devices[i].MAC)));
                result = RunOne(operation, devices[i]);
            }
            std::lock_guard guard(reportLock);
            summary.results[i] = std::move(result);
            ++progress.done;
            if (summary.results[i].outcome == FleetOutcome::Failed)
                ++progress.failed;
            else
                progress.cards += summary.results[i].cards;
            report(i, false);
        }
    };
    std::vector<std::thread> threads;
    // No more threads than work items; an empty list starts none.
    for (size_t t = 0; t < std::min(size_t(m_jobs), work.size()); ++t)
        threads.emplace_back(worker);
    for (std::thread& t : threads)
        t.join();

    for (size_t i = 0; i < devices.size(); ++i) {
        // A repeated ID takes the first entry's result but keeps its own device.
        if (firstOf[i] != i) {
            summary.results[i] = summary.results[firstOf[i]];
            summary.results[i].device = devices[i];
        }
        FleetResult& r = summary.results[i];
        if (r.outcome == FleetOutcome::Done) {
            ++summary.done;
            // Cards of a repeated ID are counted once, under its first entry.
            summary.cards += firstOf[i] == i ? r.cards : 0;
        } else if (r.outcome == FleetOutcome::Failed) {
            ++summary.failed;
        } else {
            // Results never reached after a stop are neither Done nor Failed and count as not
            // started.
            ++summary.notStarted;
        }
    }
    summary.stopped = m_stop.load();
    return summary;
}
