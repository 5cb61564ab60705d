/*
 * Keeps the people and groups model and turns it into card plans for each device. Every edit loads
 * the whole model inside one CStoreOperation (Mutate) and changes a copy. Save then writes the
 * difference back row by row, with a history line for each person or group it touched; any failing
 * step ends the operation with false. Plan reads the model and the managed-card set and, through
 * GivenByDevice and PlanDevice, works out for each device which cards to add, change, remove,
 * adopt or forget. Apply makes that plan again inside its own operation and writes it; Adopt and
 * Sync build the model from existing cards or from a CSV file.
 */
#include "usecase/People.h"

#include "store/DbAccess.h"
#include "store/FoldedText.h"
#include "store/PeopleStore.h"
#include "store/StoreOperation.h"
#include "usecase/CoreTexts.h"
#include "usecase/DeviceSelector.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTime>
#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace {

// Weekday names in the order of GroupRecord::Day and of a card's Mon to Sun fields. Thursday is
// "Thur" here; ParseDays also takes "Thu".
const char* const kDayNames[7] = {"Mon", "Tue", "Wed", "Thur", "Fri", "Sat", "Sun"};

QString Json(const QJsonArray& array)
{
    // Compact JSON, so each recorded row is a single line of text with no spaces added.
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QString PersonJson(const PersonRecord& p)
{
    // The fields' order is the order of the person names in usecase/HistoryText.cpp; the codes are
    // joined by ';' into one value.
    return Json({p.ID, p.Name, p.Codes.join(QLatin1Char(';')), p.Until, p.Note});
}

// Devices are written as "ID:doors" and members by name. A member whose ID is not in `model` is
// left out, which is why removed groups use `before` and saved ones `after`.
QString GroupJson(const GroupRecord& g, const PeopleModel& model)
{
    QStringList devices, members;
    for (const GroupDevice& d : g.Devices)
        devices << QStringLiteral("%1:%2").arg(d.DeviceID).arg(d.Doors);
    for (int id : g.Members)
        if (const PersonRecord* p = model.PersonById(id))
            members << p->Name;
    return Json({g.ID, g.Name, CPeople::DaysText(g.Day), g.TimeStart, g.TimeEnd,
                 devices.join(QLatin1Char(';')), members.join(QLatin1Char(';'))});
}

bool SameGroup(const GroupRecord& a, const GroupRecord& b)
{
    // Compares only the group's own fields: the name, the seven days and both times. Devices and
    // members are compared apart.
    return a.Name == b.Name && std::equal(a.Day, a.Day + 7, b.Day) && a.TimeStart == b.TimeStart &&
           a.TimeEnd == b.TimeEnd;
}

bool SameDevices(const std::vector<GroupDevice>& a, const std::vector<GroupDevice>& b)
{
    // Equal only when both lists have the same length and match entry by entry in order, so the
    // same devices in another order count as a change.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const GroupDevice& x, const GroupDevice& y) {
                          return x.DeviceID == y.DeviceID && x.Doors == y.Doors;
                      });
}

// Stores what the operation changed in the model, with a line of the
// history for each person and group it touched.
int Save(const PeopleModel& before, PeopleModel& after)
{
    // Old people by ID. The steps run in a fixed order: removed people first, then codes cleared
    // from people whose codes change, then inserts and updates, then the groups. Any store call
    // that fails makes Save return -1 at once.
    std::map<int, const PersonRecord*> old;
    for (const PersonRecord& p : before.persons)
        old[p.ID] = &p;
    std::set<int> kept;
    for (const PersonRecord& p : after.persons)
        kept.insert(p.ID);
    // People missing from `after` are deleted and recorded with their old row and an empty after.
    for (const PersonRecord& p : before.persons)
        if (!kept.count(p.ID) && (CPeopleStore::DeletePerson(p.ID) != 0 ||
                                  CPeopleStore::Record("person", p.Name, PersonJson(p), {}) != 0))
            return -1;
    // Codes leave their old holders before anyone takes them.
    for (const PersonRecord& p : after.persons) {
        const auto o = old.find(p.ID);
        // Only people whose code list differs are cleared here; the next loop sets their new
        // codes.
        if (o != old.end() && o->second->Codes != p.Codes &&
            CPeopleStore::SetPersonCodes(p.ID, {}) != 0)
            return -1;
    }
    std::map<int, int> madeIds; // the model's stand-in IDs of new people
    for (PersonRecord& p : after.persons) {
        const auto o = old.find(p.ID);
        if (o == old.end()) {
            // New people carry negative IDs (NextStandIn). InsertPerson gives p its stored ID, and
            // madeIds maps the negative ID to it so that group members can follow.
            const int standIn = p.ID;
            if (CPeopleStore::InsertPerson(p) != 0 ||
                CPeopleStore::SetPersonCodes(p.ID, p.Codes) != 0 ||
                CPeopleStore::Record("person", p.Name, {}, PersonJson(p)) != 0)
                return -1;
            madeIds[standIn] = p.ID;
            continue;
        }
        const PersonRecord& was = *o->second;
        // A person whose name, note, end and codes are all unchanged gets no write and no history
        // line.
        if (was.Name == p.Name && was.Note == p.Note && was.Until == p.Until &&
            was.Codes == p.Codes)
            continue;
        // Codes are rewritten only when they differ, after the earlier loop emptied them. The
        // history line always holds both whole rows.
        if (CPeopleStore::UpdatePerson(p) != 0 ||
            (was.Codes != p.Codes && CPeopleStore::SetPersonCodes(p.ID, p.Codes) != 0) ||
            CPeopleStore::Record("person", p.Name, PersonJson(was), PersonJson(p)) != 0)
            return -1;
    }
    std::map<int, const GroupRecord*> oldGroups;
    for (const GroupRecord& g : before.groups)
        oldGroups[g.ID] = &g;
    std::set<int> keptGroups;
    for (const GroupRecord& g : after.groups)
        keptGroups.insert(g.ID);
    // Removed groups are recorded with their row as it was, with members named from `before`.
    for (const GroupRecord& g : before.groups)
        if (!keptGroups.count(g.ID) &&
            (CPeopleStore::DeleteGroup(g.ID) != 0 ||
             CPeopleStore::Record("group", g.Name, GroupJson(g, before), {}) != 0))
            return -1;
    // Members that were new people are given their stored IDs before anything is compared.
    for (GroupRecord& g : after.groups) {
        for (int& m : g.Members) {
            const auto made = madeIds.find(m);
            if (made != madeIds.end())
                m = made->second;
        }
        std::vector<int> members;
        // Only members that still name a person are kept. The list is then sorted with duplicates
        // removed, so it can be compared with the old members.
        for (int m : g.Members)
            if (kept.count(m) || madeIds.count(m) || after.PersonById(m))
                members.push_back(m);
        std::sort(members.begin(), members.end());
        members.erase(std::unique(members.begin(), members.end()), members.end());
        g.Members = members;
        // Devices are sorted by ID, since SameDevices compares in order.
        std::sort(
            g.Devices.begin(), g.Devices.end(),
            [](const GroupDevice& a, const GroupDevice& b) { return a.DeviceID < b.DeviceID; });
        const auto o = oldGroups.find(g.ID);
        if (o == oldGroups.end()) {
            // A new group is inserted first, so it has its ID, and then gets its devices, members
            // and history line.
            if (CPeopleStore::InsertGroup(g) != 0 ||
                CPeopleStore::SetGroupDevices(g.ID, g.Devices) != 0 ||
                CPeopleStore::SetGroupMembers(g.ID, g.Members) != 0 ||
                CPeopleStore::Record("group", g.Name, {}, GroupJson(g, after)) != 0)
                return -1;
            continue;
        }
        const GroupRecord& was = *o->second;
        // A member gone with their person is recorded with the person.
        std::vector<int> wasMembers;
        for (int m : was.Members)
            if (kept.count(m))
                wasMembers.push_back(m);
        // wasMembers holds only members still in `kept`, so a deleted person alone is no member
        // change of the group.
        const bool fields = !SameGroup(was, g);
        const bool devices = !SameDevices(was.Devices, g.Devices);
        const bool membersChanged = wasMembers != g.Members;
        // A group with no change of any kind is not written and gets no history line.
        if (!fields && !devices && !membersChanged)
            continue;
        // Each part is written only if it changed, but the history line always carries both whole
        // rows.
        if ((fields && CPeopleStore::UpdateGroup(g) != 0) ||
            (devices && CPeopleStore::SetGroupDevices(g.ID, g.Devices) != 0) ||
            (membersChanged && CPeopleStore::SetGroupMembers(g.ID, g.Members) != 0) ||
            CPeopleStore::Record("group", g.Name, GroupJson(was, before), GroupJson(g, after)) != 0)
            return -1;
    }
    return 0;
}

