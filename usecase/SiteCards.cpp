/*
 * Card operations across every stored device: finding a code everywhere, granting a card with an
 * optional end date, revoking codes, removing expired cards, and listing or pushing devices with
 * pending changes. A card belongs to a device through an owner key, the device ID followed by ';',
 * which DeviceIdOf reads back, and cards whose owner names no stored device are skipped. Grant,
 * Revoke and Expire make their changes through AsOneOperation, so a failed body leaves nothing
 * stored, and each reports the touched devices in ID order in a SiteChange. Push hands the devices
 * to the caller's fleet engine or to a local one.
 */
#include "usecase/SiteCards.h"

#include "store/DbAccess.h"
#include "store/StoreOperation.h"
#include "usecase/CardService.h"
#include "usecase/DeviceSelector.h"
#include "usecase/SiteTransfers.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <functional>
#include <map>

namespace {

// End dates are kept to the minute, with a 'T' between the day and the time; EndText writes this
// form and ParseEnd reads it.
const QString kEndFormat = QStringLiteral("yyyy-MM-ddTHH:mm");

// The device ID an owner key names, 0 for none.
int DeviceIdOf(const QString& owner)
{
    // "12;" gives 12, while "12" without the ';' or "ab;" give 0.
    if (!owner.endsWith(QLatin1Char(';')))
        return 0;
    bool ok = false;
    const int id = owner.chopped(1).toInt(&ok);
    return ok ? id : 0;
}

// Each record is copied out of the store's linked list and its next pointer is cleared, so the map
// holds plain records after the list is freed.
std::map<int, DeviceRecord> StoredDevices()
{
    std::map<int, DeviceRecord> devices;
    DeviceRecord* head = CDbAccess::GetInstance()->ListDevices(QString());
    for (const DeviceRecord* d = head; d; d = d->next) {
        devices[d->ID] = *d;
        devices[d->ID].next = nullptr;
    }
    FreeDeviceList(head);
    return devices;
}

// Keeps each device once, matched by ID, however many of its cards changed.
void AddChanged(SiteChange& change, const DeviceRecord& device)
{
    const bool seen = std::any_of(change.changed.begin(), change.changed.end(),
                                  [&](const DeviceRecord& d) { return d.ID == device.ID; });
    if (!seen)
        change.changed.push_back(device);
}

void SortChanged(SiteChange& change)
{
    std::sort(change.changed.begin(), change.changed.end(),
              [](const DeviceRecord& a, const DeviceRecord& b) { return a.ID < b.ID; });
}

// Runs a change of the site's cards as one operation of the store: when it
// fails, or the store fails under it, nothing of it is stored.
Result<SiteChange> AsOneOperation(const QString& name, const QString& failed,
                                  const std::function<Outcome(SiteChange&)>& body)
{
    // The result starts as a failure, so a body that never runs cannot report success.
    Outcome outcome = Outcome::Failed(failed);
    SiteChange change;
    const CStoreOperation::Result r = CStoreOperation::Run(name, [&] {
        // The change is reset at the start of the body, so a second call of the body does not add
        // to the first call's counts.
        change = SiteChange();
        outcome = body(change);
        return outcome.Ok();
    });
    // When nothing was stored, the change is emptied. A body that failed keeps its own message,
    // and a body that succeeded is turned into a store failure.
    if (!r.Stored) {
        change = SiteChange();
        if (outcome.Ok())
            return Outcome::Failed(
                failed,
                QCoreApplication::translate("CSiteCards", "the store failed; nothing was changed"));
    }
    return {outcome, change};
}

// Removes the chosen cards, each device's list a change of its own.
Outcome RemoveCards(const std::vector<CardRecord>& cards,
                    const std::map<int, DeviceRecord>& devices, SiteChange& change,
                    const QString& done)
{
    CDbAccess* db = CDbAccess::GetInstance();
    int failed = 0;
    for (const CardRecord& c : cards) {
        // A failed delete is counted and the loop goes on. The Failed outcome below then becomes
        // the body's result, which AsOneOperation reports as failed.
        if (db->DeleteCardById(c.ID) != 0) {
            ++failed;
            continue;
        }
        ++change.cards;
        // A card whose device is no longer stored still counts in change.cards, but it adds no
        // device.
        const auto d = devices.find(DeviceIdOf(c.Owner));
        if (d != devices.end())
            AddChanged(change, d->second);
    }
    // Runs once after all the deletes rather than once per card.
    db->DropOrphanCardEnds();
    SortChanged(change);
    if (failed > 0)
        return Outcome::Failed(
            QCoreApplication::translate("CSiteCards", "Deleting card failed."),
            QCoreApplication::translate("CSiteCards", "%1 of %2 cards could not be removed")
                .arg(failed)
                .arg(cards.size()));
    return Outcome::Done(done);
}

} // namespace

