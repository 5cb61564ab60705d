#pragma once
#include "base/Outcome.h"
#include "cardlist/RfcardFields.h"
#include "records/CardRecord.h"
#include "usecase/ChangeBasis.h"

#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// A device's cards by hand and as files, for the window and the command line
// alike: the same field rules (CheckRfcardFields, capacities), the same
// choice of file kind by name, the same messages.
class CCardService {
public:
    // The stored card with this ID; a cleared record (ID 0) when there is none.
    static CardRecord Get(int id);
    // A card's end as stored ("YYYY-MM-DDTHH:MM"), empty for none.
    static QString End(int cardId);
    // The owner's cards: how many, all of them, or a page of them, in ID order.
    static int Count(const QString& owner);
    static std::vector<CardRecord> List(const QString& owner);
    static std::vector<CardRecord> Page(const QString& owner, int first, int count);
    // The owner's cards as a card-list file's bytes: "csv" or "xml".
    static Result<QByteArray> ListText(const QString& owner, const QString& kind);

    // Checks the fields and stores them in `card` as a new card of the owner
    // (a card of the same code is replaced) with its end (a ParseEnd result;
    // empty for none), the card and its end in one transaction. The fields
    // come back trimmed, the code upper-cased.
    static Outcome Add(RfcardFields& fields, const QString& owner, CardRecord& card,
                       const QString& ends = QString());
    // Sets the fields a caller changes on a card's fields; the reason when one
    // of them is wrong, else an empty text.
    using FieldChange = std::function<QString(RfcardFields&)>;
    // Changes the owner's stored card `card` (its ID): `change` is applied to
    // the fields of `card` as it was shown, or of the row as it is when the
    // change runs (`basis`), the result checked and stored. Refused when
    // another card of the owner holds the new code. `card` receives the row
    // as stored. With `ends` the card's end is set (or cleared) in the same
    // transaction; without, it stays as it is.
    static Outcome Modify(const FieldChange& change, const QString& owner, CardRecord& card,
                          ChangeBasis basis, const std::optional<QString>& ends = std::nullopt);
    // The dialog's save: the fields replace those of `card` as it was shown
    // (ChangeBasis::Shown), and come back trimmed, the code upper-cased.
    static Outcome Modify(RfcardFields& fields, const QString& owner, CardRecord& card,
                          const std::optional<QString>& ends = std::nullopt);

    // What a removal of cards came to, by card ID.
    struct Removal {
        std::vector<int> removed;
        std::vector<int> failed;
    };
    // Removes the cards of these IDs together, as one change of the history.
    // A card that could not be removed fails the outcome; the others are
    // removed all the same.
    static Result<Removal> Remove(const std::vector<int>& cardIds);
    // Stores the cards of a card file as the owner's: CSV when the name ends
    // in ".csv", else the XML card list. A refused file stores nothing and says
    // why in the detail (a CSV reason names the line). The value: how many
    // cards the file holds.
    static Result<int> Import(const QString& path, const QString& owner);
    // Stores the cards of device `fromId` as device `toId`'s (cards of the
    // same code are replaced). A device cannot be copied onto itself; cards the
    // store could not take make it a failure, though the others stay stored.
    // The value: how many cards the source holds.
    static Result<int> Copy(int fromId, int toId);
    // Whether the owner's cards may be exported: refused ("Rfcard list is
    // empty.") when the owner has none, which the window asks before it asks
    // for a file.
    static Outcome CanExport(const QString& owner);
    // Writes the owner's cards to the file, of the kind its name says.
    // The value: how many cards were written.
    static Result<int> Export(const QString& owner, const QString& path);
};
