#pragma once
#include "store/DeviceFields.h"
#include "store/DeviceRecord.h"
#include "usecase/Outcome.h"

// Adding, changing and removing devices, for the window and the command line
// alike. The dialogs take the MAC in its strict form, the command line in its
// lenient one (NormaliseMac); every other rule is the same for both.
class CDeviceService {
public:
    // Stores a new device and makes its work directories. Refused for fields
    // that fail their checks (the dialogs' messages) or a MAC already stored;
    // `added`, when given, receives the stored device with its ID.
    static Outcome Add(DeviceFields fields, MacForm form, DeviceRecord* added = nullptr);
    // Changes the stored device with this ID. A MAC that another device has is
    // refused; a new MAC starts the device's work directories afresh.
    static Outcome Modify(int id, DeviceFields fields, MacForm form,
                          DeviceRecord* modified = nullptr);

    // Removal comes in two steps, so the window can run the first behind its
    // progress dialog: the device row with its cards, as one transaction (both
    // or neither), then its work directories. `cards` receives how many it held.
    static Outcome RemoveStored(int id, int* cards = nullptr);
    static void RemoveWorkDirs(const QString& mac);
    // Both steps for one device.
    static Outcome Remove(const DeviceRecord& device, int* cards = nullptr);
};
