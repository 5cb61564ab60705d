#include "store/AgentReportSink.h"

#include "base/Log.h"
#include "store/AgentStore.h"
#include "store/StoreReportSink.h"

#include <QStringList>

std::vector<IReportSink::Outcome>
CAgentReportSink::SaveReports(const std::vector<DeviceRecord>& reports)
{
    std::vector<Outcome> results = CStoreReportSink::GetInstance()->SaveReports(reports);
    QStringList heard;
    for (size_t i = 0; i < reports.size(); ++i)
        if (results[i] == kStored)
            heard << reports[i].MAC;
    if (CAgentStore::RecordHeard(m_agent, heard) != 0) {
        LogError(QStringLiteral("%s: the devices heard could not be recorded"), "CAgentReportSink");
        return results;
    }
    std::lock_guard guard(m_lock);
    for (const QString& mac : heard)
        if (!m_heard.contains(mac.toUpper())) {
            m_heard.insert(mac.toUpper());
            LogInfo(QStringLiteral("agent %s: hears device %s"), m_agent, mac.toUpper());
        }
    return results;
}

int CAgentReportSink::MarkAllOffline()
{
    return CStoreReportSink::GetInstance()->MarkAllOffline();
}

bool CAgentReportSink::NoStoredDeviceOnline()
{
    return CStoreReportSink::GetInstance()->NoStoredDeviceOnline();
}
