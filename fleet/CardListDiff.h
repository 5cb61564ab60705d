#pragma once
#include "records/CardRecord.h"

#include <QString>
#include <QStringList>
#include <vector>

// The fields of a card that can differ between a device and the store: all
// that a card holds apart from its ID, its code (the key) and its owner.
enum CardField : unsigned {
    kCardName = 1u << 0,
    kCardDoorNumber = 1u << 1,
    kCardDays = 1u << 2, // Mon to Sun; a day counts as on when it is exactly 1
    kCardTimeStart = 1u << 3,
    kCardTimeEnd = 1u << 4,
    kCardWebRelay = 1u << 5,
    kCardTags = 1u << 6,
    kCardFrequency = 1u << 7,
};
constexpr unsigned kAllCardFields = (1u << 8) - 1;
// The fields a card-list file carries when it is written for a device; web
// relay, tags and frequency come back only from devices that report them.
constexpr unsigned kWrittenCardFields =
    kCardName | kCardDoorNumber | kCardDays | kCardTimeStart | kCardTimeEnd;

// Names of the fields in the mask, in the order of CardField: "name",
// "doorNumber", "days", "timeStart", "timeEnd", "webRelay", "tags", "frequency".
QStringList CardFieldNames(unsigned fields);

// A card held on both sides under one code, with different fields.
struct CardChange {
    CardRecord device;   // as the device holds it (next is null)
    CardRecord stored;   // as the store holds it (next is null)
    unsigned fields = 0; // CardField bits that differ
};

// Two card lists compared by code (exactly, as the store compares codes). Each
// part is in the order of the list it comes from.
struct CardListDiff {
    std::vector<CardRecord> onlyOnDevice; // a pull would add these
    std::vector<CardRecord> onlyStored;   // a push would send these
    std::vector<CardChange> changed;      // a pull would overwrite, a push send these

    bool Empty() const { return onlyOnDevice.empty() && onlyStored.empty() && changed.empty(); }
};

// Compares the device's list with the stored one on the fields of the mask.
// Where a code occurs twice in a list, the later card counts, as it would
// after storing the list. Neither list is changed or taken over.
CardListDiff DiffCardLists(const CardRecord* device, const CardRecord* stored,
                           unsigned fields = kAllCardFields);

// The fields worth comparing against the card-list file at `path`: the written
// ones, plus web relay, tags and frequency when some card of the file carries
// them. A device that never reports a field cannot be brought in line on it.
unsigned ComparableCardFields(const QString& path);
