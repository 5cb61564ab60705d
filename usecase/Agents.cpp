/*
 * Hands card-list pushes to agents registered in a server store, and runs the agent side of that
 * exchange. CAgents::Push splits the devices into those an up agent has heard and the rest,
 * records one request per agent device, pushes the rest here, then polls the store and waits on
 * store notices until each request is done, its agent is down or the hand-off deadline passes.
 * CAgentWork::Start opens the store, the device link and the notice channel and registers last;
 * Beat, Notices and Work are called repeatedly after it, and Stop clears the agent's marks. With
 * the database-file store there are no agents and everything is pushed locally.
 */
#include "usecase/Agents.h"

#include "Logic/DeviceLink.h"
#include "Logic/NetInterfaces.h"
#include "base/IniFile.h"
#include "base/Log.h"
#include "base/Version.h"
#include "records/CardRecord.h"
#include "store/AgentReportSink.h"
#include "store/AgentStore.h"
#include "store/DbAccess.h"
#include "store/DeviceLock.h"
#include "store/PgStore.h"
#include "store/ProgramLayout.h"
#include "store/StoreBackend.h"
#include "usecase/SiteCards.h"
#include "usecase/SiteTransfers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSet>
#include <QSysInfo>
#include <arpa/inet.h>
#include <bit>

namespace {

bool OnServer()
{
    // Only the Postgres server store holds agents.
    return Store().Type() == CStoreBackend::Kind::Postgres;
}

// The open server store's URL, for the notices' own connection to it.
QString ServerUrl()
{
    const auto* server = dynamic_cast<const CPgStore*>(&Store());
    // Falls back to the chosen URL when the open store is not a CPgStore.
    return server ? server->Url() : ChosenStoreUrl();
}

// The agents that are up, by name.
QSet<QString> UpAgents()
{
    QSet<QString> up;
    for (const CAgentStore::Agent& a : CAgentStore::List())
        if (a.Up())
            up.insert(a.name);
    return up;
}

// The interfaces the invitation goes out on, as "name address", and their
// subnets as "network/prefix".
void InvitedOn(QStringList& interfaces, QStringList& subnets)
{
    // The interface limits come from [Network] Interfaces in the settings file, read up to 4096
    // characters.
    const QStringList limits = SplitInterfaceLimits(
        CIniFile(SettingsFilePath())
            .ReadString(QStringLiteral("Network"), QStringLiteral("Interfaces"), QString(), 4096));
    for (const NetInterface& i : ChooseInvitationInterfaces(ListNetInterfaces(), limits).chosen) {
        interfaces << i.Text();
        in_addr network{htonl(i.address & i.netmask)};
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &network, text, sizeof text);
        const QString subnet =
            QStringLiteral("%1/%2").arg(QLatin1String(text)).arg(std::popcount(i.netmask));
        // Two interfaces on one subnet add it only once.
        if (!subnets.contains(subnet))
            subnets << subnet;
    }
}

FleetResult Failed(const DeviceRecord& device, const QString& message)
{
    FleetResult r;
    r.device = FleetTargetOf(device);
    r.outcome = FleetOutcome::Failed;
    r.message = message;
    return r;
}

} // namespace

Result<std::vector<CAgents::Agent>> CAgents::List()
{
    bool failed = false;
    const std::vector<Agent> agents = CAgentStore::List(&failed);
    // On a read failure the agents read so far are still returned, with a failed outcome.
    if (failed)
        return {
            Outcome::Failed(QCoreApplication::translate("CAgents", "The agents cannot be read.")),
            agents};
    return {Outcome::Done(QString()), agents};
}

std::map<int, CAgents::Reach> CAgents::DeviceReach()
{
    // The database file has no agents: nothing to ask.
    if (!OnServer())
        return {};
    const QSet<QString> up = UpAgents();
    std::map<int, Reach> reach;
    for (const auto& [id, h] : CAgentStore::HeardDevices())
        reach[id] = {h, up.contains(h.agent)};
    return reach;
}

std::vector<DeviceRecord> CAgents::DevicesOf(const QString& agent)
{
    std::vector<DeviceRecord> devices;
    for (int id : CAgentStore::DevicesOf(agent)) {
        DeviceRecord d;
        // GetDeviceById returns 0 on success; the ID is also compared, so a device no longer
        // stored is left out rather than returned blank.
        if (CDbAccess::GetInstance()->GetDeviceById(id, &d) == 0 && d.ID == id) {
            // The copy keeps no next pointer.
            d.next = nullptr;
            devices.push_back(d);
        }
    }
    return devices;
}