// Runs a change of the people and groups as one operation of the store:
// `body` changes the model read inside it, `then` (when given) does what
// else the operation writes once the model is stored.
Outcome Mutate(const QString& name, const std::function<Outcome(PeopleModel&)>& body,
               const std::function<Outcome(const PeopleModel&)>& then = nullptr)
{
    // The message that stands if the operation never runs its body.
    Outcome outcome = Outcome::Failed(
        QCoreApplication::translate("CPeople", "The store failed; nothing was changed."));
    // All reading and writing happens inside the one operation; returning false ends it without
    // storing.
    const CStoreOperation::Result r = CStoreOperation::Run(name, [&] {
        const Result<PeopleModel> loaded = CPeople::Load();
        if (!loaded.Ok()) {
            // A load failure is passed on as the outcome, keeping its own message.
            outcome = loaded;
            return false;
        }
        // `body` edits a copy, and the model as loaded stays the before that Save compares with.
        PeopleModel after = loaded.value;
        outcome = body(after);
        // A refusal from `body`, including the empty refusal of a dry run, stops here before
        // anything is written.
        if (!outcome.Ok())
            return false;
        if (Save(loaded.value, after) != 0) {
            outcome = Outcome::Failed(
                QCoreApplication::translate("CPeople", "The store failed; nothing was changed."));
            return false;
        }
        if (then) {
            const Outcome more = then(after);
            if (!more.Ok()) {
                outcome = more;
                return false;
            }
        }
        return true;
    });
    // The operation can fail to store even after every step said Done; that is reported as the
    // store's failure. A failure that a step already set keeps its own message.
    if (!r.Stored && outcome.Ok())
        return Outcome::Failed(
            QCoreApplication::translate("CPeople", "The store failed; nothing was changed."));
    return outcome;
}

// A change of one group as one operation: the group found by its name
// (refused when there is none), then `body` changes it and says why it
// cannot, or nothing.
Outcome EditGroup(const QString& operation, const QString& group, const QString& failed,
                  const QString& done,
                  const std::function<QString(PeopleModel&, GroupRecord&)>& body)
{
    // The group is found through PeopleModel::Group, so surrounding spaces and whatever FoldedText
    // folds do not matter.
    return Mutate(operation, [&](PeopleModel& m) {
        GroupRecord* g = m.Group(group);
        if (!g)
            return Outcome::Refused(
                failed,
                QCoreApplication::translate("CPeople", "there is no group \"%1\"").arg(group));
        const QString problem = body(m, *g);
        // An empty problem from `body` means done; any text is the reason under the `failed`
        // message.
        return problem.isEmpty() ? Outcome::Done(done) : Outcome::Refused(failed, problem);
    });
}

// The same for one person.
Outcome EditPerson(const QString& operation, const QString& person, const QString& failed,
                   const QString& done,
                   const std::function<QString(PeopleModel&, PersonRecord&)>& body)
{
    // The person is matched the same way, through PeopleModel::Person.
    return Mutate(operation, [&](PeopleModel& m) {
        PersonRecord* p = m.Person(person);
        if (!p)
            return Outcome::Refused(
                failed,
                QCoreApplication::translate("CPeople", "there is no person \"%1\"").arg(person));
        const QString problem = body(m, *p);
        return problem.isEmpty() ? Outcome::Done(done) : Outcome::Refused(failed, problem);
    });
}

QString ModifyFailed()
{
    return QCoreApplication::translate("CPeople", "Modifying group failed.");
}

QString Modified()
{
    return QCoreApplication::translate("CPeople", "Modifying group succeeded.");
}

// One below the lowest ID in the model, and never above -1. With IDs 4, 7 and -2 it gives -3; with
// only positive IDs it gives -1.
int NextStandIn(const PeopleModel& model)
{
    int id = 0;
    for (const PersonRecord& p : model.persons)
        id = std::min(id, p.ID);
    return id - 1;
}

// The name is checked as a card name, with the code given as "0" so that only the name can fail.
// Format checks come before CheckRfcardCapacities, and the message is translated.
QString CheckName(const QString& name)
{
    if (name.isEmpty())
        return QCoreApplication::translate("CPeople", "a name is needed");
    RfcardFields fields;
    fields.name = name;
    fields.code = QStringLiteral("0");
    const QString problem = CheckRfcardFields(fields).trimmed();
    return TranslatedCoreText(problem.isEmpty() ? CheckRfcardCapacities(fields) : problem);
}

// The codes checked and upper-cased; the reason when one is wrong, the
// model's other holder named.
QString CheckCodes(const PeopleModel& model, const QString& holder, QStringList& codes)
{
    QStringList checked;
    for (const QString& text : codes) {
        RfcardFields fields;
        // Each code is checked on a card with a fixed name, so only the code decides.
        fields.name = QStringLiteral("x");
        fields.code = text;
        QString problem = CheckRfcardFields(fields).trimmed();
        if (problem.isEmpty())
            problem = CheckRfcardCapacities(fields);
        if (!problem.isEmpty())
            return QStringLiteral("%1: %2").arg(text, TranslatedCoreText(problem));
        // Codes are kept upper-cased, so "00a1" and "00A1" are one code.
        const QString code = fields.code.toUpper();
        const PersonRecord* other = model.HolderOf(code);
        // A code the same person holds already (the names fold alike) is no conflict, so a person
        // can be given their own code again.
        if (other && FoldedText(other->Name) != FoldedText(holder))
            return QCoreApplication::translate("CPeople", "the code %1 belongs to %2")
                .arg(code, other->Name);
        // Codes repeated in the input are kept once; `codes` is replaced only when every code
        // passed.
        if (!checked.contains(code))
            checked << code;
    }
    codes = checked;
    return QString();
}

// Minutes since midnight, so "08:30" gives 510. Text that is not HH:mm gives 0, the same as
// midnight.
int Minutes(const QString& time)
{
    const QTime t = QTime::fromString(time, QStringLiteral("HH:mm"));
    return t.isValid() ? t.hour() * 60 + t.minute() : 0;
}

// A weekly window: a mask of days and start and end minutes, keeping the original texts so that a
// card gets the times as written.
struct Span {
    int days = 0; // bit 0 Mon
    int start = 0, end = 0;
    QString startText, endText;
};

Span SpanOf(const int (&day)[7], const QString& start, const QString& end)
{
    Span s;
    // Only a day value of exactly 1 counts as on.
    for (int d = 0; d < 7; ++d)
        if (day[d] == 1)
            s.days |= 1 << d;
    s.start = Minutes(start);
    s.end = Minutes(end);
    s.startText = start;
    s.endText = end;
    return s;
}

bool Contains(const Span& a, const Span& b)
{
    // `a` covers `b` when every day of `b` is a day of `a` and `b`'s times lie within `a`'s. Equal
    // spans contain each other.
    return (b.days & ~a.days) == 0 && a.start <= b.start && b.end <= a.end;
}

