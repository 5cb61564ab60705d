#pragma once
#include "records/CardRecord.h"

#include <QString>

// The inputs of the card dialog, as read from its controls.
struct RfcardFields {
    QString name;
    QString code;
    QString timeStart = QStringLiteral("00:00");
    QString timeEnd = QStringLiteral("23:59");
    QString frequency = QStringLiteral("1");
    QString webRelay = QStringLiteral("1");
    int tags = 0; // index of the tags item, -1 when none is selected
    bool door[3] = {true, false, false};
    bool day[7] = {true, true, true, true, true, true, true}; // Mon to Sun
};

// Trims the name, the frequency and the code in place, then checks them in
// that order, and then that every text can be carried by a card-list file
// (CheckCardListText). Returns the message of the first failed check, or an
// empty text.
QString CheckRfcardFields(RfcardFields& fields);

// Why a card-list file cannot carry the value of `field`, or empty: XML 1.0
// holds no control character but TAB, CR and LF (a NUL would also cut the
// value short), and its readers drop a leading byte-order mark.
QString CheckCardListText(const QString& value, const char* field);

// Why the name or the code does not fit its stored field, or empty.
QString CheckRfcardCapacities(const RfcardFields& fields);

// The door digits of the checked doors, ascending: "13" for doors 1 and 3.
QString DoorNumberText(const bool (&door)[3]);

// Fills `record` from checked fields for the owner. Upper-cases the code in
// `fields` too. A text that does not fit its field leaves the field as it was,
// and the ID is kept.
void FillCardRecord(RfcardFields& fields, const QString& owner, CardRecord& record);

// The fields that show a stored card.
RfcardFields FieldsOfCard(const CardRecord& card);
