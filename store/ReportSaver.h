#pragma once
#include "store/DeviceRecord.h"

// What a device's status report does to the store: the lookup by MAC, the
// update of the reported fields and the on-line mark, as IsDeviceExist,
// UpdateDeviceByMac and SetDeviceState do them, with the three statements
// compiled once and the values bound. Each save takes the store's lock; run
// many inside a CStoreBatch so they share one transaction. The statements stay
// compiled with the connection (CppSQLite3DB::Cached).
class CReportSaver {
public:
    enum Result {
        kFailed = -1, // the update or the on-line mark failed
        kUnknown = 0, // no stored device has this MAC (or the lookup failed)
        kStored = 1,
    };

    static Result Save(const DeviceRecord& report);
};