// The one window a card can carry for both, or none.
std::optional<Span> Merged(const Span& a, const Span& b)
{
    if (Contains(a, b))
        return a;
    if (Contains(b, a))
        return b;
    // Same times on different days: the days are joined, so Mon 08:00-12:00 and Tue 08:00-12:00
    // give Mon,Tue 08:00-12:00.
    if (a.start == b.start && a.end == b.end) {
        Span s = a;
        s.days |= b.days;
        return s;
    }
    // Same days with times that overlap or meet: the earlier start and the later end, so
    // 08:00-12:00 and 11:00-17:00 give 08:00-17:00.
    if (a.days == b.days && a.start <= b.end && b.start <= a.end) {
        Span s = a.start <= b.start ? a : b;
        if (b.end > a.end) {
            s.end = b.end;
            s.endText = b.endText;
        } else {
            s.end = a.end;
            s.endText = a.endText;
        }
        return s;
    }
    // Different days with different times cannot share one card window.
    return std::nullopt;
}

// The union of the door digits 1, 2 and 3, always in that order; any other character is dropped,
// so "31" and "2" give "123".
QString JoinDoors(const QString& a, const QString& b)
{
    QString doors;
    for (QChar c : {u'1', u'2', u'3'})
        if (a.contains(c) || b.contains(c))
            doors += c;
    return doors;
}

std::vector<DeviceRecord> StoredDevices()
{
    return CDeviceSelector().Devices();
}

// What a person is given on one device.
struct Given {
    // Points into the model given to GivenByDevice, so a Given must not outlive that model.
    const PersonRecord* person = nullptr;
    Span span;
    QString doors;
    QString group; // the first group that gave it
    // Set once two groups give this person windows that Merged cannot join; `group` then holds
    // both names split by a NUL character.
    bool conflict = false;
};

// Compares only the fields Shape sets. The code, owner and other card fields are left out.
bool SameCard(const CardRecord& a, const CardRecord& b)
{
    return a.Name == b.Name && a.DoorNumber == b.DoorNumber && a.Mon == b.Mon && a.Tue == b.Tue &&
           a.Wed == b.Wed && a.Thur == b.Thur && a.Fri == b.Fri && a.Sat == b.Sat &&
           a.Sun == b.Sun && a.TimeStart == b.TimeStart && a.TimeEnd == b.TimeEnd;
}

// Writes the person's name, the doors and the window onto a card; its code, owner and other fields
// stay as they were.
void Shape(CardRecord& card, const Given& g)
{
    card.Name = g.person->Name;
    card.DoorNumber = g.doors;
    int* days[7] = {&card.Mon, &card.Tue, &card.Wed, &card.Thur, &card.Fri, &card.Sat, &card.Sun};
    for (int d = 0; d < 7; ++d)
        *days[d] = (g.span.days >> d) & 1;
    card.TimeStart = g.span.startText;
    card.TimeEnd = g.span.endText;
}

// The people given each device: person ID to what they are given.
std::map<int, std::map<int, Given>> GivenByDevice(const PeopleModel& model, const QString& now)
{
    // People whose Until is empty or not before `now` count. Until and `now` are compared as text,
    // both in the CSiteCards end form.
    std::map<int, const PersonRecord*> active;
    for (const PersonRecord& p : model.persons)
        if (p.Until.isEmpty() || p.Until >= now)
            active[p.ID] = &p;
    std::map<int, std::map<int, Given>> byDevice;
    for (const GroupRecord& g : model.groups) {
        const Span span = SpanOf(g.Day, g.TimeStart, g.TimeEnd);
        for (const GroupDevice& d : g.Devices) {
            // Every device a group names gets an entry, even when none of its members is active.
            std::map<int, Given>& given = byDevice[d.DeviceID];
            for (int m : g.Members) {
                const auto p = active.find(m);
                if (p == active.end())
                    continue;
                const auto [at, isNew] = given.try_emplace(m);
                Given& x = at->second;
                if (isNew) {
                    // The first group to give a person this device sets the window, doors and
                    // group name.
                    x = Given{p->second, span, JoinDoors(d.Doors, QString()), g.Name, false};
                    continue;
                }
                // Later groups always add their doors, even after a conflict; only the window
                // stops merging. For example, Mon 08:00-12:00 from one group and Tue 13:00-17:00
                // from another differ in days and times, so the person conflicts.
                x.doors = JoinDoors(x.doors, d.Doors);
                if (x.conflict)
                    continue;
                const std::optional<Span> merged = Merged(x.span, span);
                if (merged) {
                    x.span = *merged;
                } else {
                    x.conflict = true;
                    x.group += QChar(0) + g.Name; // both named in the conflict
                }
            }
        }
    }
    return byDevice;
}

DevicePlan PlanDevice(const DeviceRecord& device, const std::map<int, Given>& given,
                      const std::set<ManagedCard>& managed)
{
    DevicePlan plan;
    plan.device = device;
    // The copy's next pointer is cleared so that the plan's device carries no link into a list.
    plan.device.next = nullptr;
    const QString owner = OwnerKey(device.ID);
    std::map<QString, CardRecord> stored;
    // The device's stored cards, keyed by upper-cased code. The list from ListCards is freed once
    // copied.
    CardRecord* list = CDbAccess::GetInstance()->ListCards(owner);
    for (const CardRecord* c = list; c; c = c->next) {
        CardRecord card = *c;
        card.next = nullptr;
        stored[c->Code.toUpper()] = card;
    }
    FreeCardList(list);
    std::set<QString> mine;
    // `managed` is searched from this device's first entry and read while the device ID matches.
    // These are the codes the plan manages on this device.
    for (auto m = managed.lower_bound({device.ID, QString()});
         m != managed.end() && m->DeviceID == device.ID; ++m)
        mine.insert(m->Code);
    std::set<QString> wanted;
    for (const auto& [id, g] : given) {
        // A conflicting person is listed with the first and last group names from the
        // NUL-separated text.
        if (g.conflict) {
            const QStringList groups = g.group.split(QChar(0));
            plan.conflicts.push_back(
                {g.person->Name, plan.device, groups.value(0), groups.value(groups.size() - 1)});
        }
        for (const QString& code : g.person->Codes) {
            // A conflicting person's codes still count as wanted, so their cards are neither
            // removed nor counted; nothing is added or changed for them either.
            wanted.insert(code);
            if (g.conflict)
                continue;
            const auto s = stored.find(code);
            // A code not yet on the device becomes a new card for this owner, with WebRelay and
            // Frequency 1 and the window from Shape.
            if (s == stored.end()) {
                CardRecord card;
                card.Code = code;
                card.Owner = owner;
                card.WebRelay = 1;
                card.Frequency = 1;
                Shape(card, g);
                plan.added.push_back(card);
                continue;
            }
            CardRecord card = s->second;
            Shape(card, g);
            // A card that differs from what the plan gives is changed, whether managed or not. One
            // that matches and is not yet managed is adopted: marked as the plan's without being
            // written.
            if (!SameCard(card, s->second))
                plan.changed.push_back({s->second, card});
            else if (!mine.count(code))
                plan.adopted << code;
        }
    }
    // Cards nobody is given are removed only if the plan manages them; other cards are left and
    // counted in notManaged.
    for (const auto& [code, card] : stored) {
        if (wanted.count(code))
            continue;
        if (mine.count(code))
            plan.removed.push_back(card);
        else
            ++plan.notManaged;
    }
    // Managed codes with neither a card on the device nor a person given them are forgotten.
    for (const QString& code : mine)
        if (!stored.count(code) && !wanted.count(code))
            plan.forgotten << code;
    return plan;
}

// One CSV record's fields from a line (quotes as spreadsheets write them).
QStringList CsvFields(const QString& line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            // Inside quotes a doubled quote is one literal quote, so the field "say ""hi""" reads
            // say "hi".
            if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    fields << field;
    return fields;
}

