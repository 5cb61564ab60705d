/*
 * Finds cards by code or name across all stored devices and lists each card-on-device match; a
 * chosen card's code can be revoked from every device, with the changed devices' lists pushed on a
 * worker thread, or the card granted to devices picked in CChooseDevicesDlg. OnFind fills m_found
 * and the list rows in the same order, so a row index is an index into m_found. During a push
 * SetRunning(true) disables the controls and passes a waiting message to HoldOpen; progress and
 * the final summary reach the list through m_mailbox posts, and Pushed joins the worker and
 * enables the controls again.
 */
#include "ui/FindCardDlg.h"

#include "base/MessageBox.h"
#include "ui/DialogLook.h"
#include "ui/DialogUnits.h"
#include "ui/ImgButton.h"
#include "ui/MyListCtrl.h"
#include "ui/RfcardAddDlg.h"
#include "ui/TransparentStatic.h"
#include "ui/UpdateDevicesDlg.h"
#include "usecase/CoreTexts.h"
#include "usecase/DeviceService.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSet>

using DialogUnits::Rect;

namespace {

// The common small-button pictures in the 18-pixel font.
void LookOf(CImgButton* button)
{
    button->SetLook(QStringLiteral("ButtonCommonInactive.png"),
                    QStringLiteral("ButtonCommonActive.png"), CDialogLook::Font18(), -20);
}

QString Until(const QString& ends)
{
    // Replaces every 'T' with a space, so a date and time joined by T read as two words.
    return QString(ends).replace(QLatin1Char('T'), QLatin1Char(' '));
}

} // namespace

CFindCardDlg::CFindCardDlg(const QString& text, QWidget* parent)
    : CFramelessDlg(tr("Find On All Devices"), kWithCloseButton, parent),
      m_search(new QLineEdit(this)), m_list(new CMyListCtrl(this)), m_summary(new QLabel(this)),
      m_find(new CImgButton(tr("Find"), this)),
      m_remove(new CImgButton(tr("Remove From All Devices..."), this)),
      m_add(new CImgButton(tr("Add To Devices..."), this)),
      m_closeDialog(new CImgButton(tr("Close"), this))
{
    SetDesignSize(Rect(0, 0, 520, 330).size());
    Place(Heading(), Rect(0, 0, 520, 20));
    Place(CloseButton(), Rect(498, 0, 22, 20));
    PrepareFrame();
    m_list->setAccessibleName(tr("Cards found"));

    auto* label = new QLabel(tr("Code or name:"), this);
    Place(label, Rect(12, 28, 90, 14));
    Place(m_search, Rect(104, 26, 294, 18));
    m_search->setText(text);
    Place(m_find, Rect(408, 24, 64, 22));

    Place(m_list, Rect(12, 52, 496, 218));
    // The ID column has width 0; the last column carries each row's push result.
    m_list->SetColumns({{tr("ID"), 0},
                        {tr("Device Name"), 120},
                        {tr("IP"), 84},
                        {tr("Code"), 80},
                        {tr("Name"), 110},
                        {tr("Doors"), 40},
                        {tr("Until"), 110},
                        {tr("Result"), 180}});
    // Rows 25 pixels high.
    m_list->SetRowHeight(25);

    Place(m_summary, Rect(12, 276, 496, 14));
    Place(m_remove, Rect(76, 296, 104, 24));
    Place(m_add, Rect(192, 296, 104, 24));
    Place(m_closeDialog, Rect(380, 296, 64, 24));
    for (CImgButton* b : {m_find, m_closeDialog})
        LookOf(b);
    // The long texts on the wide pictures, in the font of the other buttons:
    // the buttons grow to hold them.
    for (CImgButton* b : {m_remove, m_add})
        b->SetLook(QStringLiteral("ButtonBigMoreCommonInactive.png"),
                   QStringLiteral("ButtonBigMoreCommonActive.png"), CDialogLook::Font18(), 0);
    // Runs once everything is placed, so the "Code or name:" label pairs with the search box on
    // its row.
    CDialogLook::Apply(this, &CDialogLook::Font18());
    // Set after Apply, which gives fonts only to labels, check boxes and group boxes.
    m_search->setFont(CDialogLook::Font18());

    connect(m_find, &QPushButton::clicked, this, &CFindCardDlg::OnFind);
    connect(m_search, &QLineEdit::returnPressed, this, &CFindCardDlg::OnFind);
    connect(m_remove, &QPushButton::clicked, this, &CFindCardDlg::OnRemove);
    connect(m_add, &QPushButton::clicked, this, &CFindCardDlg::OnAdd);
    connect(m_closeDialog, &QPushButton::clicked, this, &CFindCardDlg::reject);
    // Called before any search, so Remove and Add start disabled while m_found is empty.
    SetRunning(false);
    // Text given by the caller is searched at once unless it is blank.
    if (!text.trimmed().isEmpty())
        OnFind();
}

