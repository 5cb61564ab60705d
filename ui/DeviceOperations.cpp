/*
 * Connects the main window's device and card buttons, and double clicks on its two lists, to
 * handlers that open a dialog or run a use case for the selected device, then reload the parts of
 * the window that may have changed. Most handlers hold a CHistorySource::Scope named after the
 * action for their whole run, and every handler but OnAddDevice returns early through
 * RequireDevice. Long use cases run through RunLongUseCase or RunLongWork with m_window as parent.
 * Transfers to and from a device report through ShowSyncResult, which can ask whether to trust a
 * changed HTTPS key.
 */
#include "ui/DeviceOperations.h"

#include "base/HistorySource.h"
#include "base/Log.h"
#include "base/MessageBox.h"
#include "ui/CopyRfcardDlg.h"
#include "ui/DeviceAddDlg.h"
#include "ui/DeviceModifyDlg.h"
#include "ui/FileChooser.h"
#include "ui/ImgButton.h"
#include "ui/KestrovaneDlg.h"
#include "ui/LongOperation.h"
#include "ui/MyListCtrl.h"
#include "ui/RfcardAddDlg.h"
#include "usecase/CardService.h"
#include "usecase/DeviceHttpsService.h"
#include "usecase/DeviceService.h"
#include "usecase/DeviceTransfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
// An OK-only box with the common message caption.
void Message(const QString& text)
{
    ShowMessageBox(text, kMsgCaption, kMsgStyleOk);
}

// The result of a transfer; for an HTTPS device that showed another key, the
// question whether to trust it, naming the old and the new pin.
void ShowSyncResult(const Result<TransferDetail>& done, int deviceId, const QString& mac)
{
    const TransferDetail& t = done.value;
    // The key question is asked only when both the shown and the pinned key are present; otherwise
    // the transfer's message is shown as is.
    if (t.keyShown.isEmpty() || t.keyPinned.isEmpty()) {
        Message(done.message);
        return;
    }
    // The box holds four lines: each pin is named by its first characters, the
    // full ones are in the log and in what the command line prints.
    auto shortPin = [](const QString& pin) { return pin.left(28) + QChar(0x2026); };
    const QString question =
        QCoreApplication::translate("CDeviceOperations",
                                    "The HTTPS key of %1 has changed.\nPinned: %2\nShown now: "
                                    "%3\nNothing was transferred. Trust the new key?")
            .arg(mac, shortPin(t.keyPinned), shortPin(t.keyShown));
    // Any answer other than 1 (Yes) returns without a further message and leaves the pinned key as
    // it is.
    if (ShowMessageBox(question, kConfirmCaption, kMsgStyleYesNo) != 1)
        return;
    Message(CDeviceTransfer::TrustShownKey(deviceId).message);
}
} // namespace

CDeviceOperations::CDeviceOperations(CKestrovaneDlg* window) : QObject(window), m_window(window)
{
    using W = CKestrovaneDlg;
    // Pairs each of the ten button ids with its handler so that one loop makes all the
    // connections.
    const struct {
        int id;
        void (CDeviceOperations::*handler)();
    } buttons[] = {
        {W::IDC_ADD_DEVICE, &CDeviceOperations::OnAddDevice},
        {W::IDC_MODIFY_DEVICE, &CDeviceOperations::OnModifyDevice},
        {W::IDC_DELETE_DEVICE, &CDeviceOperations::OnDeleteDevice},
        {W::IDC_ADD_CARD, &CDeviceOperations::OnAddCard},
        {W::IDC_MODIFY_CARD, &CDeviceOperations::OnModifyCard},
        {W::IDC_COPY, &CDeviceOperations::OnCopy},
        {W::IDC_IMPORT, &CDeviceOperations::OnImport},
        {W::IDC_EXPORT, &CDeviceOperations::OnExport},
        {W::IDC_UPDATE_FROM, &CDeviceOperations::OnUpdateFromDevice},
        {W::IDC_UPDATE_TO, &CDeviceOperations::OnUpdateToDevice},
    };
    for (const auto& b : buttons)
        connect(window->Button(b.id), &QPushButton::clicked, this, b.handler);
    // A double click on the device list opens Modify Device; one on the card list opens Modify for
    // the card.
    connect(window->DeviceList(), &QAbstractItemView::doubleClicked, this,
            &CDeviceOperations::OnModifyDevice);
    connect(window->CardList(), &QAbstractItemView::doubleClicked, this,
            &CDeviceOperations::OnModifyCard);
}

