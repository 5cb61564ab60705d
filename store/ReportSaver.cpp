#include "store/ReportSaver.h"

#include "store/BoundStatement.h"
#include "store/CppSQLite3DB.h"

#include <sqlite3.h>

namespace {

const char16_t kExists[] = u"select count(*) from Devices where Mac=?1";
const char16_t kUpdate[] = u"update Devices set Type=?1, Model=?2, IP=?3, Firmware=?4 where Mac=?5";
const char16_t kOnline[] = u"update Devices set State=1 where MAC=?1";

} // namespace

CReportSaver::Result CReportSaver::Save(const DeviceRecord& r)
{
    CppSQLite3DB& db = CppSQLite3DB::GetInstance();
    std::lock_guard guard(db.Lock());
    sqlite3_stmt* const exists = db.Cached(kExists);
    // A lookup that fails counts as no device, as IsDeviceExist's does.
    if (!exists)
        return kUnknown;
    BindText(exists, 1, r.MAC);
    const bool found = sqlite3_step(exists) == SQLITE_ROW && sqlite3_column_int(exists, 0) != 0;
    sqlite3_reset(exists);
    sqlite3_clear_bindings(exists);
    if (!found)
        return kUnknown;
    sqlite3_stmt* const update = db.Cached(kUpdate);
    sqlite3_stmt* const online = db.Cached(kOnline);
    if (!update || !online)
        return kFailed;
    sqlite3_bind_int(update, 1, r.Type);
    BindText(update, 2, r.Model);
    BindText(update, 3, r.IP);
    BindText(update, 4, r.Firmware);
    BindText(update, 5, r.MAC);
    if (!RunToEnd(update))
        return kFailed;
    BindText(online, 1, r.MAC);
    return RunToEnd(online) ? kStored : kFailed;
}
