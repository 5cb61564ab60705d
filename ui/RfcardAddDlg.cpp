/*
 * Builds the add or modify card dialog from fixed dialog-unit rectangles, fills it in Prepare, and
 * turns its controls into RfcardFields for the card services. exec always runs Prepare first, so
 * the heading, button text, fonts and values follow m_cardId, m_grant and m_grantCard as they
 * stand at that call. A nonzero card id modifies that card, a non-empty grant list grants one card
 * to those devices, and otherwise a new card is added. The relay, tag and frequency controls are
 * disabled, but ShowFields still fills them and ReadControls still reads them.
 */
#include "ui/RfcardAddDlg.h"

#include "base/MessageBox.h"
#include "reader/CardReader.h"
#include "ui/DialogLook.h"
#include "ui/DialogUnits.h"
#include "ui/ImgButton.h"
#include "ui/TransparentStatic.h"
#include "usecase/CardService.h"
#include "usecase/SiteCards.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

using DialogUnits::Rect;

namespace {
// ShowFields puts the stored relay in as edit text, so a stored value that is not in this list
// still shows.
const QStringList kRelays = {"1",  "2",  "3",  "4",  "5",  "6",  "7", "8",
                             "10", "11", "12", "20", "30", "40", "50"};
// ReadControls stores the combo's current index, so the order here fixes the number stored for
// each tag.
const char* const kTags[] = {QT_TRANSLATE_NOOP("CRfcardAddDlg", "Allowed"),
                             QT_TRANSLATE_NOOP("CRfcardAddDlg", "Frequency"),
                             QT_TRANSLATE_NOOP("CRfcardAddDlg", "Forbidden")};

struct Label {
    const char* text;
    int x, y, w, h;
};
// Positions are in dialog units (x, y, width, height), turned into pixels by Rect.
const Label kLabels[] = {
    {QT_TRANSLATE_NOOP("CRfcardAddDlg", "Name:"), 10, 31, 65, 14},
    {QT_TRANSLATE_NOOP("CRfcardAddDlg", "Door Number:"), 10, 56, 65, 14},
    {QT_TRANSLATE_NOOP("CRfcardAddDlg", "Web Relay:"), 10, 81, 65, 14},
    {QT_TRANSLATE_NOOP("CRfcardAddDlg", "Tags:"), 10, 106, 65, 14},
    {QT_TRANSLATE_NOOP("CRfcardAddDlg", "Frequency:"), 10, 130, 65, 14},
    {QT_TRANSLATE_NOOP("CRfcardAddDlg", "Code:"), 215, 31, 65, 14},
    {QT_TRANSLATE_NOOP("CRfcardAddDlg", "Start Time:"), 215, 50, 65, 14},
    {QT_TRANSLATE_NOOP("CRfcardAddDlg", "End Time:"), 215, 74, 65, 14},
    {QT_TRANSLATE_NOOP("CRfcardAddDlg", "Until:"), 215, 134, 65, 14},
};

struct Box {
    const char* text;
    int x, y, w, h;
};
// The second box one unit narrower: at 33 units it would reach one pixel over
// the third, as the units round to pixels.
const Box kDoors[3] = {{QT_TRANSLATE_NOOP("CRfcardAddDlg", "Door1"), 88, 55, 33, 14},
                       {QT_TRANSLATE_NOOP("CRfcardAddDlg", "Door2"), 121, 56, 32, 14},
                       {QT_TRANSLATE_NOOP("CRfcardAddDlg", "Door3"), 154, 56, 33, 14}};
const Box kDays[7] = {{QT_TRANSLATE_NOOP("CRfcardAddDlg", "Mon"), 215, 95, 31, 14},
                      {QT_TRANSLATE_NOOP("CRfcardAddDlg", "Tue"), 261, 95, 31, 14},
                      {QT_TRANSLATE_NOOP("CRfcardAddDlg", "Wed"), 307, 95, 31, 14},
                      {QT_TRANSLATE_NOOP("CRfcardAddDlg", "Thur"), 353, 95, 31, 14},
                      {QT_TRANSLATE_NOOP("CRfcardAddDlg", "Fri"), 215, 114, 24, 14},
                      {QT_TRANSLATE_NOOP("CRfcardAddDlg", "Sat"), 261, 114, 27, 14},
                      {QT_TRANSLATE_NOOP("CRfcardAddDlg", "Sun"), 307, 114, 28, 14}};

// One less than capacity is allowed to be typed. For example, a capacity of 20 allows 19
// characters.
QLineEdit* Edit(CFramelessDlg* parent, const QRect& where, int capacity)
{
    auto* edit = new QLineEdit(parent);
    parent->Place(edit, where);
    // A typed text never exceeds what its field stores.
    edit->setMaxLength(capacity - 1);
    return edit;
}
} // namespace

