/*
 * Adds, changes and removes stored devices, keeping each device's work directories, which are
 * named by its MAC, in step with the store. Field checks go through the shared device field rules
 * and give translated messages. Modify reads, checks, tests the MAC for uniqueness and updates by
 * version inside one store operation. Only after the operation has stored does it move the work
 * directories when the MAC changed. Removal deletes the device and its cards in one operation,
 * then its directories.
 */
#include "usecase/DeviceService.h"

#include "records/RecordChain.h"
#include "store/CppSQLite3Query.h"
#include "store/DbAccess.h"
#include "store/StoreOperation.h"
#include "transfer/DeviceRemoval.h"
#include "transfer/DeviceWorkDirs.h"
#include "usecase/CoreTexts.h"

#include <QCoreApplication>

namespace {

QString ModifyFailed()
{
    return QCoreApplication::translate("CDeviceService", "Modifying Device failed.");
}

// The checks of the device dialogs, with the MAC first brought to the form it
// is stored in when the caller's form allows it.
QString CheckFields(DeviceFields& fields, MacForm form)
{
    // An empty normalised MAC leaves the typed one in place for the check to judge.
    const QString mac = NormaliseMac(fields.mac, form);
    if (!mac.isEmpty())
        fields.mac = mac;
    return TranslatedCoreText(CheckDeviceFields(fields));
}

DeviceFields FieldsOf(const DeviceRecord& device)
{
    return DeviceFields{device.LocalName, device.IP, device.MAC, device.Firmware};
}

} // namespace

// The service's change flags must equal the store's, so TakeChanges can hand the store's bits
// through unmapped.
static_assert(CDeviceService::kDevicesChanged == CDbAccess::kDevicesChanged &&
              CDeviceService::kCardsChanged == CDbAccess::kCardsChanged);

std::vector<DeviceRecord> CDeviceService::List(const QString& search)
{
    return TakeChain(CDbAccess::GetInstance()->ListDevices(search));
}

DeviceRecord CDeviceService::Get(int id)
{
    DeviceRecord device;
    // Any read failure yields a default-constructed record rather than a partly filled one.
    if (CDbAccess::GetInstance()->GetDeviceById(id, &device) != 0)
        device = DeviceRecord();
    return device;
}

DeviceRecord CDeviceService::Named(const QString& name)
{
    DeviceRecord device;
    if (CDbAccess::GetInstance()->GetDeviceByLocalName(name, &device) != 0)
        device = DeviceRecord();
    return device;
}

int CDeviceService::TakeChanges()
{
    return CDbAccess::GetInstance()->TakeChanges();
}

Result<DeviceRecord> CDeviceService::Add(DeviceFields fields, MacForm form)
{
    const QString problem = CheckFields(fields, form);
    if (!problem.isEmpty())
        return Outcome::Refused(problem);
    DeviceRecord record = NewDeviceRecord(fields);
    CDbAccess* db = CDbAccess::GetInstance();
    // A duplicate MAC is refused before anything is inserted.
    if (db->DeviceMacExists(record.MAC))
        return Outcome::Refused(QCoreApplication::translate(
            "CDeviceService", "Adding Device failed, the device exist."));
    if (db->InsertDevice(record) != 0)
        return Outcome::Failed(
            QCoreApplication::translate("CDeviceService", "Adding Device failed."));
    // A directory that cannot be made is logged; the device stays added.
    CreateDeviceWorkDirs(record.MAC);
    // The new record is read back by MAC to pick up what the store set on insert. The search is
    // narrowed by MAC, and only a row whose MAC matches without regard to case is taken.
    DeviceRecord* list = db->ListDevices(record.MAC);
    for (const DeviceRecord* d = list; d; d = d->next)
        if (d->MAC.compare(record.MAC, Qt::CaseInsensitive) == 0)
            record = *d;
    FreeDeviceList(list);
    // The copy came from a chain that is freed above, so its link is cleared.
    record.next = nullptr;
    return {
        Outcome::Done(QCoreApplication::translate("CDeviceService", "Adding Device succeeded.")),
        record};
}