CFindCardDlg::~CFindCardDlg()
{
    // A push still running is waited for, since its thread uses this dialog's members.
    if (m_worker.joinable())
        m_worker.join();
}

void CFindCardDlg::OnFind()
{
    // No new search during a push, whose rows index the current m_found.
    if (m_running)
        return;
    m_found = CSiteCards::Find(m_search->text());
    QVector<QStringList> rows;
    QSet<int> devices;
    for (const CardOnDevice& f : m_found) {
        rows.append({QString::number(f.device.ID), f.device.LocalName, f.device.IP, f.card.Code,
                     f.card.Name, f.card.DoorNumber, Until(f.ends), QString()});
        devices.insert(f.device.ID);
    }
    m_list->Model()->SetRows(std::move(rows));
    // Selecting the first row gives ChosenCard a default.
    if (!m_found.empty())
        m_list->SelectRow(0);
    m_summary->setText(m_search->text().trimmed().isEmpty()
                           ? tr("Type a card code or a part of a name.")
                           : tr("%1 cards on %2 devices.").arg(m_found.size()).arg(devices.size()));
    // Re-evaluates Remove and Add for the new m_found.
    SetRunning(false);
}

const CardOnDevice* CFindCardDlg::ChosenCard() const
{
    if (m_found.empty())
        return nullptr;
    const int row = m_list->SelectedRow();
    // No selection, or one out of range, falls back to row 0.
    return &m_found[row >= 0 && size_t(row) < m_found.size() ? size_t(row) : 0];
}

void CFindCardDlg::OnRemove()
{
    const CardOnDevice* chosen = ChosenCard();
    if (m_running || !chosen)
        return;
    const QString code = chosen->card.Code;
    QVector<int> rows;
    QSet<int> holders;
    // Gathers every row whose code matches the chosen one, ignoring case; holders counts distinct
    // devices for the question.
    for (size_t i = 0; i < m_found.size(); ++i)
        if (m_found[i].card.Code.compare(code, Qt::CaseInsensitive) == 0) {
            rows.append(int(i));
            holders.insert(m_found[i].device.ID);
        }
    if (ShowMessageBox(tr("Remove the card %1 from %2 devices?").arg(code).arg(holders.size()),
                       kConfirmCaption, kMsgStyleYesNo) != 1)
        return;
    const Result<SiteChange> revoked = CSiteCards::Revoke({code}, nullptr);
    const SiteChange& change = revoked.value;
    // A failure with no changed device stops here; one that still changed some devices goes on to
    // push those.
    if (!revoked.Ok() && change.changed.empty()) {
        ShowMessageBox(revoked.message, kMsgCaption, kMsgStyleOk);
        return;
    }
    // One status cell per changed device, on its row of the chosen card.
    QVector<int> pushed;
    CReportModel* model = m_list->Model();
    // Every result cell is cleared first so results of an earlier push do not linger.
    for (int row = 0; row < model->RowCount(); ++row)
        model->SetText(row, kResult, QString());
    // pushed[i] is the row of change.changed[i], or -1 when that device has no row for this card;
    // with several matches the last one wins.
    for (const DeviceRecord& d : change.changed) {
        int row = -1;
        for (int r : rows)
            if (m_found[size_t(r)].device.ID == d.ID)
                row = r;
        pushed.append(row);
        if (row >= 0)
            model->SetText(row, kResult, CUpdateDevicesDlg::Waiting());
    }
    m_summary->setText(
        tr("Removed from %1 devices; sending their lists.").arg(change.changed.size()));
    SetRunning(true);
    m_engine.ClearStop();
    // progress.index is mapped through pushed to a row; a started device shows Running, a finished
    // one Done or its translated message, and the cell update is posted through m_mailbox.
    m_engine.SetProgress([this, pushed](const FleetProgress& progress) {
        const int row = pushed.value(progress.index, -1);
        QString text = CUpdateDevicesDlg::Running();
        if (!progress.started)
            text = progress.result->outcome == FleetOutcome::Done
                       ? CUpdateDevicesDlg::Done()
                       : TranslatedCoreText(progress.result->message);
        if (row >= 0)
            m_mailbox->Post([this, row, text] { m_list->Model()->SetText(row, kResult, text); });
    });
    // The device list is copied into the thread's lambda.
    const std::vector<DeviceRecord> devices = change.changed;
    m_worker = std::thread([this, devices, pushed] {
        const FleetSummary summary = CSiteCards::Push(devices, m_engine.Jobs(), &m_engine).value;
        // The summary is posted back and handled by Pushed.
        m_mailbox->Post([this, summary, pushed] { Pushed(summary, pushed); });
    });
}

