#pragma once
#include <QString>
#include <QStringList>

// The site agents as the store keeps them and every front end reads them.
// Times are the store's own clock as UTC texts "YYYY-MM-DDTHH:MM:SSZ", with
// their age in seconds by that same clock, so the agents' clocks never matter.

// One agent's row: who it is, where it listens, and its heartbeat.
struct AgentRecord {
    // An agent that missed this many heartbeats reads as down.
    static constexpr int kMissedBeats = 3;

    QString name;
    QString host;
    QString version;
    QStringList interfaces; // "lan0 198.51.100.2"
    QStringList subnets;    // "198.51.100.0/24"
    int periodS = 10;       // its heartbeat period
    QString started;
    QString heartbeat; // the last one
    int silentS = 0;   // seconds since its last heartbeat
    bool stopped = false;
    int devices = 0; // devices it heard last

    // Up: not stopped, and its last heartbeat within kMissedBeats periods.
    bool Up() const { return !stopped && silentS < kMissedBeats * periodS; }
};

// Which agent heard a device last, and when.
struct AgentHeardRecord {
    QString agent;
    QString heard;
    int silentS = 0;
};

// A push an agent did on its own or was asked to do, with its result.
struct AgentPushRecord {
    int id = 0;
    int deviceId = 0;
    QString agent;
    QString requestedBy; // empty: the agent's own push of a pending change
    QString requested;
    bool done = false;
    bool ok = false;
    QString message; // the transfer's
    int httpStatus = 0;
    int cards = 0;
    // The device's stored list as the push sent it: its count of changes.
    long long changes = 0;
};
