/*
 * Adds a device, either typed in or picked from the devices that answer a network scan. m_fields
 * mirrors the four line edits: ReadEdits copies the edits into it and ShowFields writes it back.
 * Prepare, run by exec, styles the dialog and starts a scan. OnScan clears the fields, sends the
 * invitation and starts a single-shot timer, and on timeout the answers are listed and ScanListed
 * is emitted. A double click copies a row into the fields. OnAdd adds the device with strict MAC
 * checking, optionally marks it HTTPS, reports the result and, on success, scans again.
 */
#include "ui/DeviceAddDlg.h"

#include "base/MessageBox.h"
#include "ui/DialogLook.h"
#include "ui/DialogUnits.h"
#include "ui/ImgButton.h"
#include "ui/MyListCtrl.h"
#include "ui/TransparentStatic.h"
#include "usecase/DeviceHttpsService.h"
#include "usecase/DeviceScan.h"
#include "usecase/DeviceService.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

using DialogUnits::Rect;

namespace {
// Column indexes into the results list, in the order SetColumns creates them in Prepare.
enum Column { kNo, kName, kIp, kMac, kModel, kFirmware };

struct Label {
    const char* text;
    int x, y, w, h;
    bool required;
};
// Labels flagged `required` are coloured in Prepare through the "required" property set in the
// constructor.
const Label kLabels[] = {
    {QT_TRANSLATE_NOOP("CDeviceAddDlg", "*Device Name:"), 18, 25, 80, 14, true},
    {QT_TRANSLATE_NOOP("CDeviceAddDlg", "*IP:"), 18, 50, 80, 14, true},
    {QT_TRANSLATE_NOOP("CDeviceAddDlg", "MAC:"), 20, 75, 74, 14, false},
    {QT_TRANSLATE_NOOP("CDeviceAddDlg", "Firmware:"), 20, 100, 74, 14, false},
};

QLineEdit* Edit(CFramelessDlg* parent, int y, int capacity)
{
    auto* edit = new QLineEdit(parent);
    parent->Place(edit, Rect(99, y, 143, 14));
    // A typed text never exceeds what its field of the device record holds.
    edit->setMaxLength(capacity - 1);
    return edit;
}
} // namespace

CDeviceAddDlg::CDeviceAddDlg(QWidget* parent)
    : CFramelessDlg(tr("Add Device"), kWithCloseButton, parent),
      m_name(Edit(this, 25, DeviceRecord::kLocalNameCap)),
      m_ip(Edit(this, 50, DeviceRecord::kIPCap)), m_mac(Edit(this, 75, DeviceRecord::kMACCap)),
      m_firmware(Edit(this, 100, DeviceRecord::kFirmwareCap)),
      m_https(new QCheckBox(tr("Reached over HTTPS"), this)),
      m_add(new CImgButton(tr("Add"), this)), m_scan(new CImgButton(tr("Scan"), this)),
      m_results(new CMyListCtrl(this))
{
    m_results->setAccessibleName(tr("Devices that answered"));
    setFont(CDialogLook::DialogFont());
    SetDesignSize(Rect(0, 0, 372, 371).size());
    Place(Heading(), Rect(0, 0, 372, 20));
    Place(CloseButton(), Rect(349, 0, 22, 20));
    // Under the fields as in the modify dialog; the buttons and the list below it.
    Place(m_https, Rect(99, 124, 143, 15));
    Place(m_add, Rect(99, 147, 64, 24));
    Place(m_scan, Rect(208, 147, 64, 24));
    Place(m_results, Rect(18, 177, 337, 187));
    for (const Label& l : kLabels) {
        auto* label = new QLabel(tr(l.text), this);
        Place(label, Rect(l.x, l.y, l.w, l.h));
        // Read back in Prepare to pick out the labels to colour.
        label->setProperty("required", l.required);
    }
    // Fires once, kScanDelayMs after each invitation, to list what has answered by then.
    m_scanTimer.setSingleShot(true);
    m_scanTimer.setInterval(kScanDelayMs);

    connect(m_add, &QPushButton::clicked, this, &CDeviceAddDlg::OnAdd);
    connect(m_scan, &QPushButton::clicked, this, &CDeviceAddDlg::OnScan);
    connect(&m_scanTimer, &QTimer::timeout, this, &CDeviceAddDlg::OnScanTimer);
    connect(m_results, &QAbstractItemView::doubleClicked, this,
            &CDeviceAddDlg::OnResultDoubleClick);
}