void CFindCardDlg::Pushed(const FleetSummary& summary, const QVector<int>& rows)
{
    // Joined here so that the next OnRemove can assign m_worker; assigning to a joinable
    // std::thread terminates the program.
    if (m_worker.joinable())
        m_worker.join();
    // Results are matched to rows by index; outcomes other than Done and Failed show Not Started.
    for (size_t i = 0; i < summary.results.size() && int(i) < rows.size(); ++i) {
        const FleetResult& r = summary.results[i];
        const QString text = r.outcome == FleetOutcome::Done     ? CUpdateDevicesDlg::Done()
                             : r.outcome == FleetOutcome::Failed ? TranslatedCoreText(r.message)
                                                                 : CUpdateDevicesDlg::NotStarted();
        if (rows[int(i)] >= 0)
            m_list->Model()->SetText(rows[int(i)], kResult, text);
    }
    m_summary->setText(summary.Line());
    SetRunning(false);
}

void CFindCardDlg::OnAdd()
{
    const CardOnDevice* chosen = ChosenCard();
    if (m_running || !chosen)
        return;
    const CardRecord card = chosen->card;
    CChooseDevicesDlg choose(tr("Add To Devices"), this);
    // Cancelling, or OK with nothing checked, changes nothing.
    if (choose.exec() != QDialog::Accepted)
        return;
    const std::vector<DeviceRecord> devices = choose.Checked();
    if (devices.empty())
        return;
    CRfcardAddDlg dialog(this);
    dialog.SetGrant(devices, card);
    dialog.exec();
    // Searching again shows the card on the devices it was just granted to.
    OnFind();
}

void CFindCardDlg::SetRunning(bool running)
{
    m_running = running;
    // The summary is cleared when the push ends.
    HoldOpen(m_summary, running ? tr("Transfers are running; wait for the end.") : QString());
    m_find->setEnabled(!running);
    m_search->setEnabled(!running);
    // Remove and Add also need at least one match.
    m_remove->setEnabled(!running && !m_found.empty());
    m_add->setEnabled(!running && !m_found.empty());
}

void CFindCardDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter in the search box finds; it never ends the dialog, but presses
    // a button that has the focus.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter reaches the base handler only when a button has the focus; otherwise it is
        // swallowed, and the search box's returnPressed runs the search.
        if (qobject_cast<QPushButton*>(focusWidget()))
            CFramelessDlg::keyPressEvent(event);
        event->accept();
        return;
    }
    CFramelessDlg::keyPressEvent(event);
}

CChooseDevicesDlg::CChooseDevicesDlg(const QString& heading, QWidget* parent)
    : CFramelessDlg(heading, kWithCloseButton, parent), m_list(new CMyListCtrl(this)),
      m_ok(new CImgButton(tr("OK"), this))
{
    SetDesignSize(Rect(0, 0, 320, 270).size());
    Place(Heading(), Rect(0, 0, 320, 20));
    Place(CloseButton(), Rect(298, 0, 22, 20));
    PrepareFrame();
    m_list->setAccessibleName(tr("Devices"));
    Place(m_list, Rect(12, 28, 296, 200));
    // The first column, 30 wide, holds the check boxes; the zero-width ID column follows.
    m_list->SetCheckBoxes(true);
    m_list->SetColumns({{QString(), 30}, {tr("ID"), 0}, {tr("Device Name"), 150}, {tr("IP"), 100}});
    m_list->SetRowHeight(25);
    auto* cancel = new CImgButton(tr("Cancel"), this);
    Place(m_ok, Rect(86, 236, 64, 24));
    Place(cancel, Rect(170, 236, 64, 24));
    LookOf(m_ok);
    LookOf(cancel);
    CDialogLook::Apply(this, &CDialogLook::Font18());

    QVector<QStringList> rows;
    for (const DeviceRecord& d : CDeviceService::List()) {
        rows.append({QString(), QString::number(d.ID), d.LocalName, d.IP});
        // m_devices follows the row order, so a checked row index is an index into it.
        m_devices.push_back(d);
    }
    m_list->Model()->SetRows(std::move(rows));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::vector<DeviceRecord> CChooseDevicesDlg::Checked() const
{
    std::vector<DeviceRecord> checked;
    // Each checked row index picks the device stored for that row.
    for (int row : m_list->Model()->CheckedRows())
        checked.push_back(m_devices[size_t(row)]);
    return checked;
}
