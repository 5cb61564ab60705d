/*
 * Shows the recorded changes of one device, or of one card code, a page at a time. Find copies the
 * code and user fields into the filter and starts again at the newest page. Newest, Newer and
 * Older move between pages using m_starts, which holds a cursor for where each page shown so far
 * starts, plus one for where the page on screen ends. Every move ends in ShowPage: it reads one
 * page from the last cursor, fills the list, pushes the end cursor, and sets the page label and
 * the buttons.
 */
#include "ui/HistoryDlg.h"

#include "ui/DialogLook.h"
#include "ui/DialogUnits.h"
#include "ui/ImgButton.h"
#include "ui/MyListCtrl.h"
#include "ui/TransparentStatic.h"
#include "usecase/HistoryText.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <map>

using DialogUnits::Rect;

namespace {

// A device id of 0 or more puts the device's name in the heading; any negative id puts the card
// code there instead.
QString HeadingText(int deviceId, const QString& deviceName, const QString& code)
{
    if (deviceId >= 0)
        return QCoreApplication::translate("CHistoryDlg", "History of %1").arg(deviceName);
    return QCoreApplication::translate("CHistoryDlg", "History of card %1").arg(code);
}

} // namespace

CHistoryDlg::CHistoryDlg(int deviceId, const QString& deviceName, const QString& code,
                         QWidget* parent)
    : CFramelessDlg(HeadingText(deviceId, deviceName, code), kWithCloseButton, parent),
      m_deviceId(deviceId), m_code(new QLineEdit(code, this)), m_user(new QLineEdit(this)),
      m_list(new CMyListCtrl(this)), m_page(new QLabel(this)),
      m_find(new CImgButton(tr("Find"), this)), m_newest(new CImgButton(tr("Newest"), this)),
      m_newer(new CImgButton(tr("Newer"), this)), m_older(new CImgButton(tr("Older"), this)),
      m_closeDialog(new CImgButton(tr("Close"), this))
{
    SetDesignSize(Rect(0, 0, 620, 330).size());
    Place(Heading(), Rect(0, 0, 620, 20));
    Place(CloseButton(), Rect(598, 0, 22, 20));
    PrepareFrame();

    auto* codeLabel = new QLabel(tr("Code:"), this);
    Place(codeLabel, Rect(12, 28, 34, 14));
    Place(m_code, Rect(48, 26, 150, 18));
    // Codes longer than 31 characters cannot be typed into the field.
    m_code->setMaxLength(31);
    auto* userLabel = new QLabel(tr("User:"), this);
    Place(userLabel, Rect(212, 28, 30, 14));
    Place(m_user, Rect(244, 26, 150, 18));
    Place(m_find, Rect(408, 24, 64, 22));

    Place(m_list, Rect(12, 52, 596, 218));
    m_list->setAccessibleName(tr("Changes"));
    m_list->SetColumns({{tr("Time"), 110},
                        {tr("User"), 60},
                        {tr("Host"), 60},
                        {tr("Program"), 120},
                        {tr("Operation"), 90},
                        {tr("Device"), 80},
                        {tr("Code"), 70},
                        {tr("Change"), 380}});
    m_list->SetRowHeight(25);

    Place(m_page, Rect(12, 276, 300, 14));
    Place(m_newest, Rect(316, 296, 64, 24));
    Place(m_newer, Rect(384, 296, 64, 24));
    Place(m_older, Rect(452, 296, 64, 24));
    Place(m_closeDialog, Rect(540, 296, 64, 24));
    for (CImgButton* b : {m_find, m_newest, m_newer, m_older, m_closeDialog})
        b->SetLook(QStringLiteral("ButtonCommonInactive.png"),
                   QStringLiteral("ButtonCommonActive.png"), CDialogLook::Font18(), -20);
    CDialogLook::Apply(this, &CDialogLook::Font18());
    m_code->setFont(CDialogLook::Font18());
    m_user->setFont(CDialogLook::Font18());

    // Enter in the search fields finds.
    m_find->setDefault(true);
    connect(m_find, &QPushButton::clicked, this, &CHistoryDlg::OnFind);
    connect(m_newest, &QPushButton::clicked, this, &CHistoryDlg::OnNewest);
    connect(m_newer, &QPushButton::clicked, this, &CHistoryDlg::OnNewer);
    connect(m_older, &QPushButton::clicked, this, &CHistoryDlg::OnOlder);
    connect(m_closeDialog, &QPushButton::clicked, this, &CHistoryDlg::reject);
    // The first page is read as soon as the dialog is built, filtered by the code passed in.
    OnFind();
}

