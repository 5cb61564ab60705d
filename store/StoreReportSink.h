#pragma once
#include "store/ReportSink.h"

// The store's side of the device link: a group of reports in one transaction
// (CReportSaver for each), the on-line marks through CDbAccess.
class CStoreReportSink : public IReportSink {
public:
    // The one the program's links share; it holds no state of its own.
    static CStoreReportSink* GetInstance();

    std::vector<Outcome> SaveReports(const std::vector<DeviceRecord>& reports) override;
    int MarkAllOffline() override;
    bool NoStoredDeviceOnline() override;
};
