#pragma once
#include "base/Outcome.h"
#include "records/CardRecord.h"
#include "records/DeviceRecord.h"
#include "records/PeopleRecords.h"
#include "usecase/SiteCards.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The people and access groups as they are stored, with look-ups by name
// (any letter case) and by code.
struct PeopleModel {
    std::vector<PersonRecord> persons;
    std::vector<GroupRecord> groups;

    PersonRecord* Person(const QString& name);
    GroupRecord* Group(const QString& name);
    const PersonRecord* PersonById(int id) const;
    // The person holding the code (any letter case), or null.
    const PersonRecord* HolderOf(const QString& code) const;
};

// A card the plan changes: as the device's stored list holds it and as it is
// to become.
struct PlannedChange {
    CardRecord before;
    CardRecord after;
};

// Two of a person's groups giving one device windows that one card cannot
// carry: the person's cards there are left as they are.
struct PlanConflict {
    QString person;
    DeviceRecord device;
    QString group, otherGroup;
};

// What the plan does to one device's stored list.
struct DevicePlan {
    DeviceRecord device;
    std::vector<CardRecord> added;
    std::vector<PlannedChange> changed;
    std::vector<CardRecord> removed;
    std::vector<PlanConflict> conflicts;
    // Cards there as a person gives them that the plan has not recorded as
    // its own yet, and its records of cards no longer there.
    QStringList adopted, forgotten;
    int notManaged = 0; // cards no person gives and the plan never placed

    bool Empty() const { return added.empty() && changed.empty() && removed.empty(); }
};

struct PeoplePlan {
    std::vector<DevicePlan> devices; // every device planned, in ID order
    bool Empty() const;
    int Cards() const;
};

// What a run of persons adopt or persons sync makes: one line per person or
// group made, changed or removed.
struct PeopleReport {
    QStringList lines;
    int added = 0, changed = 0, removed = 0;
    bool Empty() const { return added + changed + removed == 0; }
};

// People and access groups above the devices' card lists, for the window and
// the command line alike. Changing people and groups changes them only;
// Apply works out each device's list from them and stores it.
class CPeople {
public:
    static Result<PeopleModel> Load();

    // persons add/modify/remove and their codes. `until` goes through
    // CSiteCards::ParseEnd; an empty optional leaves a field as it is.
    static Outcome AddPerson(const QString& name, const QStringList& codes, const QString& until,
                             const QString& note);
    static Outcome ModifyPerson(const QString& name, const std::optional<QString>& newName,
                                const std::optional<QString>& until,
                                const std::optional<QString>& note);
    static Outcome AddCodes(const QString& name, const QStringList& codes);
    static Outcome RemoveCodes(const QString& name, const QStringList& codes);
    // The person, and each of their codes off every device's stored list, at once.
    static Result<SiteChange> RemovePerson(const QString& name, QStringList* codes = nullptr);

    // The group's window: the days Mon to Sun, its start and end ("HH:MM").
    struct Window {
        int day[7] = {1, 1, 1, 1, 1, 1, 1};
        QString start = QStringLiteral("00:00");
        QString end = QStringLiteral("23:59");
    };
    static Outcome AddGroup(const QString& name, const Window& window);
    static Outcome ModifyGroup(const QString& name, const std::optional<QString>& newName,
                               const std::optional<Window>& window);
    static Outcome RemoveGroup(const QString& name);
    // Adds the device to the group with these doors, or gives it these doors.
    static Outcome SetGroupDevice(const QString& group, const DeviceRecord& device,
                                  const QString& doors);
    static Outcome RemoveGroupDevice(const QString& group, const DeviceRecord& device);
    static Outcome AddMembers(const QString& group, const QStringList& names);
    static Outcome RemoveMembers(const QString& group, const QStringList& names);

    // Each device's list worked out from the people and groups, compared
    // with the stored one, for these devices (all stored ones when null).
    static Result<PeoplePlan> Plan(const std::vector<DeviceRecord>* devices);
    // The plan stored as one operation; the value's plan is the one stored.
    static Result<PeoplePlan> Apply(const std::vector<DeviceRecord>* devices);
    // The devices whose stored list the plan changed.
    static std::vector<DeviceRecord> Changed(const PeoplePlan& plan);

    // One person per distinct card name on the devices with all their codes,
    // and groups from the devices and windows their cards share.
    static Result<PeopleReport> Adopt(bool dryRun);
    // The people and their memberships made equal to the CSV file (header
    // Name,Codes,Groups,Until). `maxRemovals` "N" or "P%" (empty: 10 %).
    static Result<PeopleReport> Sync(const QString& path, bool dryRun, const QString& maxRemovals);

    // Who gives each card of the device (by upper-case code): the person's name.
    static QHash<QString, QString> GivenCards(int deviceId);

    // "all", "none" or "Mon,Tue,Fri"; and its reading (the reason when it is
    // none), as the cards' --days takes it.
    static QString DaysText(const int (&day)[7]);
    static QString ParseDays(const QString& text, int (&day)[7]);
    // A window's start or end "HH:MM"; the reason when it is none.
    static QString CheckTime(const QString& text);
    // "13" from any door digits 1 to 3; the reason when one is no door.
    static QString ParseDoors(const QString& text, QString* doors);
};
