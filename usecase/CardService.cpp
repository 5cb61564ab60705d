/*
 * Holds a device owner's card operations: reading, listing, adding, modifying, removing,
 * importing, copying and exporting cards. Reads go straight to the CDbAccess instance. Each change
 * runs as a lambda inside CStoreOperation::Run, and the change is not stored when the lambda
 * returns false; the outcome the lambda set then says why. Each lambda first resets what it fills,
 * so any further run of it starts afresh. Fields that are known beforehand are checked before the
 * store is touched. Record chains from ListCards are handed back through FreeCardList once they
 * are used.
 */
#include "usecase/CardService.h"

#include "cardlist/CardFile.h"
#include "cardlist/CardTransfer.h"
#include "cardlist/CsvCardList.h"
#include "records/RecordChain.h"
#include "store/DbAccess.h"
#include "store/StoreOperation.h"
#include "usecase/CoreTexts.h"
#include "usecase/SiteCards.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <map>

namespace {

// The dialog's checks, then the stored fields' capacities (the dialog's edits
// cannot hold more, a file or an argument can).
QString CheckFields(RfcardFields& fields)
{
    // Capacities are checked only when the fields pass their own checks. Whichever problem is
    // found is translated, and an empty result means the fields can be stored.
    const QString problem = CheckRfcardFields(fields);
    return TranslatedCoreText(problem.isEmpty() ? CheckRfcardCapacities(fields) : problem);
}

// Cards the store could not take make the operation a failure, though the
// others stay stored. When the store itself failed nothing is.
Outcome PartlyStored(const QString& failed, int skipped, int count, bool stored = true)
{
    // When the store failed, the skipped count says nothing. For example, with count 5 and stored
    // false the message is "none of the 5 cards was stored"; with stored true and skipped 2 it is
    // "2 of 5 cards could not be stored; the others were".
    if (!stored)
        return Outcome::Failed(failed, QCoreApplication::translate(
                                           "CCardService", "the store failed; none of the %1 cards "
                                                           "was stored")
                                           .arg(count));
    return Outcome::Failed(
        failed, QCoreApplication::translate("CCardService",
                                            "%1 of %2 cards could not be stored; the others were")
                    .arg(skipped)
                    .arg(count));
}

} // namespace

CardRecord CCardService::Get(int id)
{
    CardRecord card;
    // A nonzero return means no card was read, so a default record is returned and not a partly
    // filled one.
    if (CDbAccess::GetInstance()->GetCardById(id, &card) != 0)
        card = CardRecord();
    return card;
}

QString CCardService::End(int cardId)
{
    // Every card's end is read and only this card's is kept; a card with no entry gives an empty
    // string.
    const std::map<int, QString> ends = CDbAccess::GetInstance()->ListCardEnds();
    const auto end = ends.find(cardId);
    return end == ends.end() ? QString() : end->second;
}

int CCardService::Count(const QString& owner)
{
    // A negative count from the store reads as zero.
    return qMax(CDbAccess::GetInstance()->CountOwnerCards(owner), 0);
}

std::vector<CardRecord> CCardService::List(const QString& owner)
{
    return TakeChain(CDbAccess::GetInstance()->ListCards(owner));
}

std::vector<CardRecord> CCardService::Page(const QString& owner, int first, int count)
{
    return TakeChain(CDbAccess::GetInstance()->ListCardsPage(owner, first, count));
}

Result<QByteArray> CCardService::ListText(const QString& owner, const QString& kind)
{
    // The list is read once for either format and handed to FreeCardList in both branches. Any
    // kind other than "csv" gives XML, and the result starts as Done with an empty message.
    CardRecord* list = CDbAccess::GetInstance()->ListCards(owner);
    Result<QByteArray> text{Outcome::Done(QString())};
    if (kind == u"csv") {
        text.value = CCsvCardList::Format(list);
    } else {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cards.xml"));
        QFile file(path);
        // The XML is written into a temporary directory and read back, in that order: an invalid
        // directory skips the write, and a non-empty error from the write skips the open. The
        // directory goes when it leaves scope.
        if (!dir.isValid() || !WriteCardFile(list, path).isEmpty() ||
            !file.open(QIODevice::ReadOnly))
            text = Outcome::Failed(
                QCoreApplication::translate("CCardService", "the XML card list could not be made"));
        else
            text.value = file.readAll();
    }
    FreeCardList(list);
    return text;
}

