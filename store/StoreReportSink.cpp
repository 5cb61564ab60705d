#include "store/StoreReportSink.h"

#include "base/HistorySource.h"
#include "store/DbAccess.h"
#include "store/ReportSaver.h"
#include "store/StoreBatch.h"

CStoreReportSink* CStoreReportSink::GetInstance()
{
    static CStoreReportSink* instance = new CStoreReportSink; // links may outlive statics
    return instance;
}

std::vector<IReportSink::Outcome>
CStoreReportSink::SaveReports(const std::vector<DeviceRecord>& reports)
{
    std::vector<Outcome> results(reports.size(), kFailed);
    if (reports.empty())
        return results;
    // A report that changes a device's fields (its IP, its firmware) is history.
    const CHistorySource::Scope named(QStringLiteral("status report"));
    const auto saveAll = [&] {
        for (size_t i = 0; i < reports.size(); ++i)
            results[i] = static_cast<Outcome>(CReportSaver::Save(reports[i]));
    };
    CStoreBatch batch;
    saveAll();
    // A failed commit stored none of them: one by one, one failing device
    // never costs the others their updates.
    if (!batch.Commit())
        saveAll();
    return results;
}

int CStoreReportSink::MarkAllOffline()
{
    return CDbAccess::GetInstance()->ResetDeviceStates();
}

bool CStoreReportSink::NoStoredDeviceOnline()
{
    CDbAccess* db = CDbAccess::GetInstance();
    return db->CountDevices(QString()) > 0 && db->CountDevicesByState(1, QString()) == 0;
}
