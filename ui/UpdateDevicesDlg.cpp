/*
 * Lists every stored device with a check box and runs a push or a pull over the checked ones on a
 * worker thread. Rows and m_devices are in the same order, so a row number indexes both. The
 * checked rows are fixed at Start and captured by the progress callback and the worker, which map
 * an engine index back to its row. Progress and the final summary travel through the mailbox so
 * that cells change only on the interface thread; SetRunning toggles the controls and holds the
 * dialog open while a run lasts.
 */
#include "ui/UpdateDevicesDlg.h"

#include "ui/DialogLook.h"
#include "ui/DialogUnits.h"
#include "ui/ImgButton.h"
#include "ui/KestrovaneDlg.h"
#include "ui/MyListCtrl.h"
#include "ui/TransparentStatic.h"
#include "usecase/CoreTexts.h"
#include "usecase/Credentials.h"
#include "usecase/DeviceService.h"
#include "usecase/SiteCards.h"

#include <QCloseEvent>
#include <QLabel>
#include <QRadioButton>
#include <QSet>

using DialogUnits::Rect;

CUpdateDevicesDlg::CUpdateDevicesDlg(QWidget* parent)
    : CFramelessDlg(tr("Update Devices"), kWithCloseButton, parent), m_list(new CMyListCtrl(this)),
      m_to(new QRadioButton(tr("To the devices"), this)),
      m_from(new QRadioButton(tr("From the devices"), this)), m_summary(new QLabel(this)),
      m_start(new CImgButton(tr("Start"), this)), m_stop(new CImgButton(tr("Stop"), this)),
      m_closeDialog(new CImgButton(tr("Close"), this)),
      m_checkPending(new CImgButton(tr("Check Pending"), this))
{
    SetDesignSize(Rect(0, 0, 480, 330).size());
    Place(Heading(), Rect(0, 0, 480, 20));
    Place(CloseButton(), Rect(458, 0, 22, 20));
    // Frame is prepared after the design size and heading placement are set.
    PrepareFrame();

    auto* direction = new QLabel(tr("Direction:"), this);
    Place(direction, Rect(12, 26, 50, 14));
    Place(m_to, Rect(66, 26, 100, 14));
    Place(m_from, Rect(176, 26, 110, 14));
    // Fetching changes no device, so it is what an unthinking Start does.
    m_from->setChecked(true);

    Place(m_list, Rect(12, 44, 456, 228));
    m_list->setAccessibleName(tr("Devices"));
    m_list->SetCheckBoxes(true);
    m_list->SetColumns({{QString(), 30},
                        {tr("ID"), 0},
                        {tr("Device Name"), 170},
                        {tr("IP"), 100},
                        {tr("Status"), 50},
                        {tr("Credentials"), 80},
                        {tr("Result"), 230}});
    m_list->SetRowHeight(25);

    Place(m_summary, Rect(12, 276, 456, 14));
    const struct {
        CImgButton* button;
        int x;
    } buttons[] = {{m_start, 110}, {m_stop, 208}, {m_closeDialog, 306}};
    Place(m_checkPending, Rect(372, 296, 104, 24));
    m_checkPending->SetLook(QStringLiteral("ButtonBigMoreCommonInactive.png"),
                            QStringLiteral("ButtonBigMoreCommonActive.png"), CDialogLook::Font18(),
                            0);
    for (const auto& b : buttons) {
        Place(b.button, Rect(b.x, 296, 64, 24));
        b.button->SetLook(QStringLiteral("ButtonCommonInactive.png"),
                          QStringLiteral("ButtonCommonActive.png"), CDialogLook::Font18(), -20);
    }
    CDialogLook::Apply(this, &CDialogLook::Font18());
    m_to->setFont(CDialogLook::Font18());
    m_from->setFont(CDialogLook::Font18());

    connect(m_start, &QPushButton::clicked, this, &CUpdateDevicesDlg::OnStart);
    connect(m_stop, &QPushButton::clicked, this, &CUpdateDevicesDlg::OnStop);
    connect(m_closeDialog, &QPushButton::clicked, this, &CUpdateDevicesDlg::reject);
    connect(m_checkPending, &QPushButton::clicked, this, &CUpdateDevicesDlg::OnCheckPending);
    LoadDevices();
    SetRunning(false);
}

CUpdateDevicesDlg::~CUpdateDevicesDlg()
{
    // Only reached once the run has ended, as the dialog does not close before.
    if (m_worker.joinable())
        m_worker.join();
}

void CUpdateDevicesDlg::LoadDevices()
{
    QVector<QStringList> rows;
    QVector<int> online;
    for (const DeviceRecord& d : CDeviceService::List()) {
        // Recorded before the row is appended, so rows.size() is this device's row number.
        if (d.State != 0)
            online.append(rows.size());
        // State other than 0 counts as on-line and shows a check mark, otherwise a cross; the
        // Result cell starts empty.
        rows.append({QString(), QString::number(d.ID), d.LocalName, d.IP,
                     d.State != 0 ? QStringLiteral("\u221A") : QStringLiteral("\u00D7"),
                     CCredentials::HasOwn(d.MAC) ? OwnCredentials() : QString(), QString()});
        m_devices.push_back(d);
    }
    m_list->Model()->SetRows(std::move(rows));
    // On-line devices start checked, once the rows exist in the model.
    for (int row : online)
        m_list->Model()->SetChecked(row, true);
    const QSet<int> pending = CSiteCards::PendingIds();
    // Devices whose stored list has changes not yet sent get the same colour and tip as in the
    // main window.
    for (size_t row = 0; row < m_devices.size(); ++row)
        if (pending.contains(m_devices[row].ID))
            m_list->Model()->SetRowMark(int(row), CKestrovaneDlg::kPendingColor,
                                        CKestrovaneDlg::PendingTip());
}