// Splits on ';', trims each item, upper-cases when asked, and drops empty and repeated items, so "
// a; A ;;b" with upper gives A and B.
QStringList SplitList(const QString& text, bool upper)
{
    QStringList items;
    for (const QString& part : text.split(QLatin1Char(';'))) {
        const QString item = upper ? part.trimmed().toUpper() : part.trimmed();
        if (!item.isEmpty() && !items.contains(item))
            items << item;
    }
    return items;
}

} // namespace

PersonRecord* PeopleModel::Person(const QString& name)
{
    // Matched by FoldedText of the trimmed name; the first match wins, and null when there is
    // none.
    const QString folded = FoldedText(name.trimmed());
    for (PersonRecord& p : persons)
        if (FoldedText(p.Name) == folded)
            return &p;
    return nullptr;
}

GroupRecord* PeopleModel::Group(const QString& name)
{
    const QString folded = FoldedText(name.trimmed());
    for (GroupRecord& g : groups)
        if (FoldedText(g.Name) == folded)
            return &g;
    return nullptr;
}

const PersonRecord* PeopleModel::PersonById(int id) const
{
    for (const PersonRecord& p : persons)
        if (p.ID == id)
            return &p;
    return nullptr;
}

const PersonRecord* PeopleModel::HolderOf(const QString& code) const
{
    // The code is trimmed and upper-cased as codes are kept; the first holder wins, and null when
    // none.
    const QString upper = code.trimmed().toUpper();
    for (const PersonRecord& p : persons)
        if (p.Codes.contains(upper))
            return &p;
    return nullptr;
}

bool PeoplePlan::Empty() const
{
    // A plan with conflicts is not empty even when it writes no card.
    return std::all_of(devices.begin(), devices.end(),
                       [](const DevicePlan& d) { return d.Empty() && d.conflicts.empty(); });
}

int PeoplePlan::Cards() const
{
    int n = 0;
    // Counts the cards written or deleted; adopted and forgotten codes are not counted.
    for (const DevicePlan& d : devices)
        n += int(d.added.size() + d.changed.size() + d.removed.size());
    return n;
}

Result<PeopleModel> CPeople::Load()
{
    PeopleModel model;
    // Persons and groups are read in one call, and any store error fails the whole read.
    if (CPeopleStore::Load(model.persons, model.groups) != 0)
        return Outcome::Failed(
            QCoreApplication::translate("CPeople", "The people and groups could not be read."));
    return {Outcome::Done(QString()), std::move(model)};
}

Outcome CPeople::AddPerson(const QString& name, const QStringList& codes, const QString& until,
                           const QString& note)
{
    // The name and the end are checked before the operation starts. The duplicate name and the
    // codes need the model, so they are checked inside it.
    const QString n = name.trimmed();
    QString problem = CheckName(n);
    if (!problem.isEmpty())
        return Outcome::Refused(QCoreApplication::translate("CPeople", "Adding person failed."),
                                problem);
    QString ends;
    problem = CSiteCards::ParseEnd(until, &ends);
    if (!problem.isEmpty())
        return Outcome::Refused(QCoreApplication::translate("CPeople", "Adding person failed."),
                                problem);
    return Mutate(QStringLiteral("persons add"), [&](PeopleModel& m) {
        if (m.Person(n))
            return Outcome::Refused(
                QCoreApplication::translate("CPeople", "Adding person failed."),
                QCoreApplication::translate("CPeople", "there is a person \"%1\" already").arg(n));
        QStringList checked = codes;
        const QString wrong = CheckCodes(m, n, checked);
        if (!wrong.isEmpty())
            return Outcome::Refused(QCoreApplication::translate("CPeople", "Adding person failed."),
                                    wrong);
        PersonRecord p;
        // The new person gets a negative ID until Save inserts the row.
        p.ID = NextStandIn(m);
        p.Name = n;
        p.Codes = checked;
        p.Until = ends;
        p.Note = note;
        m.persons.push_back(p);
        return Outcome::Done(QCoreApplication::translate("CPeople", "Adding person succeeded."));
    });
}

Outcome CPeople::ModifyPerson(const QString& name, const std::optional<QString>& newName,
                              const std::optional<QString>& until,
                              const std::optional<QString>& note)
{
    const QString failed = QCoreApplication::translate("CPeople", "Modifying person failed.");
    QString ends;
    // Each optional field is checked and applied only when given; an omitted field keeps its
    // value.
    if (until) {
        const QString problem = CSiteCards::ParseEnd(*until, &ends);
        if (!problem.isEmpty())
            return Outcome::Refused(failed, problem);
    }
    if (newName) {
        const QString problem = CheckName(newName->trimmed());
        if (!problem.isEmpty())
            return Outcome::Refused(failed, problem);
    }
    return Mutate(QStringLiteral("persons modify"), [&](PeopleModel& m) {
        PersonRecord* p = m.Person(name);
        if (!p)
            return Outcome::Refused(
                failed,
                QCoreApplication::translate("CPeople", "there is no person \"%1\"").arg(name));
        if (newName) {
            // Renaming to a name that folds like the person's own is allowed, since `other` is
            // then the person.
            const PersonRecord* other = m.Person(*newName);
            if (other && other != p)
                return Outcome::Refused(failed, QCoreApplication::translate(
                                                    "CPeople", "there is a person \"%1\" already")
                                                    .arg(*newName));
            p->Name = newName->trimmed();
        }
        if (until)
            p->Until = ends;
        if (note)
            p->Note = *note;
        return Outcome::Done(QCoreApplication::translate("CPeople", "Modifying person succeeded."));
    });
}

Outcome CPeople::AddCodes(const QString& name, const QStringList& codes)
{
    return EditPerson(QStringLiteral("persons cards add"), name,
                      QCoreApplication::translate("CPeople", "Adding card failed."),
                      QCoreApplication::translate("CPeople", "Adding card succeeded."),
                      [&](PeopleModel& m, PersonRecord& p) {
                          QStringList checked = codes;
                          const QString wrong = CheckCodes(m, p.Name, checked);
                          if (!wrong.isEmpty())
                              return wrong;
                          // Codes the person already holds are skipped; the others are appended
                          // after theirs.
                          for (const QString& c : checked)
                              if (!p.Codes.contains(c))
                                  p.Codes << c;
                          return QString();
                      });
}

Outcome CPeople::RemoveCodes(const QString& name, const QStringList& codes)
{
    return EditPerson(QStringLiteral("persons cards remove"), name,
                      QCoreApplication::translate("CPeople", "Deleting card failed."),
                      QCoreApplication::translate("CPeople", "Deleting card succeeded."),
                      [&](PeopleModel&, PersonRecord& p) {
                          // Every code is checked before any is removed, so a single unknown code
                          // leaves the list as it was.
                          for (const QString& c : codes)
                              if (!p.Codes.contains(c.trimmed().toUpper()))
                                  return QCoreApplication::translate("CPeople", "%1 has no card %2")
                                      .arg(p.Name, c.trimmed());
                          for (const QString& c : codes)
                              p.Codes.removeAll(c.trimmed().toUpper());
                          return QString();
                      });
}

