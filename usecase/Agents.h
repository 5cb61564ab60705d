#pragma once
#include "base/Outcome.h"
#include "fleet/FleetEngine.h"
#include "records/AgentRecords.h"
#include "records/DeviceRecord.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class CDeviceLink;
class CAgentReportSink;
class CStoreNotices;

// The site agents as every workstation sees them: the agents with their
// heartbeats, which agent heard each device, the pushes they did, and the
// hand-off of a push to the agent that serves the device.
class CAgents {
public:
    using Agent = AgentRecord;
    // Who heard a device last. A device whose agent is down reads as unknown:
    // its on-line mark says nothing any more.
    struct Reach : AgentHeardRecord {
        bool agentUp = false;
    };
    using PushResult = AgentPushRecord;

    // Every agent by name. Failed when the store could not be read.
    static Result<std::vector<Agent>> List();
    // The devices some agent heard, by device ID; empty where no agent ever ran.
    static std::map<int, Reach> DeviceReach();
    // The stored devices the agent heard last, in ID order.
    static std::vector<DeviceRecord> DevicesOf(const QString& agent);
    // The agent that serves the device (it heard it last and is up), or empty.
    static QString ServingAgent(int deviceId);
    // The latest pushes agents did or were asked, newest first; only the
    // device's when deviceId > 0.
    static std::vector<PushResult> Pushes(int deviceId, int limit);

    // Update To Device of the devices: those an up agent serves are handed to
    // it (a request it learns of at once) and their results are the agent's;
    // the others go through the fleet engine here, up to `jobs` at once.
    // `handed` is told each device handed and to whom. Waits for the agents'
    // results, bounded only by kHandOffWaitS and by an agent going down.
    static constexpr int kHandOffWaitS = 600;
    static Result<FleetSummary>
    Push(const std::vector<DeviceRecord>& devices, int jobs, CFleetEngine* engine = nullptr,
         const std::function<void(const DeviceRecord&, const QString&)>& handed = nullptr);

    // Waits until none of the devices (IDs; empty: every device an agent
    // heard) has changes pending, or the last push of each that still has
    // failed on its list as it is now. Done when none is pending; Failed,
    // with the devices still pending, when a push failed or `timeoutS` passed.
    static Outcome WaitSettled(const std::vector<int>& deviceIds, int timeoutS);
};

// The agent's own work, for kestrovane-agent: its device link with the
// on-line marks and heard-by records, its row and heartbeat in the store, and
// the pushes of the devices it heard last.
class CAgentWork {
public:
    static constexpr int kHeartbeatS = 10;
    // The safety net beside the notices: a look for work once a minute.
    static constexpr int kSweepS = 60;
    // Its pushes done more than this many days ago are removed (each device's
    // newest kept), looked for at a sweep once an hour.
    static constexpr int kKeepPushesDays = 90;

    // `periodS`: its heartbeat period (the invitation's too).
    CAgentWork(const QString& name, int periodS = kHeartbeatS);
    ~CAgentWork();
    CAgentWork(const CAgentWork&) = delete;
    CAgentWork& operator=(const CAgentWork&) = delete;

    // Finds the program directory as the other programs do (`requested`,
    // else the usual places; made on first use) and marks its settings file
    // as an agent's ([Agent] Name), so its passwords stay in it. `name`
    // empty: the one its settings file holds, else the host name. Empty, or
    // why it cannot be used.
    static QString UseProgramDir(const QString& requested, QString& name);
    // Chooses the store (`url` when not empty, else [Store] URL of the
    // settings file): why it cannot have agents (the program directory's
    // database file is no one else's), or empty.
    static QString RefusedStore(const QString& url = QString());

    // Opens the store, registers the agent, listens for work and starts the
    // link. Empty, or why it cannot run.
    QString Start();
    // The invitation on the settings' interfaces.
    void Invite();
    // The heartbeat with the interfaces now; registers again when the row went.
    void Beat();
    // Whether the store chosen now (--store, else [Store] URL read afresh)
    // is another than the one the agent opened: a running agent keeps its
    // store until it is started again.
    bool StoreMoved() const;
    // The socket whose input says a notice came (-1: none; it may change
    // after Notices()).
    int NoticeSocket() const;
    // Reads the notices: true when one may mean work for this agent (or they
    // were lost, so it looks).
    bool Notices();

    struct Round {
        int pushed = 0;
        int failed = 0;
    };
    // One round of work: each open request to this agent and each device it
    // heard last whose list is pending, pushed up to `jobs` at once, each
    // result recorded. A device whose last push failed is tried again when
    // its list changed since, or with `retryFailed`. Blocks; call it off the
    // event loop's thread, one round at a time.
    Round Work(int jobs, bool retryFailed, CFleetEngine& engine);

    // The link stopped, this agent's on-line marks cleared and its row marked
    // stopped.
    void Stop();

    const QString& Name() const { return m_name; }

private:
    QString m_name;
    int m_periodS;
    QString m_storeUrl; // the store it opened
    std::unique_ptr<CAgentReportSink> m_sink;
    std::unique_ptr<CDeviceLink> m_link;
    std::unique_ptr<CStoreNotices> m_notices;
    // Devices whose last push failed, with their list's changes then.
    std::map<int, long long> m_failed;
    std::chrono::steady_clock::time_point m_pruneDue{}; // the first sweep prunes
};
