#pragma once
#include "records/PeopleRecords.h"

#include <QString>
#include <QStringList>
#include <set>
#include <vector>

class CppSQLite3DB;

// The tables of people and access groups beside the devices and cards:
// Persons, PersonCodes, AccessGroups, GroupDevices, GroupMembers, and
// ManagedCards (the cards the plan placed on each device). Names are matched
// through their folded texts. Every call goes to the open store and joins its
// open transaction; 0 done, -1 failed.
class CPeopleStore {
public:
    // The statements of the schema step that makes the tables.
    static QStringList TableStatements(bool server);
    static void InstallFile(CppSQLite3DB& db);

    // Everything at once: people with their codes (ascending) and group
    // names, groups with their devices and members, by ID.
    static int Load(std::vector<PersonRecord>& persons, std::vector<GroupRecord>& groups);

    // A new person (ID set) or group, its fields stored; the lists are set apart.
    static int InsertPerson(PersonRecord& person);
    static int UpdatePerson(const PersonRecord& person);
    // The person with their codes and memberships.
    static int DeletePerson(int id);
    static int SetPersonCodes(int id, const QStringList& codes);

    static int InsertGroup(GroupRecord& group);
    static int UpdateGroup(const GroupRecord& group);
    static int DeleteGroup(int id);
    static int SetGroupDevices(int id, const std::vector<GroupDevice>& devices);
    static int SetGroupMembers(int id, const std::vector<int>& persons);

    // The cards the plan placed.
    static std::set<ManagedCard> Managed(bool* failed = nullptr);
    static int SetManaged(const ManagedCard& card, bool managed);

    // A line of the history's entry for the open transaction: `kind` "person"
    // or "group", `key` its name, the fields before and after as JSON arrays
    // (empty: none).
    static int Record(const QString& kind, const QString& key, const QString& before,
                      const QString& after);
};
