#pragma once
#include "records/DeviceRecord.h"

// What a device's status report does to the store: the update of the reported
// fields and the on-line mark of the device stored with its MAC, as
// IsDeviceExist, UpdateDeviceByMac and SetDeviceState do them, in one statement
// compiled once for the connection with the values
// bound. Each save takes the store's lock; run many inside a CStoreBatch so
// they share one transaction.
class CReportSaver {
public:
    enum Result {
        kFailed = -1, // the statement failed
        kUnknown = 0, // no stored device has this MAC
        kStored = 1,
    };

    static Result Save(const DeviceRecord& report);
};
