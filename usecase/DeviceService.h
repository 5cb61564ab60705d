#pragma once
#include "base/Outcome.h"
#include "records/DeviceRecord.h"
#include "store/DeviceFields.h"
#include "usecase/ChangeBasis.h"

#include <functional>
#include <vector>

// Adding, changing and removing devices, for the window and the command line
// alike. The dialogs take the MAC in its strict form, the command line in its
// lenient one (NormaliseMac); every other rule is the same for both.
class CDeviceService {
public:
    // The stored devices whose MAC, IP, firmware or name holds `search` (all
    // for an empty one), in ID order.
    static std::vector<DeviceRecord> List(const QString& search = QString());
    // The stored device with this ID or name; a cleared record (ID 0) when
    // there is none.
    static DeviceRecord Get(int id);
    static DeviceRecord Named(const QString& name);
    // What another workstation or process changed in the store since the
    // last call: kDevicesChanged | kCardsChanged, or 0. The first call starts
    // watching.
    static constexpr int kDevicesChanged = 1;
    static constexpr int kCardsChanged = 2;
    static int TakeChanges();

    // Stores a new device and makes its work directories. Refused for fields
    // that fail their checks (the dialogs' messages) or a MAC already stored.
    // The value: the stored device with its ID.
    static Result<DeviceRecord> Add(DeviceFields fields, MacForm form);
    // Sets the fields a caller changes on a device's fields.
    using FieldChange = std::function<void(DeviceFields&)>;
    // Changes the stored device with this ID: `change` is applied to the
    // fields of the device as it was shown (`modified`, with its version) or
    // of the row as it is when the change runs (`basis`), the result checked
    // and stored. A MAC that another device has is refused; a new MAC starts
    // the device's work directories afresh. `modified`, when given, receives
    // the row as stored.
    static Outcome Modify(int id, const FieldChange& change, MacForm form, ChangeBasis basis,
                          DeviceRecord* modified = nullptr);
    // The dialog's save: the fields replace those of the device as shown in
    // `modified` (ChangeBasis::Shown); without a shown version they are stored
    // as they come.
    static Outcome Modify(int id, DeviceFields fields, MacForm form,
                          DeviceRecord* modified = nullptr);

    // Removal comes in two steps, so the window can run the first behind its
    // progress dialog: the device row with its cards, as one transaction (both
    // or neither), then its work directories. The value: how many cards it held.
    static Result<int> RemoveStored(int id);
    static void RemoveWorkDirs(const QString& mac);
    // Both steps for one device.
    static Result<int> Remove(const DeviceRecord& device);
};