void CDeviceOperations::OnAddDevice()
{
    const CHistorySource::Scope named(QStringLiteral("Add Device"));
    CDeviceAddDlg dialog(m_window);
    dialog.exec();
    // The list is reloaded whatever the dialog returns, since devices are added while it is still
    // open.
    m_window->LoadDeviceList();
}

void CDeviceOperations::OnModifyDevice()
{
    const CHistorySource::Scope named(QStringLiteral("Modify Device"));
    if (!m_window->RequireDevice())
        return;
    // The row is saved before the reload so the same row can be selected again and its fields
    // shown afterwards.
    const int row = m_window->SelectedDeviceRow();
    CDeviceModifyDlg dialog(m_window);
    // The id comes from the list text; text that is not a number gives 0, which Prepare treats as
    // no stored device.
    dialog.SetDeviceId(m_window->SelectedDeviceIdText().toInt());
    dialog.exec();
    m_window->LoadDeviceList();
    m_window->DeviceList()->SelectRow(row);
    m_window->ShowDeviceFields();
}

void CDeviceOperations::OnDeleteDevice()
{
    const CHistorySource::Scope named(QStringLiteral("Delete Device"));
    if (!m_window->RequireDevice())
        return;
    if (ShowMessageBox(tr("Are you sure you want to delete this device?"), kConfirmCaption,
                       kMsgStyleYesNo) != 1)
        return;
    const int id = m_window->SelectedDeviceIdText().toInt();
    // The MAC is read while the device is still selected, before the removal and the list reload.
    const QString mac = m_window->DeviceMac();
    const Outcome removed =
        RunLongUseCase(m_window, [id] { return CDeviceService::RemoveStored(id); });
    // On failure only the message is shown: the work directories stay and nothing is reloaded.
    if (!removed.Ok()) {
        Message(removed.message);
        return;
    }
    // Work directories are removed only after the stored record is gone.
    CDeviceService::RemoveWorkDirs(mac);
    m_window->LoadDeviceList();
    m_window->ShowDeviceFields();
    m_window->LoadCardPage();
    LogInfo(removed.message);
}

void CDeviceOperations::OnAddCard()
{
    const CHistorySource::Scope named(QStringLiteral("Add"));
    if (!m_window->RequireDevice())
        return;
    CRfcardAddDlg dialog(m_window);
    dialog.SetOwnerKey(m_window->SelectedOwnerKey());
    // Card id 0 here, where OnModifyCard passes the id taken from the selected row.
    dialog.SetCardId(0);
    dialog.exec();
    m_window->LoadCardPage();
}

void CDeviceOperations::OnModifyCard()
{
    const CHistorySource::Scope named(QStringLiteral("Modify"));
    if (!m_window->RequireDevice())
        return;
    const QString owner = m_window->SelectedOwnerKey();
    const int row = m_window->CardList()->SelectedRow();
    if (row < 0) {
        Message(tr("Please select a rfcard first."));
        return;
    }
    CRfcardAddDlg dialog(m_window);
    dialog.SetOwnerKey(owner);
    // Column 1 holds the card id; text that is not a number gives 0.
    dialog.SetCardId(m_window->CardList()->Model()->Text(row, 1).toInt());
    dialog.exec();
    m_window->LoadCardPage();
}