std::vector<CardOnDevice> CSiteCards::Find(const QString& text)
{
    std::vector<CardOnDevice> found;
    // Blank text finds nothing instead of matching every card.
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return found;
    CDbAccess* db = CDbAccess::GetInstance();
    const std::map<int, DeviceRecord> devices = StoredDevices();
    const std::map<int, QString> ends = db->ListCardEnds();
    CardRecord* cards = db->FindCardsEverywhere(wanted);
    for (const CardRecord* c = cards; c; c = c->next) {
        const auto d = devices.find(DeviceIdOf(c->Owner));
        if (d == devices.end())
            continue; // left behind by a removed device
        CardOnDevice hit{d->second, *c, QString()};
        hit.card.next = nullptr;
        // A card without a stored end keeps ends empty.
        const auto e = ends.find(c->ID);
        if (e != ends.end())
            hit.ends = e->second;
        found.push_back(std::move(hit));
    }
    FreeCardList(cards);
    // A stable sort keeps the store's order of the cards within each device.
    std::stable_sort(found.begin(), found.end(), [](const CardOnDevice& a, const CardOnDevice& b) {
        return a.device.ID < b.device.ID;
    });
    return found;
}

QString CSiteCards::EndText(const QDateTime& time)
{
    return time.toString(kEndFormat);
}

QString CSiteCards::ParseEnd(const QString& text, QString* ends)
{
    const QString t = text.trimmed();
    ends->clear();
    if (t.isEmpty())
        return QString();
    QString full = t;
    // A bare 10-character day gets "T23:59", so the card lasts through that whole day. A
    // 16-character text with a space in place of the 'T' is accepted too.
    if (full.size() == 10)
        full += QStringLiteral("T23:59");
    else if (full.size() == 16 && full[10] == QLatin1Char(' '))
        full[10] = QLatin1Char('T');
    const QDateTime time = QDateTime::fromString(full, kEndFormat);
    // The length check rejects forms that parse but do not fit, such as ones with seconds. Blank
    // input returns no problem and leaves ends empty, meaning no end.
    if (full.size() != 16 || !time.isValid())
        return QCoreApplication::translate("CSiteCards",
                                           "\"%1\" is no end date: YYYY-MM-DD or YYYY-MM-DDTHH:MM")
            .arg(text);
    *ends = EndText(time);
    return QString();
}

Result<SiteChange> CSiteCards::Grant(RfcardFields& fields, const QString& until,
                                     const std::vector<DeviceRecord>& devices)
{
    QString ends;
    const QString problem = ParseEnd(until, &ends);
    if (!problem.isEmpty())
        return Outcome::Refused(problem);
    if (devices.empty())
        return Outcome::Refused(QCoreApplication::translate("CSiteCards", "no device chosen"));
    // The caller's fields are saved so that each run of the body starts from them again.
    const RfcardFields given = fields;
    // Devices in the order of their IDs, so that two grants at once take the
    // devices' card lists in the same order and never wait for each other in a circle.
    std::vector<DeviceRecord> ordered = devices;
    std::sort(ordered.begin(), ordered.end(),
              [](const DeviceRecord& a, const DeviceRecord& b) { return a.ID < b.ID; });
    return AsOneOperation(QStringLiteral("Grant"),
                          QCoreApplication::translate("CSiteCards", "Adding Rfcard failed."),
                          [&](SiteChange& c) {
                              fields = given;
                              for (const DeviceRecord& d : ordered) {
                                  // Each device works on a copy, and only a successful Add copies
                                  // its fields back, so whatever Add sets carries on to the next
                                  // device.
                                  RfcardFields f = fields;
                                  CardRecord card;
                                  const QString owner = OwnerKey(d.ID);
                                  const Outcome added = CCardService::Add(f, owner, card);
                                  // Refused means the fields themselves were not accepted, so the
                                  // outcome is returned unchanged and no device is named.
                                  if (added.kind == Outcome::Kind::Refused)
                                      return added; // the fields themselves: no device took it
                                  if (!added.Ok())
                                      return Outcome::Failed(added.message, DescribeDevice(d));
                                  fields = f;
                                  AddChanged(c, d);
                                  ++c.cards;
                                  // The end is stored after the card, found again by its owner and
                                  // code; an empty ends is passed on as well.
                                  const Outcome ended = SetEnd(owner, f.code, ends);
                                  if (!ended.Ok())
                                      return ended;
                              }
                              SortChanged(c);
                              return Outcome::Done(QCoreApplication::translate(
                                  "CSiteCards", "Adding Rfcard succeeded."));
                          });
}

