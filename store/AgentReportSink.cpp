#include "store/AgentReportSink.h"

#include "base/Log.h"
#include "store/AgentStore.h"
#include "store/StoreBatch.h"
#include "store/StoreReportSink.h"

#include <QStringList>

namespace {

QStringList Stored(const std::vector<DeviceRecord>& reports,
                   const std::vector<IReportSink::Outcome>& results)
{
    QStringList macs;
    for (size_t i = 0; i < reports.size(); ++i)
        if (results[i] == IReportSink::kStored)
            macs << reports[i].MAC;
    return macs;
}

} // namespace

std::vector<IReportSink::Outcome>
CAgentReportSink::SaveReports(const std::vector<DeviceRecord>& reports)
{
    CStoreReportSink* sink = CStoreReportSink::GetInstance();
    std::vector<Outcome> results;
    QStringList heard;
    int recorded = 0;
    const auto saveAndRecord = [&] {
        results = sink->SaveReports(reports);
        heard = Stored(reports, results);
        recorded = CAgentStore::RecordHeard(m_agent, heard);
    };
    {
        // The reports and the record of who heard them in one transaction:
        // one commit a group, as the window's link pays.
        CStoreBatch batch;
        saveAndRecord();
        // Nothing of the group stored: the reports one by one as the window's
        // link saves them, then the record on its own.
        if (!batch.Commit())
            saveAndRecord();
    }
    if (recorded != 0) {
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