void CUpdateDevicesDlg::OnCheckPending()
{
    if (m_running)
        return;
    CReportModel* model = m_list->Model();
    const QSet<int> ids = CSiteCards::PendingIds();
    int checked = 0;
    for (int row = 0; row < model->RowCount(); ++row) {
        const bool pending = ids.contains(m_devices[size_t(row)].ID);
        // Non-pending rows are unchecked, so afterwards exactly the pending devices are checked.
        model->SetChecked(row, pending);
        checked += pending ? 1 : 0;
    }
    // Pending changes go to the devices, so the direction switches to Push.
    m_to->setChecked(true);
    m_summary->setText(checked > 0 ? tr("%1 devices have changes to send.").arg(checked)
                                   : tr("No device has changes to send."));
}

void CUpdateDevicesDlg::SetRunning(bool running)
{
    m_running = running;
    // While running, the summary label and a reason hold the dialog open; an empty text is passed
    // once idle.
    HoldOpen(m_summary,
             running ? tr("Transfers are running; Stop them or wait for the end.") : QString());
    m_start->setEnabled(!running);
    m_checkPending->setEnabled(!running);
    m_stop->setEnabled(running);
    m_to->setEnabled(!running);
    m_from->setEnabled(!running);
}

void CUpdateDevicesDlg::OnStart()
{
    if (m_running)
        return;
    const QVector<int> rows = m_list->Model()->CheckedRows();
    if (rows.isEmpty()) {
        m_summary->setText(tr("Check the devices to update first."));
        return;
    }
    // A previous run's thread may still be finishing after posting Finished; assigning to a
    // joinable std::thread would call std::terminate.
    if (m_worker.joinable())
        m_worker.join();

    std::vector<DeviceRecord> targets;
    CReportModel* model = m_list->Model();
    // All Result cells are cleared first, then only the targets are marked waiting, so old results
    // do not linger on unchecked rows.
    for (int row = 0; row < model->RowCount(); ++row)
        model->SetText(row, kResult, QString());
    for (int row : rows) {
        targets.push_back(m_devices[size_t(row)]);
        model->SetText(row, kResult, Waiting());
    }
    m_summary->clear();
    SetRunning(true);

    // The engine reports from its worker threads; the cells change on this one.
    m_engine.ClearStop();
    // Runs on engine threads: it reads only captured values and posts the cell change.
    // progress.index is the position in targets, which follows rows, and rows.value gives -1 when
    // out of range.
    m_engine.SetProgress([this, rows](const FleetProgress& progress) {
        const int row = rows.value(progress.index, -1);
        QString text = Running();
        // A started report shows running; a finished one shows done or the translated failure
        // message.
        if (!progress.started)
            text = progress.result->outcome == FleetOutcome::Done
                       ? Done()
                       : TranslatedCoreText(progress.result->message);
        m_mailbox->Post([this, row, text] { m_list->Model()->SetText(row, kResult, text); });
    });
    // The direction is read here, on the interface thread, before the worker starts.
    const FleetOperation operation =
        m_to->isChecked() ? FleetOperation::Push : FleetOperation::Pull;
    // targets and rows are copied into the thread; `this` stays valid because the destructor joins
    // it.
    m_worker = std::thread([this, operation, targets, rows] {
        const FleetSummary summary = m_engine.Run(operation, targets).value;
        // The summary is copied into the posted call, so Finished runs on the interface thread
        // after the worker's last write.
        m_mailbox->Post([this, summary, rows] { Finished(summary, rows); });
    });
}

void CUpdateDevicesDlg::Finished(const FleetSummary& summary, const QVector<int>& rows)
{
    // Bounded by both sizes in case the engine returned fewer or more results than rows.
    for (size_t i = 0; i < summary.results.size() && int(i) < rows.size(); ++i) {
        const FleetResult& r = summary.results[i];
        // Anything neither done nor failed, such as devices skipped after Stop, shows as not
        // started.
        const QString text = r.outcome == FleetOutcome::Done     ? Done()
                             : r.outcome == FleetOutcome::Failed ? TranslatedCoreText(r.message)
                                                                 : NotStarted();
        m_list->Model()->SetText(rows[int(i)], kResult, text);
    }
    m_summary->setText(summary.Line());
    SetRunning(false);
}

void CUpdateDevicesDlg::OnStop()
{
    if (!m_running)
        return;
    // Only a request: the worker still posts Finished when the running transfers end, and that
    // resets the controls.
    m_engine.RequestStop();
    m_summary->setText(tr("Stopping: the running transfers end, no new one starts."));
}
