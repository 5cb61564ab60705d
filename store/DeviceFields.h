#pragma once
#include "records/DeviceRecord.h"

#include <QString>

// The four texts of the device dialogs.
struct DeviceFields {
    QString name;
    QString ip;
    QString mac;
    QString firmware;
};

// How a MAC may be written: the device dialogs take exactly 12 hexadecimal
// digits; the command line and every other caller also take blanks around the
// text and colons or dashes between the digits.
enum class MacForm { Strict, Lenient };

// The MAC as it is stored, 12 hexadecimal digits in upper case without
// separators, or empty when the text is not a MAC in that form.
QString NormaliseMac(const QString& text, MacForm form);
// The text without blanks, colons and dashes, in upper case, a MAC or not:
// for comparing and searching.
QString MacDigits(const QString& text);

// Exactly 12 characters, each a hexadecimal digit in either case; no separators.
bool IsValidMac(const QString& mac);

// The checks both device dialogs run before storing, in their order. Trims the
// name and the IP in place. Returns the message of the first failed check, or
// an empty text when all pass.
QString CheckDeviceFields(DeviceFields& fields);

// A cleared record for a new device: the name, the IP, the upper-cased MAC and
// the firmware, each only when it fits its field.
DeviceRecord NewDeviceRecord(const DeviceFields& fields);
