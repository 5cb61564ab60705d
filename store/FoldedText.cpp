/*
 * Fills the null case-folded columns of cards and devices, and builds LIKE patterns for searching
 * them. RefoldRows first looks for any null folded column without writing, and only then, inside a
 * write transaction, runs Refold for the cards and then for the devices. Refold repeatedly selects
 * up to kRefoldBatch rows that have a null folded column, in ID order. It folds their texts in C++
 * with FoldedText and writes them back with one update per batch, joined to a JSON array of [ID,
 * folded texts...] rows.
 */
#include "store/FoldedText.h"

#include "store/StoreBackend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace {

// Rows refolded per statement.
constexpr int kRefoldBatch = 2000;

// `texts` and `folded` run in parallel: folded[i] is written from texts[i], and each JSON row
// follows that order after the ID.
struct FoldedColumns {
    const char* table;
    QStringList texts;  // the searched texts
    QStringList folded; // their folded texts, in the same order
};

const FoldedColumns& Cards()
{
    static const FoldedColumns c{
        "RfcardInfo", {QStringLiteral("Name")}, {QStringLiteral("NameFolded")}};
    return c;
}

const FoldedColumns& Devices()
{
    static const FoldedColumns c{"Devices",
                                 {QStringLiteral("MAC"), QStringLiteral("IP"),
                                  QStringLiteral("Firmware"), QStringLiteral("LocalName")},
                                 {QStringLiteral("MACFolded"), QStringLiteral("IPFolded"),
                                  QStringLiteral("FirmwareFolded"),
                                  QStringLiteral("LocalNameFolded")}};
    return c;
}

// For the devices this gives "MACFolded is null or IPFolded is null or FirmwareFolded is null or
// LocalNameFolded is null". A row with any null folded column is refolded whole.
QString Unfolded(const FoldedColumns& c)
{
    QStringList nulls;
    for (const QString& f : c.folded)
        nulls << f + QStringLiteral(" is null");
    return nulls.join(QStringLiteral(" or "));
}

bool AnyUnfolded(CStoreBackend& store, const FoldedColumns& c)
{
    const auto q = store.Query(QStringLiteral("select 1 from %1 where %2 limit 1")
                                   .arg(QLatin1String(c.table), Unfolded(c)));
    return !q || !q->AtEnd(); // a failed look makes the refold try, and fail
}

int Refold(CStoreBackend& store, const FoldedColumns& c)
{
    const QString select =
        QStringLiteral("select ID, %1 from %2 where %3 order by ID limit ?1")
            .arg(c.texts.join(QStringLiteral(", ")), QLatin1String(c.table), Unfolded(c));
    QStringList set;
    for (const QString& f : c.folded)
        set << QStringLiteral("%1 = v.%1").arg(f);
    // One update per batch. The rows come from the source that store.JsonRows builds over the
    // single bound parameter, with the column ID and then the folded names, matched to the table
    // on ID.
    const QString update =
        QStringLiteral("update %1 set %2 from %3 v where %1.ID = v.ID")
            .arg(QLatin1String(c.table), set.join(QStringLiteral(", ")),
                 store.JsonRows(1, QStringList{QStringLiteral("ID")} + c.folded));
    int lastFirst = -1;
    for (;;) {
        const auto q = store.Query(select, {kRefoldBatch});
        if (!q)
            return -1;
        QJsonArray rows;
        int first = -1;
        for (; !q->AtEnd(); q->MoveNext()) {
            QJsonArray row{q->IntField(0)};
            if (first < 0)
                first = q->IntField(0);
            for (int i = 0; i < c.texts.size(); ++i) {
                // A null text gets an empty folded text, not a null one, so the row leaves the
                // selection and is not picked again.
                const char16_t* text = q->TextField(i + 1);
                row.append(FoldedText(text ? QString::fromUtf16(text) : QString()));
            }
            rows.append(row);
        }
        if (q->Failed())
            return -1;
        if (rows.isEmpty())
            return 0;
        // The same first row twice: the update does not take, and looping would not end.
        if (first == lastFirst)
            return -1;
        lastFirst = first;
        // Each batch written leaves the selection, so the next select returns the rows after it.
        // For example, 4500 unfolded rows take batches of 2000, 2000 and 500, and then an empty
        // select ends the loop with 0.
        if (store.Execute(update, {QString::fromUtf8(
                                      QJsonDocument(rows).toJson(QJsonDocument::Compact))}) != 0)
            return -1;
    }
}

} // namespace

// The backslash is escaped first, so the escapes added for % and _ are not doubled. For example,
// a%b_c gives %a\%b\_c%.
QString HoldingPattern(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    s.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + s + QLatin1Char('%');
}

int RefoldRows(CStoreBackend& store)
{
    std::lock_guard guard(store.Lock());
    // A look first: a search refolds before it reads, and most often there is
    // nothing to do, so it should not wait for another process's writer.
    if (!AnyUnfolded(store, Cards()) && !AnyUnfolded(store, Devices()))
        return 0;
    // Cards come first. The && skips the devices once the card refold fails, and either failure
    // makes the lambda give -1.
    return WriteInTransaction(store, [&] {
        return Refold(store, Cards()) == 0 && Refold(store, Devices()) == 0 ? 0 : -1;
    });
}
