/*
 * Compares a device's card list with the stored one by code. It reports cards held on one side
 * only and cards whose chosen fields differ. Both inputs are lists linked through next. Each list
 * is reduced to its last card per code, in first-appearance order, and then matched through hash
 * lookups; the results are detached copies. ComparableCardFields picks the field mask from a
 * card-list file, and CardFieldNames turns a mask into names for output.
 */
#include "fleet/CardListDiff.h"

#include <QHash>
#include <tinyxml2.h>

namespace {

// Any value other than 1 counts as off, so 0 and 2 compare equal.
bool On(int day)
{
    return day == 1;
}

// Sets one bit per differing field, then keeps only the bits asked for; all seven days share the
// single days bit.
unsigned Differences(const CardRecord& a, const CardRecord& b, unsigned fields)
{
    unsigned d = 0;
    if (a.Name != b.Name)
        d |= kCardName;
    if (a.DoorNumber != b.DoorNumber)
        d |= kCardDoorNumber;
    const int da[] = {a.Mon, a.Tue, a.Wed, a.Thur, a.Fri, a.Sat, a.Sun};
    const int db[] = {b.Mon, b.Tue, b.Wed, b.Thur, b.Fri, b.Sat, b.Sun};
    for (int i = 0; i < 7; ++i)
        if (On(da[i]) != On(db[i]))
            d |= kCardDays;
    if (a.TimeStart != b.TimeStart)
        d |= kCardTimeStart;
    if (a.TimeEnd != b.TimeEnd)
        d |= kCardTimeEnd;
    if (a.WebRelay != b.WebRelay)
        d |= kCardWebRelay;
    if (a.Tags != b.Tags)
        d |= kCardTags;
    if (a.Frequency != b.Frequency)
        d |= kCardFrequency;
    return d & fields;
}

// Diff entries are copies cut from their list, so they never chain back into lists the caller
// frees.
CardRecord Alone(const CardRecord& c)
{
    CardRecord copy = c;
    copy.next = nullptr;
    return copy;
}

// The last card of each code, in the order the codes first appear.
std::vector<const CardRecord*> LastOfEachCode(const CardRecord* list,
                                              QHash<QString, const CardRecord*>* byCode)
{
    std::vector<const CardRecord*> order;
    // For A1, B, A2 the result is [A2, B]: A keeps its first position but points at its last card.
    for (const CardRecord* c = list; c; c = c->next) {
        auto it = byCode->find(c->Code);
        if (it == byCode->end()) {
            byCode->insert(c->Code, c);
            order.push_back(c);
        } else {
            *it = c;
        }
    }
    for (const CardRecord*& c : order)
        c = byCode->value(c->Code);
    return order;
}

} // namespace

QStringList CardFieldNames(unsigned fields)
{
    static const char* const names[] = {"name",    "doorNumber", "days", "timeStart",
                                        "timeEnd", "webRelay",   "tags", "frequency"};
    QStringList out;
    // Bit i of the mask selects names[i], matching the CardField order.
    for (int i = 0; i < 8; ++i)
        if (fields & (1u << i))
            out << QString::fromLatin1(names[i]);
    return out;
}

CardListDiff DiffCardLists(const CardRecord* device, const CardRecord* stored, unsigned fields)
{
    QHash<QString, const CardRecord*> onDevice, inStore;
    const auto deviceCards = LastOfEachCode(device, &onDevice);
    const auto storedCards = LastOfEachCode(stored, &inStore);
    CardListDiff diff;
    // Device cards are matched against the store first; a second pass over the stored cards finds
    // those the device lacks.
    for (const CardRecord* d : deviceCards) {
        const CardRecord* s = inStore.value(d->Code);
        if (!s) {
            diff.onlyOnDevice.push_back(Alone(*d));
        } else if (const unsigned changed = Differences(*d, *s, fields)) {
            diff.changed.push_back({Alone(*d), Alone(*s), changed});
        }
    }
    for (const CardRecord* s : storedCards)
        if (!onDevice.contains(s->Code))
            diff.onlyStored.push_back(Alone(*s));
    return diff;
}

unsigned ComparableCardFields(const QString& path)
{
    tinyxml2::XMLDocument doc;
    // An unreadable or malformed file yields only the written fields.
    if (doc.LoadFile(path.toUtf8().constData()) != tinyxml2::XML_SUCCESS)
        return kWrittenCardFields;
    const tinyxml2::XMLElement* root = doc.FirstChildElement();
    unsigned fields = kWrittenCardFields;
    // A field is added once any Key child of the root carries its attribute; a missing root adds
    // nothing.
    for (const tinyxml2::XMLElement* key = root ? root->FirstChildElement("Key") : nullptr; key;
         key = key->NextSiblingElement("Key")) {
        if (key->Attribute("DoorWebRelay"))
            fields |= kCardWebRelay;
        if (key->Attribute("Tags"))
            fields |= kCardTags;
        if (key->Attribute("Frequency"))
            fields |= kCardFrequency;
    }
    return fields;
}
