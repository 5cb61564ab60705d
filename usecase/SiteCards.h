#pragma once
#include "base/Outcome.h"
#include "cardlist/RfcardFields.h"
#include "fleet/FleetEngine.h"
#include "records/CardRecord.h"
#include "records/DeviceRecord.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

// One stored card with the device that holds it.
struct CardOnDevice {
    DeviceRecord device;
    CardRecord card;
    QString ends; // a visitor card's end, "YYYY-MM-DDTHH:MM"; empty for none
};

// What a change over many devices came to.
struct SiteChange {
    std::vector<DeviceRecord> changed; // devices whose stored list changed, in ID order
    int cards = 0;                     // cards stored or removed
};

// The cards of the whole site at once: finding a card on every device,
// granting it to many, revoking it everywhere, visitor cards that end, and the
// lists that have changes the devices have not had yet. For the window and the
// command line alike.
class CSiteCards {
public:
    // Every stored card whose code is `text` or whose name holds it, any letter
    // case, by device ID, then card ID. Blank text finds nothing.
    static std::vector<CardOnDevice> Find(const QString& text);

    // Checks the fields and the end (ParseEnd) and stores the card on each
    // device (a card of the same code is replaced, its end set or cleared).
    // The value of these three: what changed.
    static Result<SiteChange> Grant(RfcardFields& fields, const QString& until,
                                    const std::vector<DeviceRecord>& devices);
    // Gives the owner's card of this code the end (a ParseEnd result; empty
    // for none).
    static Outcome SetEnd(const QString& owner, const QString& code, const QString& ends);
    // Removes the cards of these codes (any letter case) from the devices, or
    // from every stored device when `devices` is null. Refused, removing
    // nothing, when a code is on none of them.
    static Result<SiteChange> Revoke(const QStringList& codes,
                                     const std::vector<DeviceRecord>* devices);
    // Removes every card whose end lies before `now` (to the minute).
    static Result<SiteChange> Expire(const QDateTime& now);

    // "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM" (a space for the T too) as the stored
    // end: a day alone ends at 23:59. Empty text is no end. The reason when it
    // is no such time, else empty.
    static QString ParseEnd(const QString& text, QString* ends);
    // The stored form of a local time.
    static QString EndText(const QDateTime& time);

    // The stored devices whose list has changes they have not had yet.
    static std::vector<DeviceRecord> Pending();
    // The IDs of those devices, read without reading the devices.
    static QSet<int> PendingIds();
    // Sends each device its stored list through the fleet engine, up to `jobs`
    // at once. A device that fails keeps its changes pending.
    static Result<FleetSummary> Push(const std::vector<DeviceRecord>& devices, int jobs,
                                     CFleetEngine* engine = nullptr);
};