Outcome CCardService::Add(RfcardFields& fields, const QString& owner, CardRecord& card,
                          const QString& ends)
{
    // A refusal here comes before any store access.
    const QString problem = CheckFields(fields);
    if (!problem.isEmpty())
        return Outcome::Refused(problem);
    const QString failed = QCoreApplication::translate("CCardService", "Adding Rfcard failed.");
    FillCardRecord(fields, owner, card);
    // SaveCard gets the record by pointer, so each run of the lambda starts again from this filled
    // copy.
    const CardRecord filled = card;
    Outcome outcome = Outcome::Failed(failed);
    // The card and its end are one change: neither is stored without the other.
    const CStoreOperation::Result r = CStoreOperation::Run(QString(), [&] {
        card = filled;
        if (CDbAccess::GetInstance()->SaveCard(&card) < 0) {
            outcome = Outcome::Failed(failed);
            return false;
        }
        outcome = CSiteCards::SetEnd(owner, card.Code, ends);
        return outcome.Ok();
    });
    // A lambda that succeeded but whose change was not stored still reports the general failure;
    // otherwise the reason set inside is returned.
    if (!r.Stored)
        return outcome.Ok() ? Outcome::Failed(failed) : outcome;
    return Outcome::Done(QCoreApplication::translate("CCardService", "Adding Rfcard succeeded."));
}

Outcome CCardService::Modify(const FieldChange& change, const QString& owner, CardRecord& card,
                             ChangeBasis basis, const std::optional<QString>& ends)
{
    const QString failed = QCoreApplication::translate("CCardService", "Modifying Rfcard failed.");
    // The fields of a card as shown are known before anything is read, so a
    // wrong one is refused first, as the dialog always did.
    RfcardFields fields = FieldsOfCard(card);
    // With Shown, the change is applied and checked over the card as shown, outside the operation.
    if (basis == ChangeBasis::Shown) {
        QString problem = change(fields);
        if (problem.isEmpty())
            problem = CheckFields(fields);
        if (!problem.isEmpty())
            return Outcome::Refused(problem);
    }
    // A card that was gone when it was chosen has no row to update.
    if (card.ID == 0)
        return Outcome::Failed(failed);
    const QString shown = card.Code;
    CDbAccess* db = CDbAccess::GetInstance();
    Outcome outcome = Outcome::Failed(failed);
    CardRecord stored;
    // The lambda builds the result in `saved` and only copies it into `stored` at the end, so the
    // caller's card is updated only after the change is stored.
    const CStoreOperation::Result r = CStoreOperation::Run(QString(), [&] {
        outcome = Outcome::Failed(failed);
        // Shown: the fields go over the card as shown, and the save is checked
        // against its version. As it is: over the row as held now.
        CardRecord saved = card;
        if (basis == ChangeBasis::AsItIs) {
            // LockCardRow returns 0 when the row is held, a positive value when the row is gone
            // (which names the card), and a negative value for a store failure (which keeps the
            // general message).
            const int held = db->LockCardRow(card.ID, &saved);
            if (held != 0) {
                if (held > 0)
                    outcome = Outcome::Failed(
                        failed,
                        QCoreApplication::translate("CCardService", "card %1 is no longer stored")
                            .arg(shown));
                return false;
            }
            // With AsItIs, the change goes over the row as read under the lock and is checked
            // inside the operation.
            fields = FieldsOfCard(saved);
            QString problem = change(fields);
            if (problem.isEmpty())
                problem = CheckFields(fields);
            if (!problem.isEmpty()) {
                outcome = Outcome::Refused(problem);
                return false;
            }
        }
        CardRecord holder;
        // The code may not be held by a different card of the same owner; the card's own row does
        // not count.
        if (db->FindCardByCode(owner, fields.code, &holder) == 0 && holder.ID != card.ID) {
            outcome = Outcome::Refused(
                failed,
                QCoreApplication::translate("CCardService", "the device already holds a card %1")
                    .arg(fields.code.toUpper()));
            return false;
        }
        FillCardRecord(fields, owner, saved);
        // kChanged means the row's version differs from the one shown. Any other nonzero value
        // keeps the general failure.
        const int rc = db->UpdateCardChecked(saved);
        if (rc == CDbAccess::kChanged)
            outcome = Outcome::Refused(QCoreApplication::translate(
                                           "CCardService", "Rfcard %1 was changed on another "
                                                           "workstation since it was shown; reload "
                                                           "and try again.")
                                           .arg(shown));
        if (rc != 0)
            return false;
        // When no end is given, the end is left as it is; any value given, even an empty one, is
        // set under the saved code.
        if (ends) {
            const Outcome ended = CSiteCards::SetEnd(owner, saved.Code, *ends);
            if (!ended.Ok()) {
                outcome = ended;
                return false;
            }
        }
        stored = saved;
        outcome = Outcome::Done(
            QCoreApplication::translate("CCardService", "Modifying Rfcard succeeded."));
        return true;
    });
    if (!r.Stored)
        return outcome.Ok() ? Outcome::Failed(failed) : outcome;
    // The caller's card takes the stored row only after the operation is stored.
    card = stored;
    return outcome;
}

