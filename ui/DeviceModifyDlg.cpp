/*
 * Builds the dialog that edits one stored device's name and HTTPS mark, with its IP, MAC and
 * firmware shown read-only. The caller sets the device id, then exec() runs Prepare, which reloads
 * the record into m_device and fills the edits. OnModify sends the edited fields to
 * CDeviceService::Modify, passing the address of m_device, and only after a successful modify
 * writes the HTTPS mark, and only when the box differs from what is stored. The outcome appears in
 * a message box and the dialog stays open.
 */
#include "ui/DeviceModifyDlg.h"

#include "base/MessageBox.h"
#include "ui/DialogLook.h"
#include "ui/DialogUnits.h"
#include "ui/ImgButton.h"
#include "ui/TransparentStatic.h"
#include "usecase/DeviceHttpsService.h"
#include "usecase/DeviceService.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

using DialogUnits::Rect;

namespace {
const char* const kLabels[] = {QT_TRANSLATE_NOOP("CDeviceModifyDlg", "Device Name:"),
                               QT_TRANSLATE_NOOP("CDeviceModifyDlg", "IP:"),
                               QT_TRANSLATE_NOOP("CDeviceModifyDlg", "MAC:"),
                               QT_TRANSLATE_NOOP("CDeviceModifyDlg", "Firmware:")};

// Places a line edit at column 99 on row y (dialog units) that accepts at most capacity - 1
// characters; a capacity of 16, for example, allows 15.
QLineEdit* Edit(CFramelessDlg* parent, int y, int capacity, bool readOnly)
{
    auto* edit = new QLineEdit(parent);
    parent->Place(edit, Rect(99, y, 143, 15));
    edit->setMaxLength(capacity - 1);
    edit->setReadOnly(readOnly);
    return edit;
}
} // namespace

CDeviceModifyDlg::CDeviceModifyDlg(QWidget* parent)
    : CFramelessDlg(tr("Modify Device"), kWithCloseButton, parent),
      m_name(Edit(this, 25, DeviceRecord::kLocalNameCap, false)),
      m_ip(Edit(this, 50, DeviceRecord::kIPCap, true)),
      m_mac(Edit(this, 75, DeviceRecord::kMACCap, true)),
      m_firmware(Edit(this, 100, DeviceRecord::kFirmwareCap, true)),
      m_https(new QCheckBox(tr("Reached over HTTPS"), this)),
      m_modify(new CImgButton(tr("Modify"), this))
{
    setFont(CDialogLook::DialogFont());
    SetDesignSize(Rect(0, 0, 372, 175).size());
    Place(Heading(), Rect(0, 0, 372, 20));
    Place(CloseButton(), Rect(350, 0, 22, 20));
    Place(m_https, Rect(99, 124, 143, 15));
    Place(m_modify, Rect(153, 147, 64, 24));
    // The four labels sit at rows 25, 50, 75 and 100, the same rows as the four edits built in the
    // initializer list.
    for (int i = 0; i < 4; ++i)
        Place(new QLabel(tr(kLabels[i]), this), Rect(18, 25 + 25 * i, 66, 15));
    connect(m_modify, &QPushButton::clicked, this, &CDeviceModifyDlg::OnModify);
}

void CDeviceModifyDlg::Prepare()
{
    m_modify->SetLook(QStringLiteral("ButtonCommonInactive.png"),
                      QStringLiteral("ButtonCommonActive.png"), CDialogLook::Font18(), -20);
    PrepareFrame();
    for (QLineEdit* edit : {m_name, m_ip, m_mac, m_firmware})
        edit->setFont(CDialogLook::Font18());
    // Resetting first means m_device never keeps a record from an earlier Prepare; with an id of 0
    // or less it stays a default record.
    m_device = DeviceRecord();
    if (m_deviceId > 0) {
        m_device = CDeviceService::Get(m_deviceId);
        m_name->setText(m_device.LocalName);
        m_ip->setText(m_device.IP);
        m_mac->setText(m_device.MAC);
        m_firmware->setText(m_device.Firmware);
    }
    // Stored HTTPS state is asked for only for a record with a positive ID; otherwise the box is
    // unchecked.
    m_https->setChecked(m_device.ID > 0 && CDeviceHttpsService::IsHttps(m_device.ID));
    // Runs last, once every control is placed: read-only edits get the background palette and the
    // labels are paired with their fields.
    CDialogLook::Apply(this, &CDialogLook::Font18());
}

int CDeviceModifyDlg::exec()
{
    Prepare();
    return QDialog::exec();
}

void CDeviceModifyDlg::OnModify()
{
    const DeviceFields fields{m_name->text(), m_ip->text(), m_mac->text(), m_firmware->text()};
    Outcome modified = CDeviceService::Modify(m_device.ID, fields, MacForm::Strict, &m_device);
    // The mark is compared with what is stored after Modify, so an unchanged box makes no SetHttps
    // call, and a failed modify never touches the mark.
    if (modified.Ok() && m_https->isChecked() != CDeviceHttpsService::IsHttps(m_device.ID)) {
        const Outcome marked = CDeviceHttpsService::SetHttps(m_device, m_https->isChecked());
        // A failed mark replaces the modify outcome, so the box shows the mark's error; a
        // successful mark keeps the modify message.
        if (!marked.Ok())
            modified = marked;
    }
    ShowMessageBox(modified.message, kMsgCaption, kMsgStyleOk);
}

void CDeviceModifyDlg::keyPressEvent(QKeyEvent* event)
{
    // Every key goes to EnterPressesFocusedButton; the base keyPressEvent is not called here.
    EnterPressesFocusedButton(event);
}