QString CAgents::ServingAgent(int deviceId)
{
    if (!OnServer())
        return QString();
    const std::map<int, Reach> reach = DeviceReach();
    const auto r = reach.find(deviceId);
    // Empty when no agent has heard the device or its agent is down.
    return r != reach.end() && r->second.agentUp ? r->second.agent : QString();
}

std::vector<CAgents::PushResult> CAgents::Pushes(int deviceId, int limit)
{
    std::vector<PushResult> results;
    for (const CAgentStore::Push& p : CAgentStore::Latest(deviceId, limit))
        results.push_back(p);
    return results;
}

Result<FleetSummary>
CAgents::Push(const std::vector<DeviceRecord>& devices, int jobs, CFleetEngine* engine,
              const std::function<void(const DeviceRecord&, const QString&)>& handed)
{
    // Which devices an up agent serves; the database file has none.
    std::map<size_t, QString> byAgent;
    if (OnServer()) {
        const std::map<int, Reach> reach = DeviceReach();
        for (size_t i = 0; i < devices.size(); ++i) {
            const auto r = reach.find(devices[i].ID);
            if (r != reach.end() && r->second.agentUp)
                byAgent[i] = r->second.agent;
        }
    }
    if (byAgent.empty())
        return CSiteCards::Push(devices, jobs, engine);

    FleetSummary summary;
    summary.operation = FleetOperation::Push;
    // One result per device position, filled either from an agent's answer or from the local push.
    summary.results.resize(devices.size());
    // Listening before asking, so that no result is missed.
    CStoreNotices notices;
    // A non-empty text means the channel could not be opened; then no request is asked and every
    // agent device fails with that text.
    const QString unheard = notices.Open(ServerUrl(), QLatin1String(CAgentStore::kChannel));
    std::map<size_t, int> asked; // device's position -> request ID
    for (const auto& [i, agent] : byAgent) {
        const int id =
            unheard.isEmpty() ? CAgentStore::AskPush(devices[i].ID, agent, ThisWorkstation()) : -1;
        if (id < 0) {
            summary.results[i] =
                Failed(devices[i], unheard.isEmpty()
                                       ? QCoreApplication::translate(
                                             "CAgents", "The push could not be handed to agent %1.")
                                             .arg(agent)
                                       : unheard);
            continue;
        }
        asked[i] = id;
        // Called once per device actually handed to an agent.
        if (handed)
            handed(devices[i], agent);
    }

    // The devices no agent serves, here, while the agents work.
    std::vector<DeviceRecord> local;
    std::vector<size_t> localAt;
    for (size_t i = 0; i < devices.size(); ++i)
        if (!byAgent.count(i)) {
            local.push_back(devices[i]);
            localAt.push_back(i);
        }
    if (!local.empty()) {
        // Runs synchronously while the agents work; its results go back to the devices' original
        // positions through localAt.
        const FleetSummary here = CSiteCards::Push(local, jobs, engine).value;
        for (size_t k = 0; k < localAt.size(); ++k)
            summary.results[localAt[k]] = here.results[k];
        summary.stopped = here.stopped;
    }

    // One deadline for the whole wait, not per agent.
    const QDeadlineTimer deadline{std::chrono::seconds(kHandOffWaitS)};
    while (!asked.empty()) {
        for (auto it = asked.begin(); it != asked.end();) {
            CAgentStore::Push p;
            // A request whose stored push is done takes that push's outcome, message, HTTP status
            // and card count.
            if (CAgentStore::Find(it->second, &p) && p.done) {
                FleetResult& r = summary.results[it->first];
                r.device = FleetTargetOf(devices[it->first]);
                r.outcome = p.ok ? FleetOutcome::Done : FleetOutcome::Failed;
                r.message = p.message;
                r.httpStatus = p.httpStatus;
                r.cards = p.cards;
                it = asked.erase(it);
            } else {
                ++it;
            }
        }
        if (asked.empty())
            break;
        // An agent that went down, or the hang guard: the request is withdrawn,
        // so that it is not done later behind the user's back.
        const QSet<QString> up = UpAgents();
        const bool late = deadline.hasExpired();
        bool answered = false;
        for (auto it = asked.begin(); it != asked.end();) {
            const QString& agent = byAgent[it->first];
            if (!late && up.contains(agent)) {
                ++it;
                continue;
            }
            const QString why =
                late ? QCoreApplication::translate("CAgents", "Agent %1 gave no result in %2 s.")
                           .arg(agent)
                           .arg(kHandOffWaitS)
                     : QCoreApplication::translate("CAgents", "Agent %1 stopped answering.")
                           .arg(agent);
            // Withdrawing records a result carrying the reason, so the agent will not take the
            // request up later.
            CAgentStore::Push withdrawn;
            withdrawn.id = it->second;
            withdrawn.message = why;
            CAgentStore::RecordResult(withdrawn);
            // Its result may have come just before: then it stands.
            CAgentStore::Push p;
            // A done push with a different message is the agent's own answer arriving first; the
            // request stays in asked and the first loop collects it on the next pass without
            // waiting.
            if (CAgentStore::Find(it->second, &p) && p.done && p.message != why) {
                answered = true;
                ++it;
                continue;
            }
            summary.results[it->first] = Failed(devices[it->first], why);
            it = asked.erase(it);
        }
        if (asked.empty())
            break;
        // A result comes as a notice; an agent going down shows within a heartbeat.
        if (!answered)
            notices.Wait(CAgentWork::kHeartbeatS * 1000);
    }

    for (const FleetResult& r : summary.results) {
        if (r.outcome == FleetOutcome::Done) {
            ++summary.done;
            summary.cards += r.cards;
        } else if (r.outcome == FleetOutcome::Failed) {
            ++summary.failed;
        } else {
            // Positions left unset, such as local devices skipped after a stop, count as not
            // started.
            ++summary.notStarted;
        }
    }
    return Summed(std::move(summary));
}