Result<SiteChange> CPeople::RemovePerson(const QString& name, QStringList* removedCodes)
{
    const QString failed = QCoreApplication::translate("CPeople", "Deleting person failed.");
    SiteChange change;
    QStringList codes;
    const Outcome outcome = Mutate(
        QStringLiteral("persons remove"),
        [&](PeopleModel& m) {
            PersonRecord* p = m.Person(name);
            if (!p)
                return Outcome::Refused(
                    failed,
                    QCoreApplication::translate("CPeople", "there is no person \"%1\"").arg(name));
            // The codes are kept so that the second step can remove their cards from the devices.
            codes = p->Codes;
            const int id = p->ID;
            // Erased by the index of `p` in the vector; the person also leaves every group's
            // members.
            m.persons.erase(m.persons.begin() + (p - m.persons.data()));
            for (GroupRecord& g : m.groups)
                g.Members.erase(std::remove(g.Members.begin(), g.Members.end(), id),
                                g.Members.end());
            return Outcome::Done(
                QCoreApplication::translate("CPeople", "Deleting person succeeded."));
        },
        [&](const PeopleModel&) {
            // Runs after Save, inside the same operation. On each stored device every card with
            // one of the codes is deleted, and the code is no longer managed there.
            change = SiteChange();
            CDbAccess* db = CDbAccess::GetInstance();
            for (const DeviceRecord& d : StoredDevices()) {
                bool touched = false;
                for (const QString& code : codes) {
                    CardRecord card;
                    // Loops while a card with the code is still found, so several cards with one
                    // code on a device all go.
                    while (db->FindCardByCode(OwnerKey(d.ID), code, &card) == 0) {
                        if (db->DeleteCardById(card.ID) != 0)
                            return Outcome::Failed(
                                failed, QCoreApplication::translate("CPeople", "a card of %1 could "
                                                                               "not be removed")
                                            .arg(DescribeDevice(d)));
                        touched = true;
                        ++change.cards;
                    }
                    if (CPeopleStore::SetManaged({d.ID, code}, false) != 0)
                        return Outcome::Failed(failed);
                }
                if (touched)
                    change.changed.push_back(d);
            }
            db->DropOrphanCardEnds();
            return Outcome::Done(QString());
        });
    // The codes are handed back even when the removal then failed; they stay empty when no person
    // was found.
    if (removedCodes)
        *removedCodes = codes;
    if (!outcome.Ok())
        return outcome;
    return {outcome, change};
}

Outcome CPeople::AddGroup(const QString& name, const Window& window)
{
    const QString failed = QCoreApplication::translate("CPeople", "Adding group failed.");
    const QString n = name.trimmed();
    if (n.isEmpty())
        return Outcome::Refused(failed, QCoreApplication::translate("CPeople", "a name is needed"));
    // Both times must be HH:MM (CheckTime) before the operation starts.
    for (const QString& t : {window.start, window.end}) {
        const QString problem = CheckTime(t);
        if (!problem.isEmpty())
            return Outcome::Refused(failed, problem);
    }
    return Mutate(QStringLiteral("groups add"), [&](PeopleModel& m) {
        if (m.Group(n))
            return Outcome::Refused(
                failed,
                QCoreApplication::translate("CPeople", "there is a group \"%1\" already").arg(n));
        GroupRecord g;
        g.Name = n;
        std::copy(window.day, window.day + 7, g.Day);
        g.TimeStart = window.start;
        g.TimeEnd = window.end;
        m.groups.push_back(g);
        return Outcome::Done(QCoreApplication::translate("CPeople", "Adding group succeeded."));
    });
}

Outcome CPeople::ModifyGroup(const QString& name, const std::optional<QString>& newName,
                             const std::optional<Window>& window)
{
    const QString failed = QCoreApplication::translate("CPeople", "Modifying group failed.");
    if (window)
        for (const QString& t : {window->start, window->end}) {
            const QString problem = CheckTime(t);
            if (!problem.isEmpty())
                return Outcome::Refused(failed, problem);
        }
    return EditGroup(QStringLiteral("groups modify"), name, failed,
                     QCoreApplication::translate("CPeople", "Modifying group succeeded."),
                     [&](PeopleModel& m, GroupRecord& g) {
                         if (newName) {
                             const GroupRecord* other = m.Group(*newName);
                             // A new name is refused when it is blank or names another group; the
                             // group's own name, folded alike, is allowed.
                             if (newName->trimmed().isEmpty() || (other && other != &g))
                                 return QCoreApplication::translate(
                                            "CPeople", "there is a group \"%1\" already")
                                     .arg(*newName);
                             g.Name = newName->trimmed();
                         }
                         if (window) {
                             std::copy(window->day, window->day + 7, g.Day);
                             g.TimeStart = window->start;
                             g.TimeEnd = window->end;
                         }
                         return QString();
                     });
}

Outcome CPeople::RemoveGroup(const QString& name)
{
    return EditGroup(QStringLiteral("groups remove"), name,
                     QCoreApplication::translate("CPeople", "Deleting group failed."),
                     QCoreApplication::translate("CPeople", "Deleting group succeeded."),
                     [&](PeopleModel& m, GroupRecord& g) {
                         // The group goes with its devices and members; no card is changed here.
                         m.groups.erase(m.groups.begin() + (&g - m.groups.data()));
                         return QString();
                     });
}

Outcome CPeople::SetGroupDevice(const QString& group, const DeviceRecord& device,
                                const QString& doorText)
{
    const QString failed = ModifyFailed();
    QString doors;
    // Doors are parsed before the operation; an empty door text gives no doors.
    const QString problem = ParseDoors(doorText, &doors);
    if (!problem.isEmpty())
        return Outcome::Refused(failed, problem);
    return EditGroup(QStringLiteral("groups devices add"), group, failed, Modified(),
                     [&](PeopleModel&, GroupRecord& g) {
                         // A device the group opens already gets the new doors instead of a second
                         // entry.
                         for (GroupDevice& d : g.Devices)
                             if (d.DeviceID == device.ID) {
                                 d.Doors = doors;
                                 return QString();
                             }
                         g.Devices.push_back({device.ID, doors});
                         return QString();
                     });
}

Outcome CPeople::RemoveGroupDevice(const QString& group, const DeviceRecord& device)
{
    return EditGroup(
        QStringLiteral("groups devices remove"), group, ModifyFailed(), Modified(),
        [&](PeopleModel&, GroupRecord& g) {
            const auto at =
                std::find_if(g.Devices.begin(), g.Devices.end(),
                             [&](const GroupDevice& d) { return d.DeviceID == device.ID; });
            if (at == g.Devices.end())
                return QCoreApplication::translate("CPeople", "the group \"%1\" does not open %2")
                    .arg(g.Name, DescribeDevice(device));
            g.Devices.erase(at);
            return QString();
        });
}

Outcome CPeople::AddMembers(const QString& group, const QStringList& names)
{
    return EditGroup(
        QStringLiteral("groups members add"), group, ModifyFailed(), Modified(),
        [&](PeopleModel& m, GroupRecord& g) {
            for (const QString& n : names) {
                const PersonRecord* p = m.Person(n);
                if (!p)
                    return QCoreApplication::translate("CPeople", "there is no person \"%1\"")
                        .arg(n);
                // A person already in the group is not added twice, and the list is sorted by ID
                // afterwards.
                if (std::find(g.Members.begin(), g.Members.end(), p->ID) == g.Members.end())
                    g.Members.push_back(p->ID);
            }
            std::sort(g.Members.begin(), g.Members.end());
            return QString();
        });
}

Outcome CPeople::RemoveMembers(const QString& group, const QStringList& names)
{
    return EditGroup(
        QStringLiteral("groups members remove"), group, ModifyFailed(), Modified(),
        [&](PeopleModel& m, GroupRecord& g) {
            for (const QString& n : names) {
                const PersonRecord* p = m.Person(n);
                // An unknown name and a person outside the group fail with the same message, and
                // the removals made before it are dropped with the operation.
                const auto at =
                    p ? std::find(g.Members.begin(), g.Members.end(), p->ID) : g.Members.end();
                if (at == g.Members.end())
                    return QCoreApplication::translate("CPeople", "\"%1\" is no member of \"%2\"")
                        .arg(n, g.Name);
                g.Members.erase(at);
            }
            return QString();
        });
}