void CHistoryDlg::OnFind()
{
    // Resetting the filter first drops anything an earlier Find set, apart from the device, code
    // and user set again here.
    m_filter = HistoryFilter();
    m_filter.device = m_deviceId;
    m_filter.code = m_code->text().trimmed();
    m_filter.user = m_user->text().trimmed();
    OnNewest();
}

void CHistoryDlg::OnNewest()
{
    // A single default cursor makes the read start at the newest change and restarts the page
    // count at 1.
    m_starts.assign(1, HistoryCursor());
    ShowPage();
}

void CHistoryDlg::OnOlder()
{
    // When no older page follows, the cursor pushed after the page on screen equals its start, so
    // reading again would only show the same lines as a new page number.
    if (m_more)
        ShowPage();
}

void CHistoryDlg::OnNewer()
{
    // With fewer than three cursors the first page is on screen, since it holds only its start and
    // its end, so going newer just means starting over.
    if (m_starts.size() < 3) {
        OnNewest();
        return;
    }
    // Back past the page on screen and the one before it, then read that one again.
    m_starts.resize(m_starts.size() - 2);
    // Example: on page 3 the cursors are the starts of pages 1 to 3 and the end of page 3; cutting
    // two leaves the starts of pages 1 and 2, so page 2 is read and its end is pushed.
    ShowPage();
}

void CHistoryDlg::ShowPage()
{
    // m_starts.back() is where the page to show starts; where it ends is pushed.
    HistoryCursor at = m_starts.back();
    // One line more than shown tells whether an older page follows.
    const Result<std::vector<HistoryLine>> read = CHistory::Read(m_filter, at, kPageRows + 1);
    std::vector<HistoryLine> lines = read.value;
    // Up to kPageRows + 1 = 101 lines are read. If 101 come back, the extra line is dropped and
    // the last shown line becomes the cursor for the next older page. With 100 or fewer, the
    // cursor stays at this page's start.
    m_more = int(lines.size()) > kPageRows;
    if (m_more) {
        lines.pop_back();
        at.entry = lines.back().entry;
        at.seq = lines.back().seq;
    }
    const std::map<int, QString> names = CHistory::DeviceNames();
    QVector<QStringList> rows;
    for (const HistoryLine& l : lines) {
        const auto name = names.find(l.deviceId);
        // A negative device id gives an empty cell, and an id with no stored name shows as "ID"
        // followed by the number.
        const QString device = l.deviceId < 0        ? QString()
                               : name != names.end() ? name->second
                                                     : tr("ID %1").arg(l.deviceId);
        rows.append({CHistoryText::LocalTime(l.at), l.user, l.host,
                     (l.program + QLatin1Char(' ') + l.version).trimmed(), l.operation, device,
                     l.code, CHistoryText::Change(l)});
    }
    m_list->Model()->SetRows(std::move(rows));
    // The page number is the count of cursors before this page's end is pushed: 1 after Newest, 2
    // after one Older.
    const int page = int(m_starts.size());
    m_starts.push_back(at);
    // A failed read shows its message in place of the page text.
    m_page->setText(!read.Ok()      ? read.message
                    : lines.empty() ? tr("No change recorded.")
                                    : tr("Page %1, newest first.").arg(page));
    m_newer->setEnabled(page > 1);
    m_older->setEnabled(m_more);
}
