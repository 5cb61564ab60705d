/*
 * Copies every card of another device to the target device. Prepare fills an editable combo box
 * with the local names of all devices except the target, sorted without regard to case and with
 * none selected. OnCopy trims the chosen or typed name and looks it up through
 * CDeviceService::Named. It runs the copy through RunLongUseCase and shows the outcome's message.
 * The dialog stays open afterwards.
 */
#include "ui/CopyRfcardDlg.h"

#include "base/MessageBox.h"
#include "ui/DialogLook.h"
#include "ui/DialogUnits.h"
#include "ui/ImgButton.h"
#include "ui/LongOperation.h"
#include "ui/TransparentStatic.h"
#include "usecase/CardService.h"
#include "usecase/DeviceService.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

using DialogUnits::Rect;

CCopyRfcardDlg::CCopyRfcardDlg(int targetId, QWidget* parent)
    : CFramelessDlg(tr("Copy Rfcard From Device"), kWithCloseButton, parent), m_targetId(targetId),
      m_names(new QComboBox(this)), m_copy(new CImgButton(tr("Copy"), this))
{
    setFont(CDialogLook::DialogFont());
    SetDesignSize(Rect(0, 0, 260, 100).size());
    Place(Heading(), Rect(0, 0, 260, 20));
    Place(CloseButton(), Rect(238, 0, 22, 20));
    Place(new QLabel(tr("Device Name:"), this), Rect(14, 38, 70, 14));
    Place(m_names, Rect(90, 37, 154, 14));
    m_names->setEditable(true);
    // A typed name is never added to the list of choices.
    m_names->setInsertPolicy(QComboBox::NoInsert);
    // One less than the name capacity, so a typed name never exceeds what a device's local name
    // holds.
    m_names->lineEdit()->setMaxLength(DeviceRecord::kLocalNameCap - 1);
    Place(m_copy, Rect(98, 68, 64, 24));
    connect(m_copy, &QPushButton::clicked, this, &CCopyRfcardDlg::OnCopy);
}

void CCopyRfcardDlg::Prepare()
{
    m_copy->SetLook(QStringLiteral("ButtonCommonInactive.png"),
                    QStringLiteral("ButtonCommonActive.png"), CDialogLook::Font18(), -20);
    PrepareFrame();
    m_names->setFont(CDialogLook::Font18());

    // Cleared first, so running Prepare again does not list the names twice.
    m_names->clear();
    QStringList names;
    for (const DeviceRecord& d : CDeviceService::List()) {
        if (d.ID != m_targetId)
            names << d.LocalName;
    }
    names.sort(Qt::CaseInsensitive);
    m_names->addItems(names);
    // No name is preselected, so the edit starts empty and a name has to be picked or typed.
    m_names->setCurrentIndex(-1);
    CDialogLook::Apply(this, &CDialogLook::Font18());
}

int CCopyRfcardDlg::exec()
{
    Prepare();
    return QDialog::exec();
}

void CCopyRfcardDlg::OnCopy()
{
    // Trimmed, so a name made only of spaces counts as empty.
    const QString name = m_names->currentText().trimmed();
    if (name.isEmpty()) {
        ShowMessageBox(tr("Copying failed.You must input Device Name."), kMsgCaption, kMsgStyleOk);
        return;
    }
    const DeviceRecord source = CDeviceService::Named(name);
    // A name that matches no device has nothing to copy; saying it worked
    // would hide the typing mistake.
    if (source.ID == 0) {
        ShowMessageBox(tr("Copying failed."), kMsgCaption, kMsgStyleOk);
        return;
    }
    // The two ids are copied into locals, so the use-case lambda captures plain values and not the
    // dialog.
    const int target = m_targetId;
    const int from = source.ID;
    const Outcome copied =
        RunLongUseCase(this, [from, target] { return CCardService::Copy(from, target); });
    // The outcome's message is shown whether the copy succeeded or failed.
    ShowMessageBox(copied.message, kMsgCaption, kMsgStyleOk);
}

void CCopyRfcardDlg::keyPressEvent(QKeyEvent* event)
{
    EnterPressesFocusedButton(event);
}
