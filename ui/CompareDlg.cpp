/*
 * Builds the comparison dialog from a CardListDiff: a summary line of counts and a five-column
 * list. The list has one row for each card found on only one side and one row for each differing
 * field of each changed card. Days turns the seven day flags into ranges, and kFieldViews ties
 * each field bit to a heading and a formatter, so FillRows can emit field rows from a table. When
 * the diff is empty, the list is hidden and the dialog shrinks to the summary and its buttons. The
 * two update buttons end the dialog with Choice codes for the caller to act on.
 */
#include "ui/CompareDlg.h"

#include "ui/DialogLook.h"
#include "ui/DialogUnits.h"
#include "ui/ImgButton.h"
#include "ui/MyListCtrl.h"
#include "ui/TransparentStatic.h"

#include <QCoreApplication>
#include <QLabel>

using DialogUnits::Rect;

namespace {
// Translates in the CCompareDlg context, the one the QT_TRANSLATE_NOOP strings in the tables are
// marked with, so they are found at run time.
QString Tr(const char* text)
{
    return QCoreApplication::translate("CCompareDlg", text);
}

// The days a card opens on, runs of three or more written as a range: "Mon-Fri, Sun".
QString Days(const CardRecord& c)
{
    // Only a value of exactly 1 counts as an open day; any other value counts as closed.
    const int days[] = {c.Mon, c.Tue, c.Wed, c.Thur, c.Fri, c.Sat, c.Sun};
    const char* names[] = {
        QT_TRANSLATE_NOOP("CCompareDlg", "Mon"), QT_TRANSLATE_NOOP("CCompareDlg", "Tue"),
        QT_TRANSLATE_NOOP("CCompareDlg", "Wed"), QT_TRANSLATE_NOOP("CCompareDlg", "Thur"),
        QT_TRANSLATE_NOOP("CCompareDlg", "Fri"), QT_TRANSLATE_NOOP("CCompareDlg", "Sat"),
        QT_TRANSLATE_NOOP("CCompareDlg", "Sun")};
    QStringList parts;
    // `i` moves forward by hand: by one over a closed day, or past the whole run of open days.
    for (int i = 0; i < 7;) {
        if (days[i] != 1) {
            ++i;
            continue;
        }
        int end = i;
        while (end + 1 < 7 && days[end + 1] == 1)
            ++end;
        // A run of three or more days becomes a range. For example, Mon to Fri open, Sat closed
        // and Sun open gives "Mon-Fri" (end - i = 4), then "Sun", joined as "Mon-Fri, Sun". Mon
        // and Tue alone (end - i = 1) give "Mon, Tue". Runs do not wrap from Sun to Mon.
        if (end - i >= 2) {
            parts << QStringLiteral("%1-%2").arg(Tr(names[i]), Tr(names[end]));
        } else {
            for (int d = i; d <= end; ++d)
                parts << Tr(names[d]);
        }
        i = end + 1;
    }
    // With no open day at all, the text is "no day" rather than an empty string.
    return parts.isEmpty() ? QCoreApplication::translate("CCompareDlg", "no day")
                           : parts.join(QStringLiteral(", "));
}

// A card in one line, for the side that holds it alone.
QString Describe(const CardRecord& c)
{
    // The door number, the open days and the start-end time, for example "door 3; Mon-Fri;
    // 08:00-17:00".
    return QCoreApplication::translate("CCompareDlg", "door %1; %2; %3-%4")
        .arg(c.DoorNumber, Days(c), c.TimeStart, c.TimeEnd);
}

// The headings of the card list, naming the fields the same way.
struct FieldView {
    // The bit tested against CardChange::fields; a card change with this bit set gets a row for
    // this field.
    unsigned field;
    // Kept untranslated and passed through Tr when the row is made.
    const char* heading;
    QString (*value)(const CardRecord&);
};
// The order of this table is the order of the field rows for each changed card.
const FieldView kFieldViews[] = {
    {kCardName, QT_TRANSLATE_NOOP("CCompareDlg", "Name"),
     [](const CardRecord& c) { return c.Name; }},
    {kCardDoorNumber, QT_TRANSLATE_NOOP("CCompareDlg", "Door Number"),
     [](const CardRecord& c) { return c.DoorNumber; }},
    {kCardDays, QT_TRANSLATE_NOOP("CCompareDlg", "Days"), Days},
    {kCardTimeStart, QT_TRANSLATE_NOOP("CCompareDlg", "Time Start"),
     [](const CardRecord& c) { return c.TimeStart; }},
    {kCardTimeEnd, QT_TRANSLATE_NOOP("CCompareDlg", "Time End"),
     [](const CardRecord& c) { return c.TimeEnd; }},
    {kCardWebRelay, QT_TRANSLATE_NOOP("CCompareDlg", "Web Relay"),
     [](const CardRecord& c) { return QString::number(c.WebRelay); }},
    {kCardTags, QT_TRANSLATE_NOOP("CCompareDlg", "Tags"),
     [](const CardRecord& c) { return QString::number(c.Tags); }},
    {kCardFrequency, QT_TRANSLATE_NOOP("CCompareDlg", "Frequency"),
     [](const CardRecord& c) { return QString::number(c.Frequency); }},
};

} // namespace

