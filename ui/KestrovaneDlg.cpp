/*
 * A main window listing devices on the left and, on the right, a paged list of the selected
 * device's cards, built in BuildControls from tables of rectangles in dialog units. The
 * constructor runs the init hook first; a returned failure stops construction before any data is
 * loaded or any timer starts. Device selection drives the fields and the card page through
 * FollowSelection, ShowDeviceFields and LoadCardPage. Three timers refresh the status marks,
 * follow changes in the device store and expire visitor cards. An application-wide event filter
 * swallows Enter and Escape for this window and tells a click on the device list whether its press
 * was already followed.
 */
#include "ui/KestrovaneDlg.h"

#include "base/HistorySource.h"
#include "base/Log.h"
#include "base/MessageBox.h"
#include "ui/CardSiteOperations.h"
#include "ui/DeviceOperations.h"
#include "ui/DialogLook.h"
#include "ui/DialogUnits.h"
#include "ui/HttpAuthSettingDlg.h"
#include "ui/ImgButton.h"
#include "ui/MyListCtrl.h"
#include "ui/SiteOperations.h"
#include "usecase/Agents.h"
#include "usecase/CardService.h"
#include "usecase/DeviceService.h"
#include "usecase/LinkService.h"
#include "usecase/People.h"
#include "usecase/SiteCards.h"

#include <QApplication>
#include <QDateTime>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QSignalBlocker>
#include <QTimer>
#include <climits>

using DialogUnits::MainPixels;
using DialogUnits::RectMain;

