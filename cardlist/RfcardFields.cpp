/*
 * Validates the card dialog's inputs and converts between them and stored card records.
 * CheckRfcardFields trims the required texts and checks them, then runs CheckCardListText over
 * each text. CheckRfcardCapacities checks the fixed field sizes separately. FillCardRecord copies
 * checked fields into a record through Fit, and FieldsOfCard maps a stored card back to dialog
 * fields. FillCardRecord validates nothing itself, so callers run the checks first.
 */
#include "cardlist/RfcardFields.h"

#include "store/CppSQLite3Query.h"

#include <QCoreApplication>

namespace {
// An empty text is a value here (no door checked, a cleared time), not "nothing
// to copy", so it replaces what the field held.
void Fit(QString& field, int capacity, const QString& text)
{
    // The null or empty distinction is removed before CopyFitting sees the text, so both forms are
    // written as an empty value.
    CopyFitting(field, capacity, text.isNull() ? QStringLiteral("") : text);
}
} // namespace

QString CheckRfcardFields(RfcardFields& fields)
{
    // Trimming comes before the emptiness checks, so a name of only spaces fails as missing. The
    // trimmed values stay in `fields` for FillCardRecord.
    fields.name = fields.name.trimmed();
    fields.frequency = fields.frequency.trimmed();
    fields.code = fields.code.trimmed();
    if (fields.name.isEmpty())
        return QStringLiteral("You must input Rfcard Name. ");
    if (fields.frequency.isEmpty())
        return QStringLiteral("You must input a Frequency");
    if (fields.code.isEmpty())
        return QStringLiteral("You must input a Code");
    // The entries bind references to the fields, so the loop checks the already-trimmed texts.
    // Tags, doors and days are not texts and are not checked here.
    const struct {
        const QString& value;
        const char* field;
    } texts[] = {{fields.name, "Name"},
                 {fields.code, "Code"},
                 {fields.timeStart, "Start time"},
                 {fields.timeEnd, "End time"},
                 {fields.frequency, "Frequency"},
                 {fields.webRelay, "Web relay"}};
    for (const auto& t : texts) {
        const QString problem = CheckCardListText(t.value, t.field);
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

QString CheckCardListText(const QString& value, const char* field)
{
    // Only a leading mark is rejected; a U+FEFF later in the value passes this check.
    if (value.startsWith(QChar(0xFEFF)))
        return QCoreApplication::translate(
                   "RfcardFields", "%1 starts with a byte-order mark (U+FEFF), which no card list "
                                   "keeps")
            .arg(QLatin1String(field));
    for (QChar c : value) {
        const char16_t u = c.unicode();
        // Example: a value holding U+0007 yields "... control character U+0007", with the hex
        // padded to four digits. Characters at 0x20 and above, DEL included, pass.
        if (u < 0x20 && u != u'\t' && u != u'\r' && u != u'\n')
            return QCoreApplication::translate(
                       "RfcardFields",
                       "%1 holds the control character U+%2, which no card list can "
                       "carry")
                .arg(QLatin1String(field))
                .arg(QString::number(u, 16).toUpper().rightJustified(4, u'0'));
    }
    return QString();
}

QString CheckRfcardCapacities(const RfcardFields& fields)
{
    // size() counts UTF-16 code units. A value passes only at kNameCap - 1 units or fewer, the
    // number the message reports.
    if (fields.name.size() >= CardRecord::kNameCap)
        return QCoreApplication::translate("RfcardFields", "Name is longer than %1 characters")
            .arg(CardRecord::kNameCap - 1);
    if (fields.code.size() >= CardRecord::kCodeCap)
        return QCoreApplication::translate("RfcardFields", "Code is longer than %1 characters")
            .arg(CardRecord::kCodeCap - 1);
    return QString();
}

QString DoorNumberText(const bool (&door)[3])
{
    QString text;
    // QChar(u'1' + i) maps the indexes 0 to 2 to the digits '1' to '3'.
    for (int i = 0; i < 3; ++i) {
        if (door[i])
            text += QChar(u'1' + i);
    }
    return text;
}

void FillCardRecord(RfcardFields& fields, const QString& owner, CardRecord& record)
{
    Fit(record.DoorNumber, CardRecord::kDoorNumberCap, DoorNumberText(fields.door));
    int* days[7] = {&record.Mon, &record.Tue, &record.Wed, &record.Thur,
                    &record.Fri, &record.Sat, &record.Sun};
    // Each checked day becomes 1 and each unchecked day 0; FieldsOfCard reads only a 1 back as
    // checked.
    for (int i = 0; i < 7; ++i)
        *days[i] = fields.day[i] ? 1 : 0;
    record.Tags = fields.tags;
    // The frequency below is not trimmed again because CheckRfcardFields already trimmed it. The
    // web relay was not trimmed there, so it is trimmed here.
    record.WebRelay = fields.webRelay.trimmed().toInt(); // 0 when it is not a number
    record.Frequency = fields.frequency.toInt();
    // The upper-cased code is written back to `fields` before Fit, so the caller sees the form
    // that is stored.
    fields.code = fields.code.toUpper();
    Fit(record.Code, CardRecord::kCodeCap, fields.code);
    Fit(record.Name, CardRecord::kNameCap, fields.name);
    Fit(record.TimeStart, CardRecord::kTimeCap, fields.timeStart);
    Fit(record.TimeEnd, CardRecord::kTimeCap, fields.timeEnd);
    Fit(record.Owner, CardRecord::kOwnerCap, owner);
}

RfcardFields FieldsOfCard(const CardRecord& card)
{
    RfcardFields fields;
    fields.name = card.Name;
    fields.code = card.Code;
    for (int i = 0; i < 3; ++i)
        fields.door[i] = card.DoorNumber.contains(QChar(u'1' + i));
    const int days[7] = {card.Mon, card.Tue, card.Wed, card.Thur, card.Fri, card.Sat, card.Sun};
    for (int i = 0; i < 7; ++i)
        fields.day[i] = days[i] == 1;
    fields.timeStart = card.TimeStart;
    fields.timeEnd = card.TimeEnd;
    fields.frequency = QString::number(card.Frequency);
    fields.webRelay = QString::number(card.WebRelay);
    // Stored tags outside 0 to 2 map to -1, which the dialog treats as no selection.
    fields.tags = (card.Tags >= 0 && card.Tags <= 2) ? card.Tags : -1;
    return fields;
}