void CDeviceAddDlg::Prepare()
{
    for (CImgButton* button : {m_add, m_scan})
        button->SetLook(QStringLiteral("ButtonCommonInactive.png"),
                        QStringLiteral("ButtonCommonActive.png"), CDialogLook::Font18(), -20);
    PrepareFrame();
    for (QLineEdit* edit : {m_name, m_ip, m_mac, m_firmware})
        edit->setFont(CDialogLook::Font18());
    m_results->SetColumns({{tr("NO."), 40},
                           {tr("Name"), 0},
                           {tr("IP"), 100},
                           {tr("MAC"), 100},
                           {tr("Model"), 50},
                           {tr("Firmware"), 100}});
    m_results->SetRowHeight(25);
    CDialogLook::Apply(this, &CDialogLook::Font18());
    // The two fields that must be filled in have orange labels.
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->property("required").toBool()) {
            QPalette look = label->palette();
            look.setColor(QPalette::WindowText, QColor(CDialogLook::kHoverText));
            label->setPalette(look);
        }
    }
    // A scan starts as soon as the dialog opens.
    OnScan();
}

int CDeviceAddDlg::exec()
{
    Prepare();
    return QDialog::exec();
}

void CDeviceAddDlg::OnScan()
{
    // Every scan clears the fields and the edits before inviting devices.
    m_fields = DeviceFields();
    ShowFields();
    CDeviceScan::Invite();
    m_scanTimer.start();
}

void CDeviceAddDlg::OnScanTimer()
{
    QVector<QStringList> rows;
    // The number is taken before each append, so the rows are numbered 1, 2, 3 and so on.
    for (const DeviceRecord& d : CDeviceScan::NewAnswers())
        rows.append(
            {QString::number(rows.size() + 1), d.LocalName, d.IP, d.MAC, d.Model, d.Firmware});
    m_results->Model()->SetRows(rows);
    // Copies whatever was typed while the scan ran into m_fields, so they match the edits again.
    ReadEdits();
    emit ScanListed();
}

void CDeviceAddDlg::OnResultDoubleClick()
{
    const int row = m_results->SelectedRow();
    // A double click that leaves no selected row only shows a message.
    if (row < 0) {
        ShowMessageBox(tr("Please select a device first."), kMsgCaption, kMsgStyleOk);
        return;
    }
    const CReportModel* model = m_results->Model();
    // Only name, IP, MAC and firmware are copied; the model column is not.
    m_fields.name = model->Text(row, kName);
    m_fields.ip = model->Text(row, kIp);
    m_fields.mac = model->Text(row, kMac);
    m_fields.firmware = model->Text(row, kFirmware);
    ShowFields();
}

void CDeviceAddDlg::OnAdd()
{
    ReadEdits();
    // The edits are read again first, so the device is added with what is on screen now.
    const Result<DeviceRecord> added = CDeviceService::Add(m_fields, MacForm::Strict);
    Outcome shown = added;
    // HTTPS is marked only on a device that was added; if marking fails, its message replaces the
    // success message, but the device stays added.
    if (added.Ok() && m_https->isChecked()) {
        const Outcome marked = CDeviceHttpsService::SetHttps(added.value, true);
        if (!marked.Ok())
            shown = marked;
    }
    ShowMessageBox(shown.message, kMsgCaption, kMsgStyleOk);
    if (added.Ok()) {
        // The next device starts unmarked.
        m_https->setChecked(false);
        // After a success the fields clear and a new scan starts, ready for the next device.
        OnScan();
    }
}

void CDeviceAddDlg::ReadEdits()
{
    m_fields.name = m_name->text();
    m_fields.ip = m_ip->text();
    m_fields.mac = m_mac->text();
    m_fields.firmware = m_firmware->text();
}

void CDeviceAddDlg::ShowFields()
{
    m_name->setText(m_fields.name);
    m_ip->setText(m_fields.ip);
    m_mac->setText(m_fields.mac);
    m_firmware->setText(m_fields.firmware);
}

void CDeviceAddDlg::keyPressEvent(QKeyEvent* event)
{
    EnterPressesFocusedButton(event);
}