Outcome CAgents::WaitSettled(const std::vector<int>& deviceIds, int timeoutS)
{
    // Refused rather than failed, as the database-file store can never have agents.
    if (!OnServer())
        return Outcome::Refused(QCoreApplication::translate(
            "CAgents", "The database file has no agents; only a store server does."));
    CStoreNotices notices;
    const QString unheard = notices.Open(ServerUrl(), QLatin1String(CAgentStore::kChannel));
    // Without the notice channel there is nothing to wait on.
    if (!unheard.isEmpty())
        return Outcome::Failed(unheard);
    QSet<int> wanted(deviceIds.begin(), deviceIds.end());
    // An empty list means every device an agent has heard.
    if (wanted.isEmpty())
        for (const auto& [id, h] : CAgentStore::HeardDevices())
            wanted.insert(id);
    const QDeadlineTimer deadline{std::chrono::seconds(timeoutS)};
    for (;;) {
        const QSet<int> pending = CSiteCards::PendingIds() & wanted;
        if (pending.isEmpty())
            return Outcome::Done(
                QCoreApplication::translate("CAgents", "No device has changes pending."));
        // A device whose last push failed on its list as it is now stays
        // pending until someone changes something.
        QSet<int> failed;
        // Pending devices whose latest push is done, failed and was made on the list's present
        // change count cannot settle by waiting.
        for (int id : pending)
            for (const CAgentStore::Push& p : CAgentStore::Latest(id, 1))
                if (p.done && !p.ok &&
                    p.changes == CDbAccess::GetInstance()->CardListChanges(OwnerKey(id)))
                    failed.insert(id);
        QList<int> still = pending.values();
        std::sort(still.begin(), still.end());
        QStringList ids;
        for (int id : still)
            ids << QString::number(id);
        // Gives up early only when every pending device is such a failure; otherwise it keeps
        // waiting.
        if (failed == pending)
            return Outcome::Failed(
                QCoreApplication::translate("CAgents", "A push failed; still pending: %1.")
                    .arg(ids.join(QLatin1String(", "))));
        if (deadline.hasExpired())
            return Outcome::Failed(
                QCoreApplication::translate("CAgents", "Still pending after %1 s: %2.")
                    .arg(timeoutS)
                    .arg(ids.join(QLatin1String(", "))));
        // Waits at most 60 s at a time, so pending is recomputed at least every minute even
        // without notices, and never past the deadline.
        notices.Wait(int(std::min<qint64>(deadline.remainingTime(), 60000)));
    }
}

CAgentWork::CAgentWork(const QString& name, int periodS)
    : m_name(name), m_periodS(std::max(1, periodS))
{
}

CAgentWork::~CAgentWork()
{
    if (m_link)
        m_link->Stop();
}

QString CAgentWork::UseProgramDir(const QString& requested, QString& name)
{
    // Returns a message on failure; name is in-out: the given name wins, then [Agent] Name, then
    // the host name.
    const QString unusable = ResolveProgramDir(requested);
    if (!unusable.isEmpty())
        return unusable;
    const CIniFile ini(SettingsFilePath());
    const QString section = QStringLiteral("Agent");
    if (name.isEmpty())
        name = ini.ReadString(section, QStringLiteral("Name"), QString(), 256).trimmed();
    if (name.isEmpty())
        name = QSysInfo::machineHostName();
    // The name is written only when no [Agent] section exists, so an existing section is never
    // overwritten.
    if (!ini.HasSection(section) && ini.WriteString(section, QStringLiteral("Name"), name) != 0)
        return QCoreApplication::translate("CAgentWork", "%1 cannot be written.")
            .arg(SettingsFilePath());
    return QString();
}