namespace {
// A translatable text with its rectangle in dialog units, converted by RectMain when placed.
struct Box {
    const char* text;
    int x, y, w, h;
};
// The order matters: BuildControls gives the first title to the device list and the second to the
// card list as accessible names.
const Box kGroups[] = {{QT_TRANSLATE_NOOP("CKestrovaneDlg", "Device List"), 14, 17, 104, 355},
                       {QT_TRANSLATE_NOOP("CKestrovaneDlg", "RfcardInfo List"), 123, 17, 700, 355}};
// The labels of the field row are as high as their fields, so their texts
// line up with the fields' texts, and each reaches to its field ("MAC:" is
// two units wider than drawn first), so no text is cut at small sizes.
const Box kLabels[] = {{QT_TRANSLATE_NOOP("CKestrovaneDlg", "Device Name:"), 130, 30, 45, 14},
                       {QT_TRANSLATE_NOOP("CKestrovaneDlg", "IP:"), 263, 30, 11, 14},
                       {QT_TRANSLATE_NOOP("CKestrovaneDlg", "MAC:"), 361, 30, 19, 14},
                       {QT_TRANSLATE_NOOP("CKestrovaneDlg", "Firmware:"), 465, 30, 32, 14},
                       {QT_TRANSLATE_NOOP("CKestrovaneDlg", "Version:1.0.0.10"), 17, 377, 96, 15}};

// A read-only field's id, which is also its key in m_fields, with its rectangle.
struct FieldBox {
    int id;
    int x, y, w, h;
};
const FieldBox kFields[] = {{CKestrovaneDlg::IDC_DEVICE_NAME, 175, 30, 80, 14},
                            {CKestrovaneDlg::IDC_DEVICE_IP, 274, 30, 80, 14},
                            {CKestrovaneDlg::IDC_DEVICE_MAC, 380, 30, 80, 14},
                            {CKestrovaneDlg::IDC_DEVICE_FIRMWARE, 497, 30, 80, 14}};

// Chooses the picture pair, font and text shift that BuildControls passes to SetLook; only Page
// uses the row's own picture.
enum Look { Little, Common, BigMore, Page };
struct ButtonRow {
    int id;
    const char* text;
    int x, y, w, h;
    Look look;
    const char* picture; // the page buttons' own pair, without "Inactive.png"/"Active.png"
    // What a picture-only or shortened button does, for screen readers and its tool tip.
    const char* name;
};
// Each row becomes a CImgButton stored in m_buttons under its id. Rows with a name, the three
// small device buttons and the page buttons, get it as accessible name and tool tip.
const ButtonRow kButtons[] = {
    {CKestrovaneDlg::IDC_ADD_DEVICE, QT_TRANSLATE_NOOP("CKestrovaneDlg", "Add"), 19, 342, 24, 22,
     Little, nullptr, QT_TRANSLATE_NOOP("CKestrovaneDlg", "Add Device")},
    {CKestrovaneDlg::IDC_MODIFY_DEVICE, QT_TRANSLATE_NOOP("CKestrovaneDlg", "Mod"), 55, 342, 24, 22,
     Little, nullptr, QT_TRANSLATE_NOOP("CKestrovaneDlg", "Modify Device")},
    {CKestrovaneDlg::IDC_DELETE_DEVICE, QT_TRANSLATE_NOOP("CKestrovaneDlg", "Del"), 91, 342, 24, 22,
     Little, nullptr, QT_TRANSLATE_NOOP("CKestrovaneDlg", "Delete Device")},
    {CKestrovaneDlg::IDC_SETTING, QT_TRANSLATE_NOOP("CKestrovaneDlg", "Setting"), 758, 23, 48, 22,
     Common, nullptr, nullptr},
    {CKestrovaneDlg::IDC_ADD_CARD, QT_TRANSLATE_NOOP("CKestrovaneDlg", "Add"), 126, 342, 48, 22,
     Common, nullptr, nullptr},
    {CKestrovaneDlg::IDC_MODIFY_CARD, QT_TRANSLATE_NOOP("CKestrovaneDlg", "Modify"), 176, 342, 48,
     22, Common, nullptr, nullptr},
    {CKestrovaneDlg::IDC_DELETE_CARD, QT_TRANSLATE_NOOP("CKestrovaneDlg", "Delete"), 225, 342, 48,
     22, Common, nullptr, nullptr},
    {CKestrovaneDlg::IDC_COPY, QT_TRANSLATE_NOOP("CKestrovaneDlg", "Copy"), 281, 342, 48, 22,
     Common, nullptr, nullptr},
    {CKestrovaneDlg::IDC_IMPORT, QT_TRANSLATE_NOOP("CKestrovaneDlg", "Import"), 332, 342, 48, 22,
     Common, nullptr, nullptr},
    {CKestrovaneDlg::IDC_EXPORT, QT_TRANSLATE_NOOP("CKestrovaneDlg", "Export"), 383, 342, 48, 22,
     Common, nullptr, nullptr},
    {CKestrovaneDlg::IDC_UPDATE_FROM, QT_TRANSLATE_NOOP("CKestrovaneDlg", "Update From Device"),
     451, 342, 86, 22, BigMore, nullptr, nullptr},
    {CKestrovaneDlg::IDC_UPDATE_TO, QT_TRANSLATE_NOOP("CKestrovaneDlg", "Update To Device"), 541,
     342, 86, 22, BigMore, nullptr, nullptr},
    {CKestrovaneDlg::IDC_FIRST_PAGE, "", 638, 344, 16, 16, Page, "ButtonFirstPage",
     QT_TRANSLATE_NOOP("CKestrovaneDlg", "First Page")},
    {CKestrovaneDlg::IDC_PREV_PAGE, "", 657, 344, 16, 16, Page, "ButtonPrevPage",
     QT_TRANSLATE_NOOP("CKestrovaneDlg", "Previous Page")},
    {CKestrovaneDlg::IDC_NEXT_PAGE, "", 677, 344, 16, 16, Page, "ButtonNextPage",
     QT_TRANSLATE_NOOP("CKestrovaneDlg", "Next Page")},
    {CKestrovaneDlg::IDC_LAST_PAGE, "", 697, 344, 16, 16, Page, "ButtonLastPage",
     QT_TRANSLATE_NOOP("CKestrovaneDlg", "Last Page")},
    {CKestrovaneDlg::IDC_GO_PAGE, "", 789, 344, 18, 16, Page, "ButtonGoPage",
     QT_TRANSLATE_NOOP("CKestrovaneDlg", "Go to Page")},
};

// The first mark is for a nonzero state, the second for zero. MarkPendingDevices compares the
// status text with Mark(1) to read back that a device is on-line.
QString Mark(int state)
{
    return state != 0 ? QStringLiteral("\u221A") : QStringLiteral("\u00D7");
}

// A device served by an agent that is down: its last mark says nothing.
QString Mark(int state, const std::map<int, CAgents::Reach>& reach, int id)
{
    // A device missing from the reach map, or one whose agent is up, keeps the mark of its stored
    // state.
    const auto r = reach.find(id);
    return r != reach.end() && !r->second.agentUp ? QStringLiteral("?") : Mark(state);
}

// Which agent heard the device last and when, or since when it is silent.
QString ReachTip(const CAgents::Reach& r, int state)
{
    // The heard time is read as ISO text and shown in local time; a text that does not parse gives
    // an invalid date and an empty time.
    const QString heard = QDateTime::fromString(r.heard, Qt::ISODate)
                              .toLocalTime()
                              .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!r.agentUp)
        return QCoreApplication::translate("CKestrovaneDlg",
                                           "Unknown: agent %1 is down; it heard the device last "
                                           "at %2.")
            .arg(r.agent, heard);
    // The silent text names %2 before %1, but arg still puts the agent into %1 and the time into
    // %2.
    return state != 0
               ? QCoreApplication::translate("CKestrovaneDlg", "On-line, heard by agent %1 at %2.")
                     .arg(r.agent, heard)
               : QCoreApplication::translate("CKestrovaneDlg",
                                             "Silent since %2; agent %1 heard it last.")
                     .arg(r.agent, heard);
}