Result<PeoplePlan> CPeople::Plan(const std::vector<DeviceRecord>* devices)
{
    const Result<PeopleModel> model = Load();
    if (!model.Ok())
        return Outcome(model);
    bool failed = false;
    const std::set<ManagedCard> managed = CPeopleStore::Managed(&failed);
    if (failed)
        return Outcome::Failed(
            QCoreApplication::translate("CPeople", "The people and groups could not be read."));
    // Without a list every stored device is planned. The devices are sorted by ID, so the plan
    // comes in ID order.
    std::vector<DeviceRecord> chosen = devices ? *devices : StoredDevices();
    std::sort(chosen.begin(), chosen.end(),
              [](const DeviceRecord& a, const DeviceRecord& b) { return a.ID < b.ID; });
    const auto given =
        GivenByDevice(model.value, CSiteCards::EndText(QDateTime::currentDateTime()));
    PeoplePlan plan;
    // A device no group names gets an empty map, so its managed cards are planned for removal.
    static const std::map<int, Given> kNone;
    for (const DeviceRecord& d : chosen) {
        const auto g = given.find(d.ID);
        plan.devices.push_back(PlanDevice(d, g == given.end() ? kNone : g->second, managed));
    }
    return {Outcome::Done(QString()), std::move(plan)};
}

Result<PeoplePlan> CPeople::Apply(const std::vector<DeviceRecord>* devices)
{
    const QString failed = QCoreApplication::translate("CPeople", "Applying the plan failed.");
    Result<PeoplePlan> planned;
    const CStoreOperation::Result r = CStoreOperation::Run(QStringLiteral("apply"), [&] {
        // The plan is made inside the operation, so what it writes matches the cards as they are
        // when it runs.
        planned = Plan(devices);
        if (!planned.Ok())
            return false;
        CDbAccess* db = CDbAccess::GetInstance();
        // The model is read again to find each code's holder, for the card's end.
        const Result<PeopleModel> model = Load();
        QHash<QString, const PersonRecord*> holders; // by code
        for (const PersonRecord& p : model.value.persons)
            for (const QString& code : p.Codes)
                holders.insert(code, &p);
        for (const DevicePlan& d : planned.value.devices) {
            // Added and changed cards are saved alike, and each is then marked managed on its
            // device.
            std::vector<CardRecord> saved = d.added;
            for (const PlannedChange& c : d.changed)
                saved.push_back(c.after);
            for (CardRecord& card : saved) {
                if (db->SaveCard(&card) != 0 ||
                    CPeopleStore::SetManaged({d.device.ID, card.Code.toUpper()}, true) != 0) {
                    planned = Outcome::Failed(failed, DescribeDevice(d.device));
                    return false;
                }
                const PersonRecord* holder = holders.value(card.Code.toUpper());
                CardRecord stored;
                // A holder with an Until gets it as the card's end. The saved card is found again
                // by owner and code to learn its ID.
                if (holder && !holder->Until.isEmpty() &&
                    (db->FindCardByCode(card.Owner, card.Code, &stored) != 0 ||
                     db->SetCardEnd(stored.ID, holder->Until) != 0)) {
                    planned = Outcome::Failed(failed, DescribeDevice(d.device));
                    return false;
                }
            }
            // Removed cards are deleted by ID and stop being managed.
            for (const CardRecord& card : d.removed)
                if (db->DeleteCardById(card.ID) != 0 ||
                    CPeopleStore::SetManaged({d.device.ID, card.Code.toUpper()}, false) != 0) {
                    planned = Outcome::Failed(failed, DescribeDevice(d.device));
                    return false;
                }
            // Adopted and forgotten codes change only the managed marks, never a card.
            for (const QString& code : d.adopted)
                if (CPeopleStore::SetManaged({d.device.ID, code}, true) != 0)
                    return false;
            for (const QString& code : d.forgotten)
                if (CPeopleStore::SetManaged({d.device.ID, code}, false) != 0)
                    return false;
        }
        db->DropOrphanCardEnds();
        // The result keeps the plan, so the caller can show what was written.
        planned = Result<PeoplePlan>(
            Outcome::Done(QCoreApplication::translate("CPeople", "The plan was applied.")),
            std::move(planned.value));
        return true;
    });
    // An operation that did not store although every step passed is reported as the store's
    // failure; otherwise the failure a step set is returned.
    if (!r.Stored) {
        if (planned.Ok())
            return Outcome::Failed(failed, QCoreApplication::translate(
                                               "CPeople", "the store failed; nothing was changed"));
        return Outcome(planned);
    }
    return planned;
}

std::vector<DeviceRecord> CPeople::Changed(const PeoplePlan& plan)
{
    std::vector<DeviceRecord> changed;
    // Devices whose DevicePlan is not Empty, in plan order.
    for (const DevicePlan& d : plan.devices)
        if (!d.Empty())
            changed.push_back(d.device);
    return changed;
}