QString CAgentWork::RefusedStore(const QString& url)
{
    // A given URL overrides the chosen store; only a server URL is accepted.
    if (!url.isEmpty())
        SetStoreOverride(url);
    if (IsServerUrl(ChosenStoreUrl()))
        return QString();
    return QCoreApplication::translate(
               "CAgentWork",
               "An agent works for a shared store server, not for the database file of its "
               "program directory: give --store postgresql://HOST/DATABASE or [Store] URL in %1.")
        .arg(SettingsFilePath());
}

bool CAgentWork::StoreMoved() const
{
    // Compares with the URL remembered at Start.
    return ChosenStoreUrl() != m_storeUrl;
}

QString CAgentWork::Start()
{
    const QString refused = RefusedStore();
    if (!refused.isEmpty())
        return refused;
    // Remembered for StoreMoved.
    m_storeUrl = ChosenStoreUrl();
    const QString unusable = OpenStore();
    if (!unusable.isEmpty())
        return unusable;
    // Its on-line marks are the agent's whatever its process: a restarted
    // agent takes over those it left.
    if (auto* server = dynamic_cast<CPgStore*>(&Store()))
        server->SetWorkstation(QStringLiteral("agent ") + m_name);
    m_sink = std::make_unique<CAgentReportSink>(m_name);
    // The link reports what it hears through the sink, which writes under this agent's name.
    m_link = std::make_unique<CDeviceLink>(m_sink.get());
    const CDeviceLink::StartResult started = m_link->Start();
    if (started != CDeviceLink::kStarted)
        return CDeviceLink::FailureText(started);
    m_notices = std::make_unique<CStoreNotices>();
    const QString unheard = m_notices->Open(ServerUrl(), QLatin1String(CAgentStore::kChannel));
    // Notices are opened before registering, so a registered agent can always hear requests.
    if (!unheard.isEmpty())
        return unheard;
    // Registered last: an agent that could not start never reads as up.
    CAgentStore::Agent row;
    row.name = m_name;
    row.host = QSysInfo::machineHostName();
    row.version = QString::fromLatin1(KvVersion());
    row.periodS = m_periodS;
    InvitedOn(row.interfaces, row.subnets);
    if (CAgentStore::Register(row) != 0)
        return QCoreApplication::translate("CAgentWork", "The agent cannot register in the store.");
    LogInfo(QStringLiteral("agent %s: registered on %s"), m_name,
            row.interfaces.join(QLatin1String(", ")));
    return QString();
}

void CAgentWork::Invite()
{
    // Does nothing before Start has made the link.
    if (m_link)
        m_link->Control().ProcessMulticastAddress();
}

void CAgentWork::Beat()
{
    QStringList interfaces, subnets;
    InvitedOn(interfaces, subnets);
    // A return of 1 is answered by registering the full row again; any other nonzero value is only
    // logged.
    const int beat = CAgentStore::Beat(m_name, interfaces, subnets);
    if (beat == 1) {
        CAgentStore::Agent row;
        row.name = m_name;
        row.host = QSysInfo::machineHostName();
        row.version = QString::fromLatin1(KvVersion());
        row.periodS = m_periodS;
        row.interfaces = interfaces;
        row.subnets = subnets;
        CAgentStore::Register(row);
    } else if (beat != 0) {
        LogError(QStringLiteral("agent %s: the heartbeat could not be stored"), m_name);
    }
}

int CAgentWork::NoticeSocket() const
{
    // -1 before Start, for a caller waiting on the socket.
    return m_notices ? m_notices->Socket() : -1;
}

bool CAgentWork::Notices()
{
    if (!m_notices)
        return false;
    bool lost = false;
    // Take drains the queued notices; a lost connection counts as work to do, as notices may have
    // been missed.
    const QStringList texts = m_notices->Take(&lost);
    if (lost)
        return true;
    const QString mine = QStringLiteral("request ") + m_name;
    for (const QString& text : texts)
        if (text == QLatin1String("pending") || text == mine)
            return true;
    return false;
}

