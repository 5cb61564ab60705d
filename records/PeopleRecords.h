#pragma once
#include <QString>
#include <QStringList>
#include <vector>

// A card holder: the name their cards carry, their codes (upper case, each
// held by one person only), an optional end ("YYYY-MM-DDTHH:MM", a visitor)
// and a free note.
struct PersonRecord {
    int ID = 0;
    QString Name;
    QString Note;
    QString Until;
    QStringList Codes;  // in the order given
    QStringList Groups; // names of the groups the person belongs to, when read with them
};

// A device a group opens, and the doors on it as the card field holds them.
struct GroupDevice {
    int DeviceID = 0;
    QString Doors; // "13" for doors 1 and 3
};

// An access group: the devices and doors it opens on the days and hours of
// its window, to its members.
struct GroupRecord {
    int ID = 0;
    QString Name;
    int Day[7] = {1, 1, 1, 1, 1, 1, 1}; // Mon to Sun
    QString TimeStart = QStringLiteral("00:00");
    QString TimeEnd = QStringLiteral("23:59");
    std::vector<GroupDevice> Devices; // by device ID
    std::vector<int> Members;         // person IDs, ascending
};

// A card the plan placed on a device, so that it may take it off again.
struct ManagedCard {
    int DeviceID = 0;
    QString Code;
    bool operator<(const ManagedCard& o) const
    {
        return DeviceID != o.DeviceID ? DeviceID < o.DeviceID : Code < o.Code;
    }
};
