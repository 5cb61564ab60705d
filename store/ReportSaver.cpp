/*
 * Saves one report in a transaction, mapping its result onto Result.
 */
#include "store/ReportSaver.h"

#include "store/StoreBackend.h"

CReportSaver::Result CReportSaver::Save(const DeviceRecord& r)
{
    return static_cast<Result>(WriteInTransaction(Store(), [&] { return Store().SaveReport(r); }));
}