Outcome CDeviceService::Modify(int id, const FieldChange& change, MacForm form, ChangeBasis basis,
                               DeviceRecord* modified)
{
    // The caller's record counts as the shown row only when it is for this ID; otherwise a Shown
    // change starts from empty fields.
    const DeviceRecord* shown = modified && modified->ID == id ? modified : nullptr;
    DeviceFields fields;
    // With Shown, the fields are changed and checked before the store is touched, so a bad field
    // is refused without a transaction.
    if (basis == ChangeBasis::Shown) {
        if (shown)
            fields = FieldsOf(*shown);
        change(fields);
        const QString problem = CheckFields(fields, form);
        if (!problem.isEmpty())
            return Outcome::Refused(problem);
    }
    if (id <= 0)
        return Outcome::Failed(ModifyFailed());
    CDbAccess* db = CDbAccess::GetInstance();
    Outcome outcome = Outcome::Failed(ModifyFailed());
    QString oldMac;
    DeviceRecord stored;
    const CStoreOperation::Result r = CStoreOperation::Run(QString(), [&] {
        // Reset at the start of the body, so the outcome reflects only this run of it.
        outcome = Outcome::Failed(ModifyFailed());
        DeviceRecord device;
        // A device that is not stored has no row to update: that is a failure.
        if (db->LockDeviceRow(id, &device) != 0)
            return false;
        // With AsItIs, the change applies to the locked row's current fields, so fields the caller
        // leaves alone keep their stored values.
        if (basis == ChangeBasis::AsItIs) {
            fields = FieldsOf(device);
            change(fields);
            const QString problem = CheckFields(fields, form);
            if (!problem.isEmpty()) {
                outcome = Outcome::Refused(problem);
                return false;
            }
        } else if (shown && shown->Version > 0) {
            // The save stands only on the device as it was shown.
            device.Version = shown->Version;
        }
        // Upper-cased so the stored MAC has one form. A typed 0c1105000003 against a stored
        // 0C1105000003 is no change of MAC.
        fields.mac = fields.mac.toUpper();
        oldMac = device.MAC;
        // Only a MAC that differs from the device's own is looked up, so keeping the MAC never
        // collides with the device itself.
        if (fields.mac.compare(oldMac, Qt::CaseInsensitive) != 0 &&
            db->DeviceMacExists(fields.mac)) {
            outcome = Outcome::Refused(
                ModifyFailed(),
                QCoreApplication::translate("CDeviceService", "MAC %1 belongs to another device")
                    .arg(fields.mac));
            return false;
        }
        // Each field is fitted to its record capacity before the update.
        CopyFitting(device.LocalName, DeviceRecord::kLocalNameCap, fields.name);
        CopyFitting(device.IP, DeviceRecord::kIPCap, fields.ip);
        CopyFitting(device.Firmware, DeviceRecord::kFirmwareCap, fields.firmware);
        CopyFitting(device.MAC, DeviceRecord::kMACCap, fields.mac);
        const int rc = db->UpdateDeviceChecked(device);
        // kChanged means the row's version no longer matches. It gets its own message naming the
        // device as shown, and like any nonzero code it ends the operation unstored.
        if (rc == CDbAccess::kChanged)
            outcome =
                Outcome::Refused(QCoreApplication::translate(
                                     "CDeviceService", "Device %1 was changed on another "
                                                       "workstation since it was shown; reload "
                                                       "and try again.")
                                     .arg(shown ? shown->LocalName : fields.name));
        if (rc != 0)
            return false;
        stored = device;
        outcome = Outcome::Done(
            QCoreApplication::translate("CDeviceService", "Modifying Device succeeded."));
        return true;
    });
    // An operation that did not store while the outcome still reads done, for instance after the
    // body succeeded, becomes a plain failure. Otherwise the body's own refusal or failure is
    // returned.
    if (!r.Stored)
        return outcome.Ok() ? Outcome::Failed(ModifyFailed()) : outcome;
    // The work directories are named by the MAC, so a new MAC starts new ones.
    if (stored.MAC != oldMac) {
        // The old directories are removed before the new ones are made, and only after the store
        // change stood.
        RemoveWorkDirs(oldMac);
        CreateDeviceWorkDirs(stored.MAC);
    }
    // On success the caller's record receives the row as stored, including its new version.
    if (modified)
        *modified = stored;
    return outcome;
}

Outcome CDeviceService::Modify(int id, DeviceFields fields, MacForm form, DeviceRecord* modified)
{
    // The given fields replace the shown ones whole, through the same path as a partial change.
    return Modify(
        id, [&](DeviceFields& f) { f = fields; }, form, ChangeBasis::Shown, modified);
}

Result<int> CDeviceService::RemoveStored(int id)
{
    int removed = 0;
    const CStoreOperation::Result r =
        CStoreOperation::Run(QStringLiteral("Delete Device"), [id, &removed] {
            removed = 0;
            if (CDbAccess::GetInstance()->DeleteDeviceById(id) != 0)
                return false;
            // Cards are found by the owner key made from the device ID.
            removed = DeleteDeviceCards(OwnerKey(id));
            return true;
        });
    // On failure nothing is reported as removed, and the card count is not returned.
    if (!r.Stored)
        return Outcome::Failed(
            QCoreApplication::translate("CDeviceService", "Deleting device failed."));
    return {
        Outcome::Done(QCoreApplication::translate("CDeviceService", "Deleting device succeeded.")),
        removed};
}

void CDeviceService::RemoveWorkDirs(const QString& mac)
{
    RemoveDeviceWorkDirs(mac);
}

Result<int> CDeviceService::Remove(const DeviceRecord& device)
{
    const Result<int> removed = RemoveStored(device.ID);
    // Work directories are removed only after the store change succeeded, so a failed removal
    // keeps them.
    if (removed.Ok())
        RemoveWorkDirs(device.MAC);
    return removed;
}
