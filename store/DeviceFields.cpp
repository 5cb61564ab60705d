/*
 * Checks and normalises the texts of the device dialogs and builds a new DeviceRecord from them.
 * NormaliseMac either takes exactly 12 hexadecimal digits or first strips the text through
 * MacDigits. CheckDeviceFields reaches the strict form through IsValidMac.
 */
#include "store/DeviceFields.h"

#include "store/CppSQLite3Query.h"

QString MacDigits(const QString& text)
{
    // Only the ends are trimmed, so inner blanks stay and fail NormaliseMac.
    return text.trimmed().remove(u':').remove(u'-').toUpper();
}

QString NormaliseMac(const QString& text, MacForm form)
{
    // Strict strips nothing: "aa:bb:cc:dd:ee:ff" has 17 characters and gives empty, while Lenient
    // gives "AABBCCDDEEFF".
    const QString digits = form == MacForm::Strict ? text.toUpper() : MacDigits(text);
    if (digits.size() != 12)
        return QString();
    for (QChar c : digits) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F')))
            return QString();
    }
    return digits;
}

bool IsValidMac(const QString& mac)
{
    return !NormaliseMac(mac, MacForm::Strict).isEmpty();
}

QString CheckDeviceFields(DeviceFields& fields)
{
    fields.name = fields.name.trimmed();
    if (fields.name.isEmpty())
        return QStringLiteral("You must input Device Name. ");
    if (fields.name.size() >= DeviceRecord::kLocalNameCap)
        return QStringLiteral("Device name must be no longer than 63 characters.");
    fields.ip = fields.ip.trimmed();
    if (fields.ip.isEmpty())
        return QStringLiteral("You must input an IP");
    // The MAC is neither trimmed nor stripped here, so it must already be 12 digits.
    if (!IsValidMac(fields.mac))
        return QStringLiteral("Invalid MAC address.");
    return QString();
}

DeviceRecord NewDeviceRecord(const DeviceFields& fields)
{
    DeviceRecord record;
    CopyFitting(record.LocalName, DeviceRecord::kLocalNameCap, fields.name);
    CopyFitting(record.IP, DeviceRecord::kIPCap, fields.ip);
    CopyFitting(record.MAC, DeviceRecord::kMACCap, fields.mac.toUpper());
    CopyFitting(record.Firmware, DeviceRecord::kFirmwareCap, fields.firmware);
    return record;
}