CCompareDlg::CCompareDlg(const QString& deviceName, const CardListDiff& diff, QWidget* parent)
    : CFramelessDlg(tr("Compare With Device: %1").arg(deviceName), kWithCloseButton, parent),
      m_summary(new QLabel(this)), m_list(new CMyListCtrl(this)),
      m_updateTo(new CImgButton(tr("Update To Device"), this)),
      m_updateFrom(new CImgButton(tr("Update From Device"), this)),
      m_closeDialog(new CImgButton(tr("Close"), this))
{
    // The full-size design; the empty-diff case below replaces it with a shorter one.
    SetDesignSize(Rect(0, 0, 480, 300).size());
    Place(Heading(), Rect(0, 0, 480, 20));
    Place(CloseButton(), Rect(458, 0, 22, 20));
    PrepareFrame();
    // The default button answers Enter, so Enter closes the dialog rather than updating either
    // side.
    m_closeDialog->setDefault(true);
    m_list->setAccessibleName(tr("Differences"));

    Place(m_summary, Rect(12, 26, 456, 14));
    Place(m_list, Rect(12, 44, 456, 212));
    // The column order matches the Column enum, from kCode to kStored.
    m_list->SetColumns({{tr("Code"), 110},
                        {tr("Name"), 110},
                        {tr("Difference"), 120},
                        {tr("On the device"), 160},
                        {tr("Stored here"), 160}});
    m_list->SetRowHeight(25);

    Place(m_updateTo, Rect(60, 266, 100, 24));
    Place(m_updateFrom, Rect(180, 266, 100, 24));
    for (CImgButton* b : {m_updateTo, m_updateFrom})
        b->SetLook(QStringLiteral("ButtonBigMoreCommonInactive.png"),
                   QStringLiteral("ButtonBigMoreCommonActive.png"), CDialogLook::Font18(), 0);
    Place(m_closeDialog, Rect(320, 266, 64, 24));
    m_closeDialog->SetLook(QStringLiteral("ButtonCommonInactive.png"),
                           QStringLiteral("ButtonCommonActive.png"), CDialogLook::Font18(), -20);
    CDialogLook::Apply(this, &CDialogLook::Font18());

    // Without differences, the buttons move up to y 48 to fit the 80-unit-high design.
    if (diff.Empty()) {
        // One line says it all; the dialog shrinks to it and its buttons.
        m_summary->setText(tr("The device holds the same cards as stored here."));
        m_list->hide();
        SetDesignSize(Rect(0, 0, 480, 80).size());
        Place(m_updateTo, Rect(60, 48, 100, 24));
        Place(m_updateFrom, Rect(180, 48, 100, 24));
        Place(m_closeDialog, Rect(320, 48, 64, 24));
    } else {
        // The singular or plural form follows only the device-only count. For example, counts 1, 3
        // and 0 read "1 card only on the device, 3 only stored here, 0 with different fields."
        m_summary->setText((diff.onlyOnDevice.size() == 1
                                ? tr("%1 card only on the device, %2 only stored here, %3 with "
                                     "different fields.")
                                : tr("%1 cards only on the device, %2 only stored here, %3 with "
                                     "different fields."))
                               .arg(diff.onlyOnDevice.size())
                               .arg(diff.onlyStored.size())
                               .arg(diff.changed.size()));
        FillRows(diff);
    }

    // done() ends exec() with the Choice values 2 and 3; Close rejects, which gives 0, the value
    // of kClose.
    connect(m_updateTo, &QPushButton::clicked, this, [this] { done(kUpdateToDevice); });
    connect(m_updateFrom, &QPushButton::clicked, this, [this] { done(kUpdateFromDevice); });
    connect(m_closeDialog, &QPushButton::clicked, this, &QDialog::reject);
}

void CCompareDlg::FillRows(const CardListDiff& diff)
{
    // Rows come in a fixed order: cards only on the device, then cards only stored here, then the
    // changed fields.
    QVector<QStringList> rows;
    for (const CardRecord& c : diff.onlyOnDevice)
        rows.append({c.Code, c.Name, tr("Only on the device"), Describe(c), QString()});
    for (const CardRecord& c : diff.onlyStored)
        rows.append({c.Code, c.Name, tr("Only stored here"), QString(), Describe(c)});
    for (const CardChange& change : diff.changed) {
        for (const FieldView& view : kFieldViews) {
            // A change with several bits set gives several rows. Each row takes its code and name
            // from the stored side and shows the device value and the stored value side by side.
            if (change.fields & view.field)
                rows.append({change.stored.Code, change.stored.Name, Tr(view.heading),
                             view.value(change.device), view.value(change.stored)});
        }
    }
    // Replaces whatever rows the list held before.
    m_list->Model()->SetRows(std::move(rows));
}
