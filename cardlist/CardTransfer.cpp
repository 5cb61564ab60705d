#include "cardlist/CardTransfer.h"

#include "cardlist/CardFile.h"
#include "cardlist/RfKeyXml.h"
#include "store/CardSaver.h"
#include "store/CppSQLite3Query.h"
#include "store/DbAccess.h"
#include "store/StoreBackend.h"
#include "store/StoreOperation.h"

#include <QCoreApplication>

namespace {

// Stores one card as the receiving device's: the file's or the source's ID and
// owner are not taken. False when it could not be stored.
// Cards read and stored together where the store saves many at once: a few
// megabytes of records, a handful of statements for a device's whole list.
constexpr int kBulkGroup = 5000;

CardRecord Receiving(const CardRecord& from, const QString& owner)
{
    CardRecord r;
    CopyFitting(r.DoorNumber, CardRecord::kDoorNumberCap, from.DoorNumber);
    r.Mon = from.Mon;
    r.Tue = from.Tue;
    r.Wed = from.Wed;
    r.Thur = from.Thur;
    r.Fri = from.Fri;
    r.Sat = from.Sat;
    r.Sun = from.Sun;
    r.WebRelay = from.WebRelay;
    r.Tags = from.Tags;
    r.Frequency = from.Frequency;
    CopyFitting(r.Name, CardRecord::kNameCap, from.Name);
    CopyFitting(r.Code, CardRecord::kCodeCap, from.Code);
    CopyFitting(r.TimeStart, CardRecord::kTimeCap, from.TimeStart);
    CopyFitting(r.TimeEnd, CardRecord::kTimeCap, from.TimeEnd);
    CopyFitting(r.Owner, CardRecord::kOwnerCap, owner);
    return r;
}

bool StoreCard(const CardRecord& from, const QString& owner)
{
    CardRecord r = Receiving(from, owner);
    return CCardSaver::Save(r) == 0;
}

int StoreAll(const CardRecord* list, const QString& owner)
{
    // Where the store takes many rows at once, a group is one record of the
    // operation: when it fails, the operation's careful pass stores the cards
    // one by one and leaves out only those at fault.
    if (list && list->next && Store().BulkSaves() && CStoreOperation::Current() &&
        !CStoreOperation::Careful()) {
        std::vector<CardRecord> cards;
        for (const CardRecord* c = list; c; c = c->next)
            cards.push_back(Receiving(*c, owner));
        return CStoreOperation::Record([&] { return Store().SaveCardsBulk(cards) == 0; })
                   ? 0
                   : int(cards.size());
    }
    return StoreEachRecord(list, [&](const CardRecord& c) { return StoreCard(c, owner); });
}

} // namespace

int SaveCardsAs(const CardRecord* list, const QString& owner)
{
    return StoreAll(list, owner);
}

namespace {

int StoreRfxmlFile(const char* path, const QString& owner, int* cards, int* skipped)
{
    *cards = 0;
    *skipped = 0;
    // A store that takes many rows at once takes them in bigger groups.
    const int group = Store().BulkSaves() ? kBulkGroup : CRfKeyXml::kGroup;
    return CRfKeyXml::ReadRfxmlGroups(
        path,
        [&](const CardRecord* group) {
            for (const CardRecord* c = group; c; c = c->next)
                ++*cards;
            if (!owner.isEmpty())
                *skipped += StoreAll(group, owner);
        },
        group);
}

QString StoreCardFile(const QString& path, const QString& owner, int* cards, int* skipped)
{
    *cards = 0;
    *skipped = 0;
    if (IsCsvCardFile(path)) {
        CardRecord* list = nullptr;
        const QString error = ReadCardFile(path, &list);
        *cards = CountCardList(list);
        if (error.isEmpty())
            *skipped = StoreAll(list, owner);
        FreeCardList(list);
        return error;
    }
    if (const QString refused = CheckCardFilePath(path); !refused.isEmpty())
        return refused;
    if (StoreRfxmlFile(path.toUtf8().constData(), owner, cards, skipped) != 0)
        return QCoreApplication::translate("CardTransfer", "not a readable XML card list");
    return QString();
}

// Runs a whole import as one operation of the store (or as part of the one
// running): all of the file's cards or none when the file or the store fails.
template <class Body> void AsOneOperation(Body body, int* cards, int* skipped)
{
    const CStoreOperation::Result r = CStoreOperation::Run(QString(), body);
    if (!r.Stored)
        *skipped = *cards;
}

} // namespace

int ImportRfxmlFile(const char* path, const QString& owner, int* cards, int* skipped)
{
    int rc = -1;
    AsOneOperation(
        [&] {
            rc = StoreRfxmlFile(path, owner, cards, skipped);
            return rc == 0;
        },
        cards, skipped);
    return rc;
}

QString ImportCardFile(const QString& path, const QString& owner, int* cards, int* skipped)
{
    QString error;
    AsOneOperation(
        [&] {
            error = StoreCardFile(path, owner, cards, skipped);
            return error.isEmpty();
        },
        cards, skipped);
    return error;
}

int ExportRfcardFile(const CardRecord* list, const QString& path)
{
    return !path.isEmpty() && WriteCardFile(list, path).isEmpty() ? 0 : -1;
}