Result<PeopleReport> CPeople::Adopt(bool dryRun)
{
    PeopleReport report;
    std::set<QString> taken; // the codes adopted
    const Outcome outcome = Mutate(
        QStringLiteral("persons adopt"),
        [&](PeopleModel& m) {
            // Cleared at the start of the body, which fills them from scratch.
            report = PeopleReport();
            taken.clear();
            struct Holder {
                QString name;
                QStringList codes;
                // window -> device -> doors
                std::map<QString, std::map<int, QString>> windows;
            };
            std::map<QString, Holder> holders; // by folded name
            std::vector<QString> order;
            QSet<QString> held;                  // the codes people hold already
            QHash<QString, QString> firstHolder; // code -> folded name it was first seen under
            for (const PersonRecord& p : m.persons)
                for (const QString& code : p.Codes)
                    held.insert(code);
            for (const DeviceRecord& d : StoredDevices()) {
                CardRecord* list = CDbAccess::GetInstance()->ListCards(OwnerKey(d.ID));
                for (const CardRecord* c = list; c; c = c->next) {
                    const QString name = c->Name.trimmed();
                    const QString code = c->Code.toUpper();
                    // Cards without a name and codes that someone holds already are skipped.
                    if (name.isEmpty() || held.contains(code))
                        continue;
                    const QString key = FoldedText(name);
                    auto [at, isNew] = holders.try_emplace(key);
                    if (isNew) {
                        at->second.name = name;
                        order.push_back(key);
                    }
                    Holder& h = at->second;
                    // A code under two names goes to the first.
                    const auto first = firstHolder.constFind(code);
                    // A code seen again under the same name adds its window but not the code a
                    // second time.
                    if (first == firstHolder.constEnd()) {
                        firstHolder.insert(code, key);
                        h.codes << code;
                    } else if (*first != key) {
                        continue;
                    }
                    // The window key is seven 0 or 1 digits for Mon to Sun, then the start and
                    // end. Weekdays from 08:00 to 17:00 read "1111100 08:00 17:00". The doors of
                    // each device with that window are joined.
                    const QString window = QStringLiteral("%1%2%3%4%5%6%7 %8 %9")
                                               .arg(c->Mon == 1)
                                               .arg(c->Tue == 1)
                                               .arg(c->Wed == 1)
                                               .arg(c->Thur == 1)
                                               .arg(c->Fri == 1)
                                               .arg(c->Sat == 1)
                                               .arg(c->Sun == 1)
                                               .arg(c->TimeStart, c->TimeEnd);
                    QString& doors = h.windows[window][d.ID];
                    doors = JoinDoors(doors, c->DoorNumber);
                }
                FreeCardList(list);
            }
            // Groups: one for each window with the same devices and doors.
            std::map<QString, size_t> groupOf; // signature -> index in m.groups
            int made = 0;
            QHash<QString, size_t> byName; // folded name -> index in m.persons
            for (size_t i = 0; i < m.persons.size(); ++i)
                byName.insert(FoldedText(m.persons[i].Name), i);
            // New people take negative IDs counting down from NextStandIn.
            int standIn = NextStandIn(m);
            for (const QString& key : order) {
                const Holder& h = holders[key];
                const auto known = byName.constFind(key);
                PersonRecord* p = known == byName.constEnd() ? nullptr : &m.persons[*known];
                if (!p) {
                    PersonRecord fresh;
                    fresh.ID = standIn--;
                    fresh.Name = h.name;
                    byName.insert(key, m.persons.size());
                    m.persons.push_back(fresh);
                    p = &m.persons.back();
                    ++report.added;
                    report.lines << QCoreApplication::translate("CPeople", "person \"%1\": %2")
                                        .arg(h.name, h.codes.join(QLatin1Char(' ')));
                } else {
                    ++report.changed;
                    report.lines << QCoreApplication::translate("CPeople", "person \"%1\" takes %2")
                                        .arg(p->Name, h.codes.join(QLatin1Char(' ')));
                }
                // The person is given all of the holder's codes, and `taken` records them so that
                // the second step marks their cards as managed.
                p->Codes << h.codes;
                taken.insert(h.codes.begin(), h.codes.end());
                const int personId = p->ID;
                for (const auto& [window, devices] : h.windows) {
                    // The signature is the window plus every device:doors pair, so holders with
                    // the same window on the same devices and doors share one group.
                    QString signature = window;
                    for (const auto& [id, doors] : devices)
                        signature += QStringLiteral(" %1:%2").arg(id).arg(doors);
                    auto g = groupOf.find(signature);
                    if (g == groupOf.end()) {
                        GroupRecord group;
                        // Names run "Adopted 1", "Adopted 2" and so on, skipping any that a group
                        // has already.
                        do
                            group.Name = QStringLiteral("Adopted %1").arg(++made);
                        while (m.Group(group.Name));
                        // The window key is split back into its days and times.
                        const QStringList parts = window.split(QLatin1Char(' '));
                        for (int i = 0; i < 7; ++i)
                            group.Day[i] = parts[0][i] == u'1' ? 1 : 0;
                        group.TimeStart = parts.value(1);
                        group.TimeEnd = parts.value(2);
                        QStringList where;
                        for (const auto& [id, doors] : devices) {
                            group.Devices.push_back({id, doors});
                            where << QCoreApplication::translate("CPeople", "%1 doors %2")
                                         .arg(id)
                                         .arg(doors);
                        }
                        m.groups.push_back(group);
                        g = groupOf.emplace(signature, m.groups.size() - 1).first;
                        ++report.added;
                        report.lines << QCoreApplication::translate(
                                            "CPeople", "group \"%1\": %2 %3-%4 on devices %5")
                                            .arg(group.Name, DaysText(group.Day), group.TimeStart,
                                                 group.TimeEnd, where.join(QStringLiteral(", ")));
                    }
                    m.groups[g->second].Members.push_back(personId);
                }
            }
            if (report.Empty())
                report.lines << QCoreApplication::translate(
                    "CPeople", "Every card with a name has its person already.");
            // A dry run refuses with an empty message, so Mutate stores nothing; the report is
            // still filled.
            if (dryRun)
                return Outcome::Refused(QString()); // nothing stored
            return Outcome::Done(QCoreApplication::translate("CPeople", "People adopted."));
        },
        [&](const PeopleModel&) {
            // The cards taken over are the plan's own from now on.
            for (const DeviceRecord& d : StoredDevices()) {
                CardRecord* list = CDbAccess::GetInstance()->ListCards(OwnerKey(d.ID));
                int failed = 0;
                for (const CardRecord* c = list; c; c = c->next)
                    if (taken.count(c->Code.toUpper()))
                        failed |= CPeopleStore::SetManaged({d.ID, c->Code.toUpper()}, true);
                FreeCardList(list);
                if (failed)
                    return Outcome::Failed(
                        QCoreApplication::translate("CPeople", "Adopting people failed."));
            }
            return Outcome::Done(QCoreApplication::translate("CPeople", "People adopted."));
        });
    // The empty refusal of a dry run becomes Done with its own message; any other outcome is
    // returned as it is.
    if (dryRun && outcome.kind == Outcome::Kind::Refused && outcome.message.isEmpty())
        return {
            Outcome::Done(QCoreApplication::translate("CPeople", "Nothing was stored (dry run).")),
            report};
    return {outcome, report};
}

