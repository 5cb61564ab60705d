#pragma once
#include "store/ReportSink.h"

#include <QSet>
#include <QString>
#include <mutex>

// An agent's side of its device link: the reports stored and marked as the
// window's link stores them (CStoreReportSink), and each stored device
// recorded as heard by this agent now (CAgentStore::RecordHeard). The log
// says when a device is heard for the first time in the agent's run.
class CAgentReportSink : public IReportSink {
public:
    explicit CAgentReportSink(const QString& agent) : m_agent(agent) {}

    std::vector<Outcome> SaveReports(const std::vector<DeviceRecord>& reports) override;
    int MarkAllOffline() override;
    bool NoStoredDeviceOnline() override;

private:
    QString m_agent;
    std::mutex m_lock;
    QSet<QString> m_heard; // MACs
};
