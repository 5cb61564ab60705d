/*
 * Builds the device list's context menu and runs the site-wide actions it offers on the main
 * window's selected device. An event filter on the list and its viewport catches every
 * context-menu event, asks the list for the row under the point and pops up a fresh menu that
 * deletes itself on close. Compare downloads the device's list on a worker behind the
 * long-operation wait, then hands the direction picked in the compare dialog to the device
 * operations. People and Update Devices reload the window's card page once their dialog closes.
 */
#include "ui/SiteOperations.h"

#include "base/MessageBox.h"
#include "ui/CompareDlg.h"
#include "ui/DeviceOperations.h"
#include "ui/HttpAuthSettingDlg.h"
#include "ui/KestrovaneDlg.h"
#include "ui/LongOperation.h"
#include "ui/MyListCtrl.h"
#include "ui/PeopleDlg.h"
#include "ui/UpdateDevicesDlg.h"
#include "usecase/DeviceService.h"
#include "usecase/SiteTransfers.h"

#include "ui/HistoryDlg.h"
#include <QContextMenuEvent>

#include <QMenu>

namespace {
// Downloads one device's list and compares it with the stored one.
struct CompareJob {
    // Filled in before the job runs; the worker writes Result, which is read on the interface
    // thread afterwards.
    DeviceRecord Device;
    FleetResult Result;
    // Starts null and is dereferenced by CompareThread, so it must point at a live counter before
    // the thread runs.
    std::atomic<int>* Status = nullptr;
};

int CompareThread(CompareJob* job)
{
    // Only the FleetResult is kept; it carries its own outcome and message, which OnCompare
    // checks.
    job->Result = CSiteTransfers::Compare(job->Device).value;
    // 2 is the done value the wait dialog's tick watches for; Result is written before it, so it
    // is complete when the dialog ends.
    job->Status->store(2);
    return 0;
}

DeviceRecord SelectedDevice(const CKestrovaneDlg* window)
{
    // The selected ID comes as text; a text that is not a number converts to 0.
    return CDeviceService::Get(window->SelectedDeviceIdText().toInt());
}
} // namespace

CSiteOperations::CSiteOperations(CKestrovaneDlg* window, CDeviceOperations* deviceOperations)
    : QObject(window), m_window(window), m_deviceOperations(deviceOperations)
{
    // The list's own context-menu event comes with the mouse's or the menu key's
    // position; both are taken here, where the row under it is known.
    window->DeviceList()->viewport()->installEventFilter(this);
    // Both the list and its viewport are watched, as a context-menu event can be sent to either.
    window->DeviceList()->installEventFilter(this);
}

QMenu* CSiteOperations::MakeMenu()
{
    auto* menu = new QMenu(m_window);
    menu->addAction(tr("Compare With Device..."), this, &CSiteOperations::OnCompare);
    menu->addAction(tr("Update Devices..."), this, &CSiteOperations::OnUpdateDevices);
    menu->addAction(tr("Device Credentials..."), this, &CSiteOperations::OnDeviceCredentials);
    menu->addAction(tr("History..."), this, &CSiteOperations::OnHistory);
    menu->addAction(tr("People and Groups..."), this, &CSiteOperations::OnPeople);
    return menu;
}

void CSiteOperations::OnPeople()
{
    CPeopleDlg dialog(m_window);
    dialog.exec();
    m_window->LoadCardPage();
}

void CSiteOperations::OnHistory()
{
    if (!m_window->RequireDevice())
        return;
    const DeviceRecord device = SelectedDevice(m_window);
    CHistoryDlg dialog(device.ID, device.LocalName, QString(), m_window);
    dialog.exec();
}

bool CSiteOperations::eventFilter(QObject* watched, QEvent* event)
{
    // Every other event goes on to the default handling unchanged.
    if (event->type() != QEvent::ContextMenu)
        return QObject::eventFilter(watched, event);
    CMyListCtrl* list = m_window->DeviceList();
    QPoint at;
    // Returns the row under the event's position, or a negative value for none, and writes the
    // point to pop the menu at into `at`.
    const int row = list->ContextMenuRow(watched, static_cast<QContextMenuEvent*>(event), 1, &at);
    if (row >= 0) {
        QMenu* menu = MakeMenu();
        // Each right click makes a new menu parented to the window; deleting it on close keeps
        // them from piling up.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    }
    // The event counts as handled even with no row under it, so the list's own context-menu
    // handling never runs.
    return true;
}

void CSiteOperations::OnCompare()
{
    if (!m_window->RequireDevice())
        return;
    const DeviceRecord device = SelectedDevice(m_window);
    auto job = std::make_shared<CompareJob>();
    job->Device = device;
    // The job is shared with the worker so it stays alive as long as either holds it; its Result
    // is read once this returns.
    RunLongOperation(m_window, job, &CompareThread);
    const FleetResult& result = job->Result;
    if (result.outcome != FleetOutcome::Done) {
        ShowMessageBox(result.message, kMsgCaption, kMsgStyleOk);
        return;
    }
    CCompareDlg dialog(device.LocalName, result.diff, m_window);
    // The dialog's return code picks the follow-up transfer; closing it any other way does nothing
    // more.
    switch (dialog.exec()) {
    case CCompareDlg::kUpdateToDevice:
        m_deviceOperations->OnUpdateToDevice();
        break;
    case CCompareDlg::kUpdateFromDevice:
        m_deviceOperations->OnUpdateFromDevice();
        break;
    default:
        break;
    }
}

void CSiteOperations::OnUpdateDevices()
{
    CUpdateDevicesDlg dialog(m_window);
    dialog.exec();
    m_window->LoadCardPage();
}

void CSiteOperations::OnDeviceCredentials()
{
    if (!m_window->RequireDevice())
        return;
    const DeviceRecord device = SelectedDevice(m_window);
    // Credentials are kept per device MAC, not per ID.
    CHttpAuthSettingDlg dialog(device.MAC, device.LocalName, m_window);
    dialog.exec();
}
