#pragma once
#include <QStringList>

class CppSQLite3DB;

// Each device and card row carries a RowVersion (a column after the described
// ones, 1 for a new row) that goes up by one whenever a field a person edits
// changes: a device's type, model, IP, MAC, name or firmware (not its on-line
// mark), any field of a card. A save that names the version it was shown is
// refused when the row moved on since (CDbAccess::UpdateCardChecked and
// UpdateDeviceChecked), so two workstations never silently overwrite each
// other. On a server the column and its triggers are part of the tables.
class CRowVersions {
public:
    // Adds the columns and their triggers to a database file that lacks them.
    // Raises CppSQLite3Exception.
    static void Install(CppSQLite3DB& db);
    // The card's version trigger that also clears the folded name when another
    // client changed the name without it: one trigger where there were two,
    // so an update whose fields stay as they were runs one trigger program
    // less. Raises CppSQLite3Exception.
    static void FoldIntoCardTrigger(CppSQLite3DB& db);

    // The columns whose change moves a version on.
    static QStringList DeviceFields()
    {
        return {QStringLiteral("Type"), QStringLiteral("Model"),     QStringLiteral("IP"),
                QStringLiteral("MAC"),  QStringLiteral("LocalName"), QStringLiteral("Firmware")};
    }
    static QStringList CardFields()
    {
        return QStringLiteral("Name Code DoorNumber Mon Tue Wed Thur Fri Sat Sun TimeStart "
                              "TimeEnd WebRelay Tags Frequency Owner")
            .split(QLatin1Char(' '));
    }
};
