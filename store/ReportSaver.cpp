#include "store/ReportSaver.h"

#include "store/BoundStatement.h"
#include "store/CppSQLite3DB.h"

#include <sqlite3.h>

namespace {

// The report's fields and the on-line mark in one statement; the rows it
// changed tell whether the device is stored at all.
const char16_t kUpdate[] =
    u"update Devices set Type=?1, Model=?2, IP=?3, Firmware=?4, State=1 where Mac=?5";

} // namespace

CReportSaver::Result CReportSaver::Save(const DeviceRecord& r)
{
    CppSQLite3DB& db = CppSQLite3DB::GetInstance();
    std::lock_guard guard(db.Lock());
    sqlite3_stmt* const update = db.Cached(kUpdate);
    if (!update)
        return kFailed;
    sqlite3_bind_int(update, 1, r.Type);
    BindText(update, 2, r.Model);
    BindText(update, 3, r.IP);
    BindText(update, 4, r.Firmware);
    BindText(update, 5, r.MAC);
    if (!RunToEnd(update))
        return kFailed;
    return sqlite3_changes(db.Handle()) > 0 ? kStored : kUnknown;
}