CAgentWork::Round CAgentWork::Work(int jobs, bool retryFailed, CFleetEngine& engine)
{
    Round round;
    // A retry round clears the failure memory, so every failed device is tried again.
    if (retryFailed)
        m_failed.clear();
    // Pruning of old pushes happens only on retry rounds and at most once an hour.
    if (retryFailed && std::chrono::steady_clock::now() >= m_pruneDue) {
        if (CAgentStore::Prune(m_name, kKeepPushesDays) != 0)
            LogError(QStringLiteral("agent %s: its old pushes could not be removed"), m_name);
        m_pruneDue = std::chrono::steady_clock::now() + std::chrono::hours(1);
    }
    CDbAccess* db = CDbAccess::GetInstance();
    std::vector<DeviceRecord> devices;
    std::vector<int> requests; // the request each device answers, 0 for none
    // Adds a device once; a request attaches to its entry if that has none, a second request adds
    // another entry with its own request, and a request ID of 0 for a listed device adds nothing.
    // False only when the device is not stored.
    const auto add = [&](int deviceId, int request) {
        for (size_t i = 0; i < devices.size(); ++i)
            if (devices[i].ID == deviceId) {
                if (request && !requests[i]) {
                    requests[i] = request;
                } else if (request) {
                    // The same device asked twice: one push answers both.
                    devices.push_back(devices[i]);
                    requests.push_back(request);
                }
                return true;
            }
        DeviceRecord d;
        if (db->GetDeviceById(deviceId, &d) != 0 || d.ID != deviceId)
            return false;
        d.next = nullptr;
        devices.push_back(d);
        requests.push_back(request);
        return true;
    };
    // Open requests are added first, so the pending sweep below finds their devices already
    // listed.
    for (const CAgentStore::Push& asked : CAgentStore::OpenRequests(m_name))
        if (!add(asked.deviceId, asked.id)) {
            CAgentStore::Push gone = asked;
            gone.ok = false;
            gone.message =
                QCoreApplication::translate("CAgentWork", "The device is no longer stored.");
            // A request for a removed device is answered as failed so the asker stops waiting.
            CAgentStore::RecordResult(gone);
        }
    const QSet<int> pending = CSiteCards::PendingIds();
    for (int id : CAgentStore::DevicesOf(m_name)) {
        if (!pending.contains(id))
            continue;
        const auto failed = m_failed.find(id);
        // A device that failed on its present change count is skipped until its list changes or a
        // retry round clears m_failed.
        if (failed != m_failed.end() && failed->second == db->CardListChanges(OwnerKey(id)))
            continue; // nothing new since it failed; the sweep tries it again
        add(id, 0);
    }
    if (devices.empty())
        return round;
    // Each list's changes as the push reads it: a change made meanwhile is
    // pending again after it.
    std::map<int, long long> changes;
    // Counts taken before the push, so a change made during it leaves the device pending
    // afterwards.
    for (const DeviceRecord& d : devices)
        changes[d.ID] = db->CardListChanges(OwnerKey(d.ID));

    const FleetSummary summary = CSiteCards::Push(devices, jobs, &engine).value;
    for (size_t i = 0; i < devices.size(); ++i) {
        const FleetResult& r = summary.results[i];
        // Skipped devices record nothing, so an open request stays open for the next round.
        if (r.outcome == FleetOutcome::NotStarted)
            continue; // stopped: an open request stays open for the next start
        CAgentStore::Push result;
        result.id = requests[i];
        result.deviceId = devices[i].ID;
        result.agent = m_name;
        result.ok = r.outcome == FleetOutcome::Done;
        result.message = r.message;
        result.httpStatus = int(r.httpStatus);
        result.cards = r.cards;
        result.changes = changes[devices[i].ID];
        if (CAgentStore::RecordResult(result) != 0)
            LogError(QStringLiteral("agent %s: the push result of device %d could not be stored"),
                     m_name, devices[i].ID);
        if (result.ok) {
            ++round.pushed;
            m_failed.erase(devices[i].ID);
        } else {
            ++round.failed;
            // The change count it failed on is remembered for the skip above.
            m_failed[devices[i].ID] = changes[devices[i].ID];
        }
        LogInfo(QStringLiteral("agent %s: push of device %d %s: %s"), m_name, devices[i].ID,
                result.ok ? QStringLiteral("done") : QStringLiteral("failed"), r.message);
    }
    return round;
}

void CAgentWork::Stop()
{
    // The link stops first so no new on-line mark is written after they are cleared; each step
    // guarded by a member is skipped when Start never got that far.
    if (m_link)
        m_link->Stop();
    if (m_sink && m_sink->MarkAllOffline() != 0)
        LogError(QStringLiteral("agent %s: its on-line marks could not be cleared"), m_name);
    if (CAgentStore::Stopped(m_name) != 0)
        LogError(QStringLiteral("agent %s: its stop could not be recorded"), m_name);
    if (m_notices)
        m_notices->Close();
}