void CDeviceOperations::OnCopy()
{
    const CHistorySource::Scope named(QStringLiteral("Copy"));
    if (!m_window->RequireDevice())
        return;
    CCopyRfcardDlg dialog(m_window->SelectedDeviceIdText().toInt(), m_window);
    dialog.exec();
    m_window->LoadCardPage();
}

void CDeviceOperations::OnImport()
{
    const CHistorySource::Scope named(QStringLiteral("Import"));
    if (!m_window->RequireDevice())
        return;
    const QString owner = m_window->SelectedOwnerKey();
    const QString path = CFileChooser::ChooseOpenFile(m_window, QString(),
                                                      tr("Picture Files(*.xml);;CSV Files(*.csv)"));
    // An empty path means the chooser was cancelled.
    if (path.isEmpty())
        return;
    const Outcome imported =
        RunLongUseCase(m_window, [path, owner] { return CCardService::Import(path, owner); });
    // A failed import says why (a CSV file on which line), as the command line does.
    Message(imported.detail.isEmpty() ? imported.message
                                      : imported.message + QLatin1Char('\n') + imported.detail);
    m_window->LoadCardPage();
}

// Returns 0 with path set when the file does not exist yet or overwriting is confirmed, and -1
// when the chooser is cancelled or overwriting is refused.
int CDeviceOperations::ChooseExportFile(QWidget* parent, QString& path)
{
    const QString chosen = CFileChooser::ChooseSaveFile(
        parent, tr("导入xml文件"), tr("xml Files(*.xml);;CSV Files(*.csv);;All Files(*)"),
        QStringLiteral("xml"), QDir::currentPath());
    if (chosen.isEmpty())
        return -1;
    path = chosen;
    // Overwriting is asked here because ChooseSaveFile turns off the file dialog's own overwrite
    // confirmation.
    if (!QFileInfo::exists(path))
        return 0;
    return ShowMessageBox(tr("This file already exists, are you sure you want to cover it?"),
                          kConfirmCaption, kMsgStyleYesNo) == 1
               ? 0
               : -1;
}

void CDeviceOperations::OnExport()
{
    if (!m_window->RequireDevice())
        return;
    const QString owner = m_window->SelectedOwnerKey();
    // Checked before the file chooser, so an owner whose cards cannot be exported never sees the
    // save dialog.
    if (const Outcome exportable = CCardService::CanExport(owner); !exportable.Ok()) {
        Message(exportable.message);
        return;
    }
    QString path;
    if (ChooseExportFile(m_window, path) != 0)
        return;
    Message(CCardService::Export(owner, path).message);
}

void CDeviceOperations::OnUpdateFromDevice()
{
    const CHistorySource::Scope named(QStringLiteral("Update From Device"));
    if (!m_window->RequireDevice())
        return;
    const int id = m_window->SelectedDeviceIdText().toInt();
    const QString mac = m_window->DeviceMac();
    // The transfer hands the work it wants run to this callback, which runs it through RunLongWork
    // on the main window.
    const auto behindDialog = [this](const std::function<void()>& t) { RunLongWork(m_window, t); };
    ShowSyncResult(CDeviceTransfer::UpdateFrom(id, m_window->DeviceIp(), mac, behindDialog), id,
                   mac);
    // The card page is reloaded after every outcome, including a key question answered No.
    m_window->LoadCardPage();
}

void CDeviceOperations::OnUpdateToDevice()
{
    const CHistorySource::Scope named(QStringLiteral("Update To Device"));
    if (!m_window->RequireDevice())
        return;
    const int id = m_window->SelectedDeviceIdText().toInt();
    const QString mac = m_window->DeviceMac();
    const auto behindDialog = [this](const std::function<void()>& t) { RunLongWork(m_window, t); };
    ShowSyncResult(CDeviceTransfer::UpdateTo(id, m_window->DeviceIp(), mac, behindDialog), id, mac);
    m_window->LoadCardPage();
}
