#pragma once
#include "records/AgentRecords.h"

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

class CppSQLite3DB;

// The site agents in the store: Agents (one row per agent name, with its
// heartbeat), AgentDevices (which agent heard each device last, and when) and
// AgentPushes (the pushes agents did on their own or were asked to do, with
// their results). Every time is the store's own clock, so the agents' clocks
// never matter; times read back as UTC texts "YYYY-MM-DDTHH:MM:SSZ" with their
// age in seconds by that same clock. Calls go to the open store and return 0
// done, -1 failed, unless said otherwise.
//
// A server tells the agents of work on the channel kChannel: "pending" when a
// device's stored list changed, "request AGENT" when a push was asked of an
// agent, "done ID" when a push's result was recorded.
class CAgentStore {
public:
    static constexpr const char* kChannel = "kestrovane_agents";
    using Agent = AgentRecord;
    using Heard = AgentHeardRecord;
    // `changes`: the device's stored list as the push sent it
    // (CDbAccess::CardListChanges).
    using Push = AgentPushRecord;

    // The statements of the schema step that makes the tables.
    static QStringList TableStatements(bool server);
    static void InstallFile(CppSQLite3DB& db);

    // The agent's row made or taken over (the same name again), started and
    // beating now.
    static int Register(const Agent& agent);
    // A heartbeat with the agent's interfaces now: 0, 1 when its row is gone.
    static int Beat(const QString& name, const QStringList& interfaces, const QStringList& subnets);
    // A clean stop: the agent reads as down at once.
    static int Stopped(const QString& name);
    // Every agent by name; `failed` set when the store could not be read.
    static std::vector<Agent> List(bool* failed = nullptr);

    // The stored devices with these MACs were heard by the agent now.
    static int RecordHeard(const QString& agent, const QStringList& macs);
    // Which agent heard each device last, by device ID.
    static std::map<int, Heard> HeardDevices();
    // The IDs of the devices the agent heard last.
    static std::vector<int> DevicesOf(const QString& agent);

    // A push of the device asked of the agent: the request's ID, or -1.
    static int AskPush(int deviceId, const QString& agent, const QString& requestedBy);
    // The agent's requests without a result, oldest first.
    static std::vector<Push> OpenRequests(const QString& agent);
    // A push's result: the request's (`push.id` set), or the agent's own push
    // of a pending change as a new row.
    static int RecordResult(const Push& push);
    // The row of one push; false when it is not stored (or the store failed).
    static bool Find(int id, Push* push);
    // The latest pushes, newest first; only the device's when deviceId > 0.
    static std::vector<Push> Latest(int deviceId, int limit);
    // The agent's pushes done more than `keepDays` ago removed, except each
    // device's newest one, which tells whether its list as stored was sent.
    static int Prune(const QString& agent, int keepDays);
};

// A connection of its own to a server store that listens on one channel, so a
// process learns of others' changes without asking: its socket is watched for
// input, and Take reads what came. The connection is made again when it was
// lost (notices sent meanwhile are lost: a caller then looks for itself).
class CStoreNotices {
public:
    CStoreNotices() = default;
    ~CStoreNotices();
    CStoreNotices(const CStoreNotices&) = delete;
    CStoreNotices& operator=(const CStoreNotices&) = delete;

    // Connects to `url` and listens on `channel`. Empty, or why not.
    QString Open(const QString& url, const QString& channel);
    void Close();
    // The connection's socket, -1 while there is none.
    int Socket() const;
    // The notices' texts that came since the last call. `lost` is set when the
    // connection had to be made again (or could not be).
    QStringList Take(bool* lost = nullptr);
    // Waits up to `timeoutMs` for a notice, then Take.
    QStringList Wait(int timeoutMs, bool* lost = nullptr);

private:
    struct pg_conn* m_conn = nullptr;
    QString m_url;
    QString m_channel;
};