Result<PeopleReport> CPeople::Sync(const QString& path, bool dryRun, const QString& maxRemovals)
{
    const QString failed = QCoreApplication::translate("CPeople", "Synchronising people failed.");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return Outcome::Refused(
            failed, QCoreApplication::translate("CPeople", "%1 cannot be read").arg(path));
    // The file is split on newlines, and a leading byte order mark is removed before the header is
    // compared.
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines[0].startsWith(QChar(0xFEFF)))
        lines[0].remove(0, 1);
    if (lines.isEmpty() || lines[0].trimmed() != u"Name,Codes,Groups,Until")
        return Outcome::Refused(failed,
                                QCoreApplication::translate("CPeople", "%1: the first line must be "
                                                                       "Name,Codes,Groups,Until")
                                    .arg(path));
    struct Row {
        QString name, until;
        QStringList codes, groups;
    };
    std::vector<Row> rows;
    for (int i = 1; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const QStringList f = CsvFields(line);
        const QString where =
            QCoreApplication::translate("CPeople", "%1 line %2").arg(path).arg(i + 1);
        if (f.size() != 4)
            return Outcome::Refused(
                failed, QCoreApplication::translate("CPeople", "%1: 4 fields expected").arg(where));
        // Codes are upper-cased; group names keep their case and are matched folded later.
        Row row{f[0].trimmed(), QString(), SplitList(f[1], true), SplitList(f[2], false)};
        QString problem = CheckName(row.name);
        if (problem.isEmpty())
            problem = CSiteCards::ParseEnd(f[3], &row.until);
        if (!problem.isEmpty())
            return Outcome::Refused(failed, QStringLiteral("%1: %2").arg(where, problem));
        rows.push_back(row);
    }
    // By default at most 10 % of the people may be removed. "N" sets a count instead and "N%"
    // another percentage.
    int limit = -1, percent = 10;
    if (!maxRemovals.isEmpty()) {
        bool ok = false;
        if (maxRemovals.endsWith(QLatin1Char('%')))
            percent = maxRemovals.chopped(1).toInt(&ok);
        else
            limit = maxRemovals.toInt(&ok);
        if (!ok || limit < -1 || percent < 0)
            return Outcome::Refused(
                failed, QCoreApplication::translate(
                            "CPeople", "--max-removals takes a number or a percentage"));
    }
    PeopleReport report;
    const Outcome outcome = Mutate(QStringLiteral("persons sync"), [&](PeopleModel& m) {
        report = PeopleReport();
        std::set<QString> named;
        std::map<QString, QString> codeRow;
        for (const Row& row : rows) {
            const QString key = FoldedText(row.name);
            // A name that folds like an earlier row's refuses the whole file.
            if (!named.insert(key).second)
                return Outcome::Refused(
                    failed, QCoreApplication::translate("CPeople", "\"%1\" is named twice in %2")
                                .arg(row.name, path));
            for (const QString& c : row.codes) {
                // A code given in two rows refuses the whole file, naming both rows.
                const auto [at, isNew] = codeRow.emplace(c, row.name);
                if (!isNew)
                    return Outcome::Refused(failed, QCoreApplication::translate(
                                                        "CPeople", "the code %1 is given to %2 and "
                                                                   "%3")
                                                        .arg(c, at->second, row.name));
            }
            for (const QString& g : row.groups)
                if (!m.Group(g))
                    return Outcome::Refused(
                        failed,
                        QCoreApplication::translate("CPeople", "there is no group \"%1\"").arg(g));
        }
        const int before = int(m.persons.size());
        std::vector<int> gone;
        for (const PersonRecord& p : m.persons)
            if (!named.count(FoldedText(p.Name)))
                gone.push_back(p.ID);
        const int removals = int(gone.size());
        // With a count, the removals must not exceed it. With a percentage, 10 % of 40 people lets
        // 4 go (400 > 400 is false) and refuses 5.
        const bool tooMany = limit >= 0 ? removals > limit : removals * 100 > percent * before;
        if (removals > 0 && tooMany)
            return Outcome::Refused(
                failed, QCoreApplication::translate(
                            "CPeople", "it would remove %1 of %2 people, more than the limit "
                                       "(%3); give --max-removals to allow it")
                            .arg(removals)
                            .arg(before)
                            .arg(limit >= 0 ? QString::number(limit)
                                            : QStringLiteral("%1 %").arg(percent)));
        for (int id : gone) {
            const PersonRecord* p = m.PersonById(id);
            // Each person to be removed is listed before the erase.
            report.lines << QCoreApplication::translate("CPeople", "- %1").arg(p->Name);
            ++report.removed;
        }
        m.persons.erase(std::remove_if(m.persons.begin(), m.persons.end(),
                                       [&](const PersonRecord& p) {
                                           return std::find(gone.begin(), gone.end(), p.ID) !=
                                                  gone.end();
                                       }),
                        m.persons.end());
        for (GroupRecord& g : m.groups)
            g.Members.erase(std::remove_if(g.Members.begin(), g.Members.end(),
                                           [&](int id) {
                                               return std::find(gone.begin(), gone.end(), id) !=
                                                      gone.end();
                                           }),
                            g.Members.end());
        // Codes leave people who no longer hold them before others take them.
        for (PersonRecord& p : m.persons)
            for (const QString& c : QStringList(p.Codes)) {
                const auto at = codeRow.find(c);
                if (at != codeRow.end() && FoldedText(at->second) != FoldedText(p.Name))
                    p.Codes.removeAll(c);
            }
        QHash<QString, size_t> byName; // folded name -> index in m.persons
        for (size_t i = 0; i < m.persons.size(); ++i)
            byName.insert(FoldedText(m.persons[i].Name), i);
        // People new in this run take negative IDs counting down from NextStandIn.
        int standIn = NextStandIn(m);
        for (const Row& row : rows) {
            const QString key = FoldedText(row.name);
            const auto known = byName.constFind(key);
            PersonRecord* p = known == byName.constEnd() ? nullptr : &m.persons[*known];
            QStringList changes;
            if (!p) {
                PersonRecord fresh;
                fresh.ID = standIn--;
                fresh.Name = row.name;
                byName.insert(key, m.persons.size());
                m.persons.push_back(fresh);
                p = &m.persons.back();
            }
            // A negative ID marks a person made in this run.
            const bool isNew = p->ID < 0;
            // Codes are replaced as a whole, and a different order counts as a change.
            if (p->Codes != row.codes) {
                changes << QCoreApplication::translate("CPeople", "codes %1")
                               .arg(row.codes.join(QLatin1Char(';')));
                p->Codes = row.codes;
            }
            if (p->Until != row.until) {
                changes << QCoreApplication::translate("CPeople", "until %1")
                               .arg(row.until.isEmpty() ? QStringLiteral("-") : row.until);
                p->Until = row.until;
            }
            QStringList groups;
            // Membership in every group is made to match the row: the person joins the groups
            // named and leaves every other group.
            for (GroupRecord& g : m.groups) {
                const bool member =
                    std::find(g.Members.begin(), g.Members.end(), p->ID) != g.Members.end();
                const bool wanted =
                    std::any_of(row.groups.begin(), row.groups.end(), [&](const QString& n) {
                        return FoldedText(n) == FoldedText(g.Name);
                    });
                if (wanted)
                    groups << g.Name;
                if (member == wanted)
                    continue;
                if (wanted)
                    g.Members.push_back(p->ID);
                else
                    g.Members.erase(std::find(g.Members.begin(), g.Members.end(), p->ID));
                changes << QStringLiteral("%1 %2").arg(
                    wanted ? QCoreApplication::translate("CPeople", "joins")
                           : QCoreApplication::translate("CPeople", "leaves"),
                    g.Name);
            }
            // New people are reported with all their codes and groups; others only when something
            // changed.
            if (isNew) {
                ++report.added;
                report.lines << QCoreApplication::translate("CPeople", "+ %1: codes %2, groups %3")
                                    .arg(p->Name, p->Codes.join(QLatin1Char(';')),
                                         groups.join(QLatin1Char(';')));
            } else if (!changes.isEmpty()) {
                ++report.changed;
                report.lines << QCoreApplication::translate("CPeople", "~ %1: %2")
                                    .arg(p->Name, changes.join(QStringLiteral(", ")));
            }
        }
        // A dry run refuses with an empty message, so nothing is stored.
        if (dryRun)
            return Outcome::Refused(QString());
        return Outcome::Done(QCoreApplication::translate("CPeople", "People synchronised."));
    });
    if (dryRun && outcome.kind == Outcome::Kind::Refused && outcome.message.isEmpty())
        return {
            Outcome::Done(QCoreApplication::translate("CPeople", "Nothing was stored (dry run).")),
            report};
    return {outcome, report};
}

QHash<QString, QString> CPeople::GivenCards(int deviceId)
{
    // Code to holder name for the cards people are given on one device, by the same rules as Plan,
    // with conflicting people's codes included. A failed load reads as an empty model and gives an
    // empty map.
    QHash<QString, QString> given;
    const Result<PeopleModel> model = Load();
    const auto byDevice =
        GivenByDevice(model.value, CSiteCards::EndText(QDateTime::currentDateTime()));
    const auto d = byDevice.find(deviceId);
    if (d == byDevice.end())
        return given;
    for (const auto& [id, g] : d->second)
        for (const QString& code : g.person->Codes)
            given.insert(code, g.person->Name);
    return given;
}

QString CPeople::DaysText(const int (&day)[7])
{
    // All seven days read "all", none reads "none", and otherwise the names are joined by commas,
    // as in "Mon,Wed".
    QStringList on;
    for (int d = 0; d < 7; ++d)
        if (day[d] == 1)
            on << QLatin1String(kDayNames[d]);
    if (on.size() == 7)
        return QStringLiteral("all");
    if (on.isEmpty())
        return QStringLiteral("none");
    return on.join(QLatin1Char(','));
}

QString CPeople::ParseDays(const QString& text, int (&day)[7])
{
    const QString t = text.trimmed();
    // "all" and "none" are matched without case; any other text starts from every day off.
    const bool all = t.compare(u"all", Qt::CaseInsensitive) == 0;
    const bool none = t.compare(u"none", Qt::CaseInsensitive) == 0;
    for (int d = 0; d < 7; ++d)
        day[d] = all ? 1 : 0;
    if (all || none)
        return QString();
    for (const QString& part : t.split(QLatin1Char(','))) {
        const QString d = part.trimmed();
        int i = 0;
        // Each part is matched without case, and "Thu" also counts as Thursday. An empty part, as
        // in "Mon,,Tue" or an empty text, is no weekday and fails.
        while (i < 7 && d.compare(QLatin1String(kDayNames[i]), Qt::CaseInsensitive) != 0 &&
               !(i == 3 && d.compare(u"Thu", Qt::CaseInsensitive) == 0))
            ++i;
        if (i == 7)
            return QCoreApplication::translate(
                       "CPeople", "--days: \"%1\" is no weekday (Mon Tue Wed Thur Fri Sat Sun)")
                .arg(d);
        day[i] = 1;
    }
    return QString();
}

QString CPeople::CheckTime(const QString& text)
{
    // Exactly five characters and a valid 24-hour HH:mm, so "8:30" and "24:00" are both refused.
    if (text.size() != 5 || !QTime::fromString(text, QStringLiteral("HH:mm")).isValid())
        return QCoreApplication::translate("CPeople", "\"%1\" is no time of day HH:MM").arg(text);
    return QString();
}

QString CPeople::ParseDoors(const QString& text, QString* doors)
{
    QString d;
    // Only the digits 1 to 3 are allowed, and their repeats and order do not matter: "31" and
    // "133" both give "13".
    for (QChar c : text.trimmed()) {
        if (c < u'1' || c > u'3')
            return QCoreApplication::translate("CPeople",
                                               "--doors takes digits of the doors 1, 2 and 3");
        d = JoinDoors(d, QString(c));
    }
    *doors = d;
    return QString();
}