// The page-number box read as the platform's integer conversion does: blanks
// skipped, an optional sign, digits up to the first other character; nothing
// readable gives 0, and a number too large for an int saturates.
int ReadPageNumber(const QString& text)
{
    // For example, "  -12x" skips two blanks, takes the minus sign, reads 12, stops at the x and
    // returns -12.
    int i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    qint64 value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i)
        value = qMin<qint64>(value * 10 + (text[i].unicode() - '0'), qint64(INT_MAX) + 1);
    if (negative)
        return value > INT_MAX ? INT_MIN : int(-value);
    return value > INT_MAX ? INT_MAX : int(value);
}
} // namespace

// Returns the link service's start, announce and status functions as the hooks; a dialog given
// empty hooks skips each step that needs one.
CKestrovaneDlg::CoreHooks CKestrovaneDlg::ControlCore()
{
    return {&CLinkService::Start, &CLinkService::Announce, &CLinkService::Status};
}

CKestrovaneDlg::CKestrovaneDlg(CoreHooks hooks, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_hooks(std::move(hooks))
{
    setWindowTitle(QStringLiteral("Kestrovane"));
    // Names the program for the history before any change can be recorded.
    CHistorySource::SetProgram(QStringLiteral("kestrovane"));
    setWindowIcon(QIcon(CDialogLook::Picture(QStringLiteral("Kestrovane.png"))));
    BuildControls();
    // The device and card operations connect themselves to their buttons, the
    // site operations to the device list's context menu.
    new CSiteOperations(this, new CDeviceOperations(this));

    // Init returns a failure text, where empty means started. With a failure, none of the steps
    // below run: no list is loaded, no timer starts and no event filter is installed.
    if (m_hooks.init)
        m_startFailure = m_hooks.init();
    if (!m_startFailure.isEmpty())
        return;
    // The first row is selected and followed before selectionChanged is connected, so this first
    // follow runs only once.
    LoadDeviceList();
    m_devices->SelectRow(0);
    FollowSelection();
    connect(m_devices->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CKestrovaneDlg::OnDeviceSelectionChanged);
    if (m_hooks.status)
        m_statusLine->setText(m_hooks.status());
    if (m_hooks.announce)
        m_hooks.announce();
    m_statusTimer->start(kStatusPeriodMs);
    // Changes made before polling starts are taken and dropped, so the first poll does not reload
    // for them.
    CDeviceService::TakeChanges();
    m_changeTimer = new QTimer(this);
    connect(m_changeTimer, &QTimer::timeout, this, &CKestrovaneDlg::FollowStoreChanges);
    m_changeTimer->start(kChangePollMs);
    new CCardSiteOperations(this);
    // Visitor cards past their end go now and every hour while the window runs.
    auto* expiry = new QTimer(this);
    connect(expiry, &QTimer::timeout, this, &CKestrovaneDlg::ExpireCards);
    expiry->start(kExpirePeriodMs);
    // Besides the hourly timer, expiry runs once as soon as the event loop reaches it after
    // construction.
    QTimer::singleShot(0, this, &CKestrovaneDlg::ExpireCards);

    // As an application filter it sees events for every widget, which eventFilter needs to catch
    // keys before the focused control does.
    qApp->installEventFilter(this);
}

CKestrovaneDlg::~CKestrovaneDlg()
{
    qApp->removeEventFilter(this);
}

void CKestrovaneDlg::BuildControls()
{
    const qreal scale = DialogUnits::kMainScale;
    setFont(CDialogLook::ScaledFont(CDialogLook::DialogFont(12), scale));
    // The design size of the whole window is 824 by 397 dialog units.
    m_layout.SetSize(RectMain(0, 0, 824, 397).size(), false);

    QStringList groupTitles;
    for (const Box& g : kGroups) {
        groupTitles << tr(g.text);
        // Group boxes are created first, so the labels, fields and lists created later stack above
        // them.
        m_layout.Place(new QGroupBox(groupTitles.last(), this), RectMain(g.x, g.y, g.w, g.h));
    }
    for (const Box& l : kLabels) {
        auto* label = new QLabel(tr(l.text), this);
        m_layout.Place(label, RectMain(l.x, l.y, l.w, l.h));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    for (const FieldBox& f : kFields) {
        auto* edit = new QLineEdit(this);
        m_layout.Place(edit, RectMain(f.x, f.y, f.w, f.h));
        edit->setReadOnly(true);
        // Click focus keeps the read-only fields out of the Tab order.
        edit->setFocusPolicy(Qt::ClickFocus);
        m_fields.insert(f.id, edit);
    }

    m_devices = new CMyListCtrl(this);
    m_devices->setObjectName(QStringLiteral("DeviceList"));
    m_layout.Place(m_devices, RectMain(19, 29, 97, 308));
    // The ID column has zero width but is still the key read back through Text(row, 0).
    m_devices->SetColumns(
        {{tr("ID"), 0}, {tr("Device Name"), MainPixels(100)}, {tr("Status"), MainPixels(50)}});
    m_devices->SetRowHeight(MainPixels(25));

    m_cards = new CMyListCtrl(this);
    m_cards->setObjectName(QStringLiteral("CardList"));
    m_layout.Place(m_cards, RectMain(128, 48, 678, 289));
    // Column 0 holds the check boxes; a click on its empty heading toggles them all in
    // OnCardHeadingClicked.
    m_cards->SetCheckBoxes(true);
    // Each list is known by the heading of its group.
    m_devices->setAccessibleName(groupTitles[0]);
    m_cards->setAccessibleName(groupTitles[1]);
    QVector<CReportModel::Column> columns = {{QString(), 30},   {tr("ID"), 0},
                                             {tr("NO."), 50},   {tr("Name"), 90},
                                             {tr("Code"), 160}, {tr("Door Number"), 110}};
    for (const char* day :
         {QT_TR_NOOP("Mon"), QT_TR_NOOP("Tue"), QT_TR_NOOP("Wed"), QT_TR_NOOP("Thur"),
          QT_TR_NOOP("Fri"), QT_TR_NOOP("Sat"), QT_TR_NOOP("Sun")})
        columns.append({tr(day), 50});
    columns += {{tr("Time Start"), 90},
                {tr("Time End"), 90},
                {tr("Web Relay"), 0},
                {tr("Tags"), 0},
                {tr("Frequency"), 0}};
    // Widths are written in design units and converted together, after the day columns are
    // appended.
    for (CReportModel::Column& column : columns)
        column.width = MainPixels(column.width);
    m_cards->SetColumns(columns);
    m_cards->SetRowHeight(MainPixels(25));

    const QFont font18 = CDialogLook::ScaledFont(CDialogLook::Font18(), scale);
    const QFont font24 = CDialogLook::ScaledFont(CDialogLook::Font24(), scale);
    for (const ButtonRow& b : kButtons) {
        auto* button = new CImgButton(tr(b.text), this);
        m_layout.Place(button, RectMain(b.x, b.y, b.w, b.h));
        switch (b.look) {
        case Little:
            button->SetLook(QStringLiteral("ButtonLittleCommonInactive.png"),
                            QStringLiteral("ButtonLittleCommonActive.png"), font18, 0);
            break;
        case Common:
            // Common buttons move the left edge of their text area 10 units to the left.
            button->SetLook(QStringLiteral("ButtonCommonInactive.png"),
                            QStringLiteral("ButtonCommonActive.png"), font18, MainPixels(-10));
            break;
        case BigMore:
            button->SetLook(QStringLiteral("ButtonBigMoreCommonInactive.png"),
                            QStringLiteral("ButtonBigMoreCommonActive.png"), font18, 0);
            break;
        case Page:
            button->SetLook(QString::fromLatin1(b.picture) + QStringLiteral("Inactive.png"),
                            QString::fromLatin1(b.picture) + QStringLiteral("Active.png"), font24,
                            0);
            break;
        }
        // Every button's pictures are scaled by the same factor as the layout.
        button->SetPictureScale(scale);
        if (b.name)
            button->SetPictureName(tr(b.name));
        m_buttons.insert(b.id, button);
    }

    // It shows 1/1 until LoadCardPage writes the real numbers.
    m_pageIndicator = new QLabel(tr("Page:%1/%2").arg(1).arg(1), this);
    m_layout.Place(m_pageIndicator, RectMain(714, 344, 49, 16));
    m_pageIndicator->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pageNumber = new QLineEdit(this);
    m_layout.Place(m_pageNumber, RectMain(764, 344, 21, 16));
    m_pageNumber->setAccessibleName(tr("Page to go to"));
    m_statusLine = new QLabel(this);
    m_statusLine->setObjectName(QStringLiteral("StatusLine"));
    // The status line shows what the link reports, beside the version; it
    // takes the room it has.
    m_layout.Place(m_statusLine, RectMain(117, 372, 689, 16), CControlLayout::kData);
    m_statusLine->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    CDialogLook::Apply(this, nullptr);
    // The style's own group-box frame is too faint on the background colour.
    const QString groupLook =
        QStringLiteral("QGroupBox { border: 1px solid rgba(255, 255, 255, 150); border-radius: 3px;"
                       " margin-top: 7px; }"
                       "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px;"
                       " color: white; }");
    // Applies to both group boxes, replacing whatever look they had before.
    for (QGroupBox* group : findChildren<QGroupBox*>())
        group->setStyleSheet(groupLook);

    connect(m_devices, &QAbstractItemView::clicked, this, &CKestrovaneDlg::OnDeviceClicked);
    connect(m_cards, &CMyListCtrl::HeadingClicked, this, &CKestrovaneDlg::OnCardHeadingClicked);
    connect(Button(IDC_FIRST_PAGE), &QPushButton::clicked, this, &CKestrovaneDlg::OnFirstPage);
    connect(Button(IDC_PREV_PAGE), &QPushButton::clicked, this, &CKestrovaneDlg::OnPrevPage);
    connect(Button(IDC_NEXT_PAGE), &QPushButton::clicked, this, &CKestrovaneDlg::OnNextPage);
    connect(Button(IDC_LAST_PAGE), &QPushButton::clicked, this, &CKestrovaneDlg::OnLastPage);
    connect(Button(IDC_GO_PAGE), &QPushButton::clicked, this, &CKestrovaneDlg::OnGoPage);
    connect(Button(IDC_DELETE_CARD), &QPushButton::clicked, this, &CKestrovaneDlg::OnDeleteCard);
    connect(Button(IDC_SETTING), &QPushButton::clicked, this, &CKestrovaneDlg::OnSetting);

    // Created here, but started by the constructor only after a successful start.
    m_statusTimer = new QTimer(this);
    connect(m_statusTimer, &QTimer::timeout, this, &CKestrovaneDlg::RefreshStatus);
}

void CKestrovaneDlg::showEvent(QShowEvent* event)
{
    // The layout is fitted again on every show.
    m_layout.Fit();
    QDialog::showEvent(event);
}

QLineEdit* CKestrovaneDlg::Field(int id) const
{
    // An id that is not in kFields gives a null pointer.
    return m_fields.value(id);
}

void CKestrovaneDlg::LoadDeviceList()
{
    QVector<QStringList> rows;
    // The agents' reach is read once for the whole list.
    const std::map<int, CAgents::Reach> reach = CAgents::DeviceReach();
    for (const DeviceRecord& d : CDeviceService::List())
        rows.append({QString::number(d.ID), d.LocalName, Mark(d.State, reach, d.ID)});
    m_devices->Model()->SetRows(std::move(rows));
    MarkPendingDevices();
}

void CKestrovaneDlg::MarkPendingDevices()
{
    const QSet<int> pending = CSiteCards::PendingIds();
    // Where agents serve the devices, each row's tip says which one and when.
    const std::map<int, CAgents::Reach> reach = CAgents::DeviceReach();
    CReportModel* model = m_devices->Model();
    for (int row = 0; row < model->RowCount(); ++row) {
        // The device ID is read back from the hidden column 0.
        const int id = model->Text(row, 0).toInt();
        const auto r = reach.find(id);
        if (r == reach.end()) {
            model->SetRowMark(row, pending.contains(id) ? kPendingColor : QColor(), PendingTip());
            continue;
        }
        // A status text equal to Mark(1) counts as on-line; "?" and the off mark count as silent.
        const QString tip = ReachTip(r->second, model->Text(row, 2) == Mark(1));
        if (pending.contains(id))
            model->SetRowMark(row, kPendingColor, PendingTip() + QLatin1Char('\n') + tip);
        else
            // The list's own text colour: the window's is white, as its cells are.
            model->SetRowMark(row, m_devices->palette().color(QPalette::Active, QPalette::Text),
                              tip);
    }
}

void CKestrovaneDlg::ExpireCards()
{
    // Not under whichever dialog happens to be open while the timer fires.
    const CHistorySource::Scope named(QStringLiteral("Expire"));
    // The removal is recorded in the history under the name given by the scope above.
    const Result<SiteChange> expired = CSiteCards::Expire(QDateTime::currentDateTime());
    const SiteChange& change = expired.value;
    // It returns quietly only when nothing was removed and nothing failed; a failure shows its
    // message even when no cards were removed.
    if (change.cards == 0 && expired.Ok())
        return;
    LoadCardPage();
    MarkPendingDevices();
    ShowMessageBox(expired.Ok() ? tr("%1 visitor cards past their end were removed "
                                     "from %2 devices.")
                                      .arg(change.cards)
                                      .arg(change.changed.size())
                                : expired.message,
                   kMsgCaption, kMsgStyleOk);
}

int CKestrovaneDlg::SelectedDeviceRow() const
{
    return m_devices->SelectedRow();
}

QString CKestrovaneDlg::SelectedDeviceIdText() const
{
    const int row = SelectedDeviceRow();
    // With no selection, the row is -1 and the text is empty.
    return row < 0 ? QString() : m_devices->Model()->Text(row, 0);
}

QString CKestrovaneDlg::SelectedOwnerKey() const
{
    // Device 7 gives the owner key "7;"; with no selection the key is ";".
    return SelectedDeviceIdText() + QLatin1Char(';');
}

void CKestrovaneDlg::ShowDeviceFields()
{
    // The fields are cleared first, so when no device is selected they show empty texts.
    m_name.clear();
    m_ip.clear();
    m_mac.clear();
    m_firmware.clear();
    if (SelectedDeviceRow() >= 0) {
        const DeviceRecord device = CDeviceService::Get(SelectedDeviceIdText().toInt());
        m_name = device.LocalName;
        m_ip = device.IP;
        m_mac = device.MAC;
        m_firmware = device.Firmware;
    }
    ShowFieldTexts();
}

void CKestrovaneDlg::ShowFieldTexts()
{
    // These are the cached members, so LoadCardPage can refresh the fields without reading the
    // device again.
    m_fields[IDC_DEVICE_NAME]->setText(m_name);
    m_fields[IDC_DEVICE_IP]->setText(m_ip);
    m_fields[IDC_DEVICE_MAC]->setText(m_mac);
    m_fields[IDC_DEVICE_FIRMWARE]->setText(m_firmware);
}

void CKestrovaneDlg::LoadCardPage()
{
    // Every page load resets the toggle, so the next heading click checks all rows.
    m_checkAll = 0;
    const QString owner = SelectedOwnerKey();
    // Only the shown page is read; numbering follows the whole list's ID order.
    const int n = CCardService::Count(owner);
    // With P as kPageSize, n = P gives 1 page and n = P + 1 gives 2; no cards still counts as one
    // empty page.
    m_pageCount = n >= 1 ? (n - 1) / kPageSize + 1 : 1;
    // An out-of-range page falls back to 1; this includes the 0 that OnGoPage can set.
    if (m_currentPage < 1 || m_currentPage > m_pageCount)
        m_currentPage = 1;

    const int first = (m_currentPage - 1) * kPageSize;
    const std::vector<CardRecord> page =
        n > 0 ? CCardService::Page(owner, first, kPageSize) : std::vector<CardRecord>();
    QVector<QStringList> rows;
    int k = first;
    for (const CardRecord& c : page) {
        // k is incremented before use, so the first row of page 2 is numbered P + 1.
        rows.append({QString(), QString::number(c.ID), QString::number(++k), c.Name, c.Code,
                     c.DoorNumber, QString::number(c.Mon), QString::number(c.Tue),
                     QString::number(c.Wed), QString::number(c.Thur), QString::number(c.Fri),
                     QString::number(c.Sat), QString::number(c.Sun), c.TimeStart, c.TimeEnd,
                     QString::number(c.WebRelay), QString::number(c.Tags),
                     QString::number(c.Frequency)});
    }
    m_cards->ShowRows(std::move(rows));
    // The cards a person gives, marked with the person's name.
    const QHash<QString, QString> given = CPeople::GivenCards(SelectedDeviceIdText().toInt());
    for (int row = 0; row < int(page.size()) && !given.isEmpty(); ++row) {
        // Cards are matched on their code in upper case; the loop is skipped when the device has
        // no given cards.
        const auto person = given.find(page[size_t(row)].Code.toUpper());
        if (person != given.end())
            m_cards->Model()->SetRowMark(row, kPersonColor, tr("Given by %1").arg(*person));
    }

    m_pageIndicator->setText(tr("Page:%1/%2").arg(m_currentPage).arg(m_pageCount));
    ShowFieldTexts();
    // The go box is emptied after each load.
    m_pageNumber->clear();
    MarkPendingDevices();
}

void CKestrovaneDlg::FollowSelection()
{
    ShowDeviceFields();
    // A newly followed device always starts on page 1.
    m_currentPage = 1;
    LoadCardPage();
}

void CKestrovaneDlg::OnDeviceSelectionChanged()
{
    FollowSelection();
    // Tells the click that follows this press that its selection change was already followed.
    m_followedSincePress = true;
}

void CKestrovaneDlg::OnDeviceClicked()
{
    // A click reloads page 1 even when it does not change the selection; one
    // that did change it has already been followed.
    if (!m_followedSincePress)
        FollowSelection();
    // Cleared here as well as on each press, so the flag covers one press and its click only.
    m_followedSincePress = false;
}

void CKestrovaneDlg::RefreshStatus()
{
    QHash<QString, QString> states;
    const std::map<int, CAgents::Reach> reach = CAgents::DeviceReach();
    for (const DeviceRecord& d : CDeviceService::List())
        states.insert(QString::number(d.ID), Mark(d.State, reach, d.ID));
    // Marks change in place, found by ID, so rows and selection stay as they are.
    CReportModel* model = m_devices->Model();
    for (int row = 0; row < model->RowCount(); ++row) {
        // Rows whose ID is not in the store keep their old mark.
        const auto it = states.constFind(model->Text(row, 0));
        if (it != states.constEnd())
            model->SetText(row, 2, *it);
    }
    MarkPendingDevices();
    // The announce hook runs at every status period as well as once at startup.
    if (m_hooks.announce)
        m_hooks.announce();
}

void CKestrovaneDlg::FollowStoreChanges()
{
    // A bit mask of what changed; zero means nothing to do.
    const int changed = CDeviceService::TakeChanges();
    if (changed == 0)
        return;
    if (changed & CDeviceService::kDevicesChanged) {
        const QString shown = SelectedDeviceIdText();
        int row = -1;
        {
            // The blocker keeps the reload and reselection from reaching OnDeviceSelectionChanged,
            // which would reset the page to 1. The device that stays shown keeps its page this
            // way.
            const QSignalBlocker quiet(m_devices->selectionModel());
            LoadDeviceList();
            for (int r = 0; r < m_devices->Model()->RowCount() && row < 0; ++r)
                if (m_devices->Model()->Text(r, 0) == shown)
                    row = r;
            if (row >= 0)
                m_devices->SelectRow(row);
        }
        if (row < 0) {
            // The shown device is gone: as after a removal here, the first one shows.
            m_devices->SelectRow(0);
            // Called directly as well, so the fields and page 1 follow even if selecting row 0
            // changes nothing.
            FollowSelection();
            return;
        }
        // The fields are read again, since the device's own data may be what changed.
        ShowDeviceFields();
    }
    // Any change, of devices or otherwise, reloads the shown page, which is kept if it still
    // exists.
    LoadCardPage();
}

void CKestrovaneDlg::OnCardHeadingClicked(int column)
{
    if (column != 0)
        return;
    // A toggle of 0 checks every row and becomes 1; the next click unchecks them and sets it back
    // to 0.
    m_cards->Model()->SetAllChecked(m_checkAll == 0);
    m_checkAll = m_checkAll == 0 ? 1 : 0;
}

// The page buttons compare as unsigned numbers, as the go box does.
void CKestrovaneDlg::OnFirstPage()
{
    if (m_currentPage != 1) {
        m_currentPage = 1;
        LoadCardPage();
    }
}

void CKestrovaneDlg::OnPrevPage()
{
    // For example, on page 3 of 5 this goes to page 2; read unsigned, a page below 1 would count
    // as large and be clamped to the last page.
    if (unsigned(m_currentPage) > 1u) {
        m_currentPage = int(qMin(unsigned(m_currentPage - 1), unsigned(m_pageCount)));
        LoadCardPage();
    }
}

void CKestrovaneDlg::OnNextPage()
{
    if (unsigned(m_currentPage) < unsigned(m_pageCount)) {
        // On page 4 of 5 this goes to page 5; on the last page nothing is reloaded.
        m_currentPage = int(qMin(unsigned(m_currentPage + 1), unsigned(m_pageCount)));
        LoadCardPage();
    }
}

void CKestrovaneDlg::OnLastPage()
{
    if (m_currentPage != m_pageCount) {
        m_currentPage = m_pageCount;
        LoadCardPage();
    }
}

void CKestrovaneDlg::OnGoPage()
{
    // For example, "-3" read unsigned is larger than any page count, so it goes to the last page.
    // "0" and unreadable text pass the test and are turned into page 1 by LoadCardPage.
    const int wanted = ReadPageNumber(m_pageNumber->text());
    m_currentPage = unsigned(wanted) <= unsigned(m_pageCount) ? wanted : m_pageCount;
    LoadCardPage();
    m_pageNumber->clear();
}

bool CKestrovaneDlg::RequireDevice() const
{
    // With no device selected, the user is told and the caller stops.
    if (SelectedDeviceRow() >= 0)
        return true;
    ShowMessageBox(tr("Please select a device first."), kMsgCaption, kMsgStyleOk);
    return false;
}

void CKestrovaneDlg::OnDeleteCard()
{
    if (!RequireDevice())
        return;
    // Rows are chosen by their check boxes, not by the selection.
    const QVector<int> checked = m_cards->Model()->CheckedRows();
    if (checked.isEmpty()) {
        ShowMessageBox(tr("Please Select a rfcard first."), kMsgCaption, kMsgStyleOk);
        return;
    }
    // Anything but 1 from the Yes/No box leaves the cards as they are.
    if (ShowMessageBox(tr("Are you sure you want to delete this rfcard?"), kConfirmCaption,
                       kMsgStyleYesNo) != 1)
        return;
    std::vector<int> ids;
    for (int row : checked)
        ids.push_back(m_cards->Model()->Text(row, 1).toInt());
    // The checked cards go together, as one change of the history.
    const CHistorySource::Scope named(QStringLiteral("Delete"));
    const Result<CCardService::Removal> removed = CCardService::Remove(ids);
    // Each card that failed is logged on its own; the page is reloaded either way, so the removed
    // cards leave the list.
    for (int id : removed.value.failed)
        LogError(QStringLiteral("%s: deleting rfcard %d failed"), QStringLiteral("OnDeleteCard"),
                 id);
    LoadCardPage();
    if (removed.Ok())
        LogInfo(QStringLiteral("Deleting rfcard succeeded."));
}

void CKestrovaneDlg::OnSetting()
{
    CHttpAuthSettingDlg dialog(this);
    dialog.exec();
}

bool CKestrovaneDlg::eventFilter(QObject* watched, QEvent* event)
{
    // A press on the device list clears the flag, so the click that follows reloads page 1 unless
    // a selection change comes in between.
    if (event->type() == QEvent::MouseButtonPress && watched == m_devices->viewport())
        m_followedSincePress = false;
    // Enter and Escape never reach this window or its controls, so neither closes it.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        // Both the key press and its shortcut override are swallowed, so no control in this window
        // sees these keys; in the go box, Enter does not go to the page. Other windows, such as
        // the setting dialog, still get them.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) &&
            watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}