CRfcardAddDlg::CRfcardAddDlg(QWidget* parent)
    : CFramelessDlg(tr("Add Rfcard"), kWithCloseButton, parent),
      m_add(new CImgButton(tr("Add"), this)), m_read(new CImgButton(tr("Read"), this)),
      m_name(Edit(this, Rect(88, 31, 100, 14), CardRecord::kNameCap)),
      m_frequency(Edit(this, Rect(88, 129, 100, 14), 12)),
      m_code(Edit(this, Rect(284, 29, 100, 14), CardRecord::kCodeCap)),
      m_start(Edit(this, Rect(284, 50, 100, 14), CardRecord::kTimeCap)),
      m_end(Edit(this, Rect(284, 74, 100, 14), CardRecord::kTimeCap)),
      m_until(Edit(this, Rect(284, 133, 100, 14), 20)), m_relay(new QComboBox(this)),
      m_tags(new QComboBox(this))
{
    setFont(CDialogLook::DialogFont());
    // Every Place rectangle below is laid out against this 397 by 185 unit design.
    SetDesignSize(Rect(0, 0, 397, 185).size());
    Place(Heading(), Rect(0, 0, 397, 20));
    Place(CloseButton(), Rect(375, 0, 22, 20));
    Place(m_add, Rect(8, 158, 64, 24));
    Place(m_read, Rect(325, 158, 64, 24));
    for (const Label& l : kLabels)
        Place(new QLabel(tr(l.text), this), Rect(l.x, l.y, l.w, l.h));
    for (int i = 0; i < 3; ++i) {
        m_door[i] = new QCheckBox(tr(kDoors[i].text), this);
        Place(m_door[i], Rect(kDoors[i].x, kDoors[i].y, kDoors[i].w, kDoors[i].h));
    }
    for (int i = 0; i < 7; ++i) {
        m_day[i] = new QCheckBox(tr(kDays[i].text), this);
        Place(m_day[i], Rect(kDays[i].x, kDays[i].y, kDays[i].w, kDays[i].h));
    }
    // A combo box's height is that of its closed field; the rest of the
    // layout height is its drop-down.
    Place(m_relay, Rect(88, 79, 48, 14));
    m_relay->setEditable(true);
    m_relay->addItems(kRelays);
    // Disabled controls cannot be changed by the user, but they still display and return the
    // values that are set in code.
    m_relay->setEnabled(false);
    Place(m_tags, Rect(88, 107, 74, 14));
    for (const char* tag : kTags)
        m_tags->addItem(tr(tag));
    m_tags->setEnabled(false);
    m_frequency->setEnabled(false);

    connect(m_add, &QPushButton::clicked, this, &CRfcardAddDlg::OnAdd);
    connect(m_read, &QPushButton::clicked, this, &CRfcardAddDlg::OnRead);
}

void CRfcardAddDlg::Prepare()
{
    for (CImgButton* button : {m_add, m_read})
        button->SetLook(QStringLiteral("ButtonCommonInactive.png"),
                        QStringLiteral("ButtonCommonActive.png"), CDialogLook::Font18(), -20);
    PrepareFrame();
    for (QWidget* w : std::initializer_list<QWidget*>{m_name, m_code, m_start, m_end, m_until,
                                                      m_frequency, m_relay, m_tags})
        w->setFont(CDialogLook::Font18());
    // These are the starting choices. ShowFields below sets both again from the fields.
    m_relay->setCurrentIndex(0);
    m_tags->setCurrentIndex(0);

    RfcardFields fields;
    // A card id takes precedence over a grant list. With neither, the default RfcardFields are
    // shown.
    if (m_cardId != 0) {
        Heading()->setText(tr("Modify Rfcard"));
        m_add->setText(tr("Modify"));
        m_card = CCardService::Get(m_cardId);
        fields = FieldsOfCard(m_card);
        const QString end = CCardService::End(m_cardId);
        if (!end.isEmpty())
            m_until->setText(QString(end).replace(QLatin1Char('T'), QLatin1Char(' ')));
    } else if (!m_grant.empty()) {
        // The heading counts the target devices; three grants read "Add To 3 Devices".
        Heading()->setText(tr("Add To %1 Devices").arg(m_grant.size()));
        fields = FieldsOfCard(m_grantCard);
    }
    ShowFields(fields);
    // This must come before the check-box loop, which undoes the large font for the check boxes.
    CDialogLook::Apply(this, &CDialogLook::Font18());
    // Check boxes draw their text in the dialog's own font: the large one does
    // not fit their narrow places.
    for (QCheckBox* box : findChildren<QCheckBox*>())
        box->setFont(font());
}