Outcome CCardService::Modify(RfcardFields& fields, const QString& owner, CardRecord& card,
                             const std::optional<QString>& ends)
{
    const QString problem = CheckFields(fields);
    if (!problem.isEmpty())
        return Outcome::Refused(problem);
    // The change replaces every field with the checked copy, and the Shown path then checks it
    // again before any store access.
    const RfcardFields checked = fields;
    return Modify(
        [&](RfcardFields& f) {
            f = checked;
            return QString();
        },
        owner, card, ChangeBasis::Shown, ends);
}

Result<CCardService::Removal> CCardService::Remove(const std::vector<int>& cardIds)
{
    Removal removal;
    CDbAccess* db = CDbAccess::GetInstance();
    // The cards go together, as one change of the history; one that cannot go
    // leaves the others to go all the same.
    CStoreOperation::Run(QString(), [&] {
        // Each ID lands in either removed or failed. The lambda always returns true, so the cards
        // removed stay removed even when others fail. For example, when 1 of 3 IDs fails, the
        // result is Failed with "1 of 3 cards could not be removed", and the Removal still lists
        // both groups.
        removal = Removal();
        for (int id : cardIds)
            (db->DeleteCardById(id) == 0 ? removal.removed : removal.failed).push_back(id);
        return true;
    });
    if (!removal.failed.empty())
        return {
            Outcome::Failed(
                QCoreApplication::translate("CCardService", "Deleting rfcard failed."),
                QCoreApplication::translate("CCardService", "%1 of %2 cards could not be removed")
                    .arg(removal.failed.size())
                    .arg(cardIds.size())),
            removal};
    return {
        Outcome::Done(QCoreApplication::translate("CCardService", "Deleting rfcard succeeded.")),
        removal};
}

Result<int> CCardService::Import(const QString& path, const QString& owner)
{
    const QString failed = QCoreApplication::translate("CCardService", "Importing failed.");
    int count = 0;
    int skipped = 0;
    QString refused;
    const CStoreOperation::Result r = CStoreOperation::Run(QStringLiteral("Import"), [&] {
        // A non-empty refusal makes the lambda return false, so the import is not stored. The
        // refusal is reported ahead of any store failure or skipped count.
        refused = ImportCardFile(path, owner, &count, &skipped);
        return refused.isEmpty();
    });
    if (!refused.isEmpty())
        return {Outcome::Refused(failed, refused), count};
    // The cards the store could take stay stored; the import is still a failure.
    if (!r.Stored || skipped > 0)
        return {PartlyStored(failed, skipped, count, r.Stored), count};
    return {Outcome::Done(QCoreApplication::translate("CCardService", "Importing succeeded.")),
            count};
}

Result<int> CCardService::Copy(int fromId, int toId)
{
    const QString failed = QCoreApplication::translate("CCardService", "Copying failed.");
    // Copying a device onto itself is refused before the store is touched.
    if (fromId == toId)
        return Outcome::Refused(
            failed,
            QCoreApplication::translate("CCardService", "a device's cards cannot be copied onto "
                                                        "itself"));
    int count = 0;
    int skipped = 0;
    const CStoreOperation::Result r = CStoreOperation::Run(QStringLiteral("Copy"), [&] {
        // The source list is read inside the operation. The lambda always returns true, and the
        // cards SaveCardsAs skips are reported through PartlyStored.
        CardRecord* list = CDbAccess::GetInstance()->ListCards(OwnerKey(fromId));
        count = CountCardList(list);
        skipped = SaveCardsAs(list, OwnerKey(toId));
        FreeCardList(list);
        return true;
    });
    if (!r.Stored || skipped > 0)
        return {PartlyStored(failed, skipped, count, r.Stored), count};
    return {Outcome::Done(QCoreApplication::translate("CCardService", "Copying succeeded.")),
            count};
}

Outcome CCardService::CanExport(const QString& owner)
{
    // A failed count, which is negative, is refused in the same way as an empty list.
    if (CDbAccess::GetInstance()->CountCards(owner) <= 0)
        return Outcome::Refused(
            QCoreApplication::translate("CCardService", "Rfcard list is empty."));
    return Outcome::Done(QString());
}

Result<int> CCardService::Export(const QString& owner, const QString& path)
{
    CardRecord* list = CDbAccess::GetInstance()->ListCards(owner);
    const int count = CountCardList(list);
    // An empty path is reported as an error without writing, and the count of cards read is
    // returned all the same.
    const QString error = path.isEmpty()
                              ? QCoreApplication::translate("CCardService", "no file named")
                              : WriteCardFile(list, path);
    FreeCardList(list);
    return {error.isEmpty()
                ? Outcome::Done(QCoreApplication::translate("CCardService", "Exporting succeeded."))
                : Outcome::Failed(QCoreApplication::translate("CCardService", "Exporting failed."),
                                  error),
            count};
}