Outcome CSiteCards::SetEnd(const QString& owner, const QString& code, const QString& ends)
{
    CDbAccess* db = CDbAccess::GetInstance();
    CardRecord stored;
    // Fails if the card cannot be found or if its end cannot be set; either step's nonzero return
    // counts as failure.
    if (db->FindCardByCode(owner, code, &stored) != 0 || db->SetCardEnd(stored.ID, ends) != 0)
        return Outcome::Failed(
            QCoreApplication::translate("CSiteCards", "Adding Rfcard failed."),
            QCoreApplication::translate("CSiteCards", "the end date could not be stored"));
    return Outcome::Done(QCoreApplication::translate("CSiteCards", "Adding Rfcard succeeded."));
}

Result<SiteChange> CSiteCards::Revoke(const QStringList& codes,
                                      const std::vector<DeviceRecord>* devices)
{
    const std::map<int, DeviceRecord> stored = StoredDevices();
    QSet<int> chosen;
    if (devices)
        for (const DeviceRecord& d : *devices)
            chosen.insert(d.ID);
    // Every code is looked up before any card goes, so a typo removes nothing.
    std::vector<CardRecord> cards;
    // Card IDs already taken keep a code listed twice, or two codes matching one card, from
    // deleting that card twice.
    QSet<int> taken;
    for (const QString& text : codes) {
        const QString code = text.trimmed();
        bool held = false;
        CardRecord* list = CDbAccess::GetInstance()->FindCardsEverywhere(code);
        for (const CardRecord* r = list; r; r = r->next) {
            const int id = DeviceIdOf(r->Owner);
            // Only exact matches count, with any letter case. Cards of devices that are no longer
            // stored, or not among the chosen devices, are passed over.
            if (r->Code.compare(code, Qt::CaseInsensitive) != 0 || !stored.count(id) ||
                (devices && !chosen.contains(id)))
                continue;
            held = true;
            if (!taken.contains(r->ID)) {
                taken.insert(r->ID);
                cards.push_back(*r);
                cards.back().next = nullptr;
            }
        }
        FreeCardList(list);
        // The message names the chosen devices when a device list was given, and otherwise says no
        // device holds the card.
        if (!held)
            return Outcome::Refused(
                QCoreApplication::translate("CSiteCards", "Deleting card failed."),
                devices ? QCoreApplication::translate("CSiteCards",
                                                      "none of the devices holds a card %1")
                              .arg(code)
                        : QCoreApplication::translate("CSiteCards", "no device holds a card %1")
                              .arg(code));
    }
    return AsOneOperation(QStringLiteral("Revoke"),
                          QCoreApplication::translate("CSiteCards", "Deleting card failed."),
                          [&](SiteChange& c) {
                              return RemoveCards(cards, stored, c,
                                                 QCoreApplication::translate(
                                                     "CSiteCards", "Deleting card succeeded."));
                          });
}

Result<SiteChange> CSiteCards::Expire(const QDateTime& now)
{
    // Expired cards are collected before the operation starts, and the count in the message is the
    // number of cards found, not the number removed.
    CardRecord* list = CDbAccess::GetInstance()->ListCardsEndedBefore(EndText(now));
    std::vector<CardRecord> cards;
    for (const CardRecord* r = list; r; r = r->next) {
        cards.push_back(*r);
        cards.back().next = nullptr;
    }
    FreeCardList(list);
    const std::map<int, DeviceRecord> stored = StoredDevices();
    return AsOneOperation(QStringLiteral("Expire"),
                          QCoreApplication::translate("CSiteCards", "Deleting card failed."),
                          [&](SiteChange& c) {
                              return RemoveCards(cards, stored, c,
                                                 QCoreApplication::translate(
                                                     "CSiteCards", "%1 expired cards removed.")
                                                     .arg(cards.size()));
                          });
}

QSet<int> CSiteCards::PendingIds()
{
    QSet<int> ids;
    // An owner key that names no device adds 0 to the set.
    for (const QString& owner : CDbAccess::GetInstance()->PendingOwners())
        ids.insert(DeviceIdOf(owner));
    return ids;
}

std::vector<DeviceRecord> CSiteCards::Pending()
{
    const QSet<int> ids = PendingIds();
    std::vector<DeviceRecord> pending;
    // The devices come out in ID order because StoredDevices returns a std::map.
    for (const auto& [id, device] : StoredDevices())
        if (ids.contains(id))
            pending.push_back(device);
    return pending;
}

Result<FleetSummary> CSiteCards::Push(const std::vector<DeviceRecord>& devices, int jobs,
                                      CFleetEngine* engine)
{
    std::vector<FleetTarget> targets;
    for (const DeviceRecord& d : devices)
        targets.push_back(FleetTargetOf(d));
    // A local engine is always built, but it is used only when no engine is given; SetJobs applies
    // the job count to whichever engine runs.
    CFleetEngine local(jobs);
    CFleetEngine& e = engine ? *engine : local;
    e.SetJobs(jobs);
    // Summed folds the per-device results of the push into one FleetSummary.
    return Summed(e.Run(FleetOperation::Push, targets));
}