int CRfcardAddDlg::exec()
{
    // Prepare runs on every exec, so a dialog shown again reflects the id and grant settings set
    // since the last time.
    Prepare();
    return QDialog::exec();
}

RfcardFields CRfcardAddDlg::ReadControls() const
{
    RfcardFields f;
    f.name = m_name->text();
    f.code = m_code->text();
    f.timeStart = m_start->text();
    f.timeEnd = m_end->text();
    f.frequency = m_frequency->text();
    f.webRelay = m_relay->currentText();
    f.tags = m_tags->currentIndex();
    for (int i = 0; i < 3; ++i)
        f.door[i] = m_door[i]->isChecked();
    for (int i = 0; i < 7; ++i)
        f.day[i] = m_day[i]->isChecked();
    return f;
}

void CRfcardAddDlg::ShowFields(const RfcardFields& f)
{
    m_name->setText(f.name);
    m_code->setText(f.code);
    m_start->setText(f.timeStart);
    m_end->setText(f.timeEnd);
    m_frequency->setText(f.frequency);
    m_relay->setEditText(f.webRelay);
    m_tags->setCurrentIndex(f.tags);
    for (int i = 0; i < 3; ++i)
        m_door[i]->setChecked(f.door[i]);
    for (int i = 0; i < 7; ++i)
        m_day[i]->setChecked(f.day[i]);
}

void CRfcardAddDlg::OnAdd()
{
    RfcardFields fields = ReadControls();
    QString ends;
    // A non-empty return is the error text. It stops the handler before anything is granted or
    // saved, and on success ends receives the parsed end.
    const QString wrongEnd = CSiteCards::ParseEnd(m_until->text(), &ends);
    if (!wrongEnd.isEmpty()) {
        ShowMessageBox(wrongEnd, kMsgCaption, kMsgStyleOk);
        return;
    }
    if (!m_grant.empty()) {
        // The grant path is given the Until text as typed, while Add and Modify below get the
        // parsed ends.
        const Outcome granted = CSiteCards::Grant(fields, m_until->text(), m_grant);
        // Unless the grant was refused, the code field shows the code upper-cased. The message is
        // shown either way, and the dialog stays open for more.
        if (granted.kind != Outcome::Kind::Refused)
            m_code->setText(fields.code.toUpper());
        ShowMessageBox(granted.message, kMsgCaption, kMsgStyleOk);
        return;
    }
    // m_cardId chooses between modifying the loaded card and adding a new one for m_owner.
    const Outcome saved = m_cardId != 0 ? CCardService::Modify(fields, m_owner, m_card, ends)
                                        : CCardService::Add(fields, m_owner, m_card, ends);
    // Fields that passed their checks show the code as stored (upper case).
    if (saved.kind != Outcome::Kind::Refused || !saved.detail.isEmpty())
        m_code->setText(fields.code.toUpper());
    ShowMessageBox(saved.message, kMsgCaption, kMsgStyleOk);
}

void CRfcardAddDlg::OnRead()
{
    QString code;
    // code starts empty, so the field is cleared if ReadCardCode leaves it untouched.
    CCardReader::GetInstance()->ReadCardCode(code);
    m_code->setText(code);
}

void CRfcardAddDlg::keyPressEvent(QKeyEvent* event)
{
    // Return, Enter and Escape are accepted and not passed to QDialog, so they neither press a
    // default button nor close the dialog. Only the buttons act.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
