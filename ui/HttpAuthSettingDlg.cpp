/*
 * Shows and edits the web-interface credentials: either the default ones, with an empty m_mac, or
 * one device's own section. The per-device constructor adds a "Use Default" button and places Save
 * again beside it. Both constructors run Build for the shared layout, then ShowSettings with what
 * CCredentials::Read returns for that section. Save and "Use Default" each pass the change to
 * CCredentials, show the resulting message and close the dialog.
 */
#include "ui/HttpAuthSettingDlg.h"

#include "base/MessageBox.h"
#include "ui/DialogLook.h"
#include "ui/DialogUnits.h"
#include "ui/ImgButton.h"
#include "ui/TransparentStatic.h"
#include "usecase/Credentials.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

using DialogUnits::Rect;

namespace {
// A file that could not be written is not reported as saved.
void ShowSaved(const Outcome& saved)
{
    // The Outcome's message is shown whether or not the write succeeded, so its text alone tells
    // the user which happened.
    ShowMessageBox(saved.message, kMsgCaption, kMsgStyleOk);
}
} // namespace

CHttpAuthSettingDlg::CHttpAuthSettingDlg(QWidget* parent)
    : CFramelessDlg(tr("Http Auth Setting"), kWithCloseButton, parent), m_mode(new QComboBox(this)),
      m_user(new QLineEdit(this)), m_password(new QLineEdit(this)),
      m_save(new CImgButton(tr("Save"), this))
{
    Build();
    ShowSettings(CCredentials::Read());
}

CHttpAuthSettingDlg::CHttpAuthSettingDlg(const QString& mac, const QString& deviceName,
                                         QWidget* parent)
    : CFramelessDlg(tr("Http Auth Setting: %1").arg(deviceName), kWithCloseButton, parent),
      m_mode(new QComboBox(this)), m_user(new QLineEdit(this)), m_password(new QLineEdit(this)),
      m_save(new CImgButton(tr("Save"), this)), m_mac(mac),
      m_useDefault(new CImgButton(tr("Use Default"), this))
{
    Build();
    // Save and "Use Default" share the row where Save alone stands otherwise.
    Place(m_save, Rect(99, 107, 64, 24));
    Place(m_useDefault, Rect(178, 107, 100, 24));
    m_useDefault->SetLook(QStringLiteral("ButtonBigMoreCommonInactive.png"),
                          QStringLiteral("ButtonBigMoreCommonActive.png"), CDialogLook::Font18(),
                          0);
    connect(m_useDefault, &QPushButton::clicked, this, &CHttpAuthSettingDlg::OnUseDefault);
    ShowSettings(CCredentials::Read(mac));
}

void CHttpAuthSettingDlg::Build()
{
    SetDesignSize(Rect(0, 0, 372, 131).size());
    Place(Heading(), Rect(0, 0, 372, 20));
    Place(CloseButton(), Rect(350, 0, 22, 20));
    PrepareFrame();

    const struct {
        const char* text;
        int y;
    } labels[] = {{QT_TR_NOOP("Auth Mode:"), 25},
                  {QT_TR_NOOP("User Name:"), 50},
                  {QT_TR_NOOP("Password:"), 75}};
    for (const auto& l : labels)
        Place(new QLabel(tr(l.text), this), Rect(18, l.y, 66, 15));

    Place(m_mode, Rect(99, 25, 143, 15));
    // The item order matches the stored mode number: 0 is None, 1 is Basic and 2 is Digest.
    m_mode->addItems({tr("None"), tr("Basic"), tr("Digest")});
    Place(m_user, Rect(99, 50, 143, 15));
    Place(m_password, Rect(99, 75, 143, 15));
    m_save->setDefault(true);
    m_password->setEchoMode(QLineEdit::Password);
    // The settings keep at most 63 characters of each; the box takes no more.
    m_user->setMaxLength(CCredentials::kLongest);
    m_password->setMaxLength(CCredentials::kLongest);

    Place(m_save, Rect(153, 107, 64, 24));
    m_save->SetLook(QStringLiteral("ButtonCommonInactive.png"),
                    QStringLiteral("ButtonCommonActive.png"), CDialogLook::Font18(), -20);
    CDialogLook::Apply(this, &CDialogLook::Font18());
    for (QWidget* field : {static_cast<QWidget*>(m_mode), static_cast<QWidget*>(m_user),
                           static_cast<QWidget*>(m_password)})
        field->setFont(CDialogLook::DialogFont(13));

    connect(m_save, &QPushButton::clicked, this, &CHttpAuthSettingDlg::OnSave);
}

void CHttpAuthSettingDlg::ShowSettings(const HttpAuthSettings& settings)
{
    m_user->setText(settings.User);
    m_password->setText(settings.Password);
    // A stored mode outside 0 to 2 leaves the list with no item selected, at index -1.
    m_mode->setCurrentIndex(settings.AuthMode >= 0 && settings.AuthMode <= 2 ? settings.AuthMode
                                                                             : -1);
}

void CHttpAuthSettingDlg::OnSave()
{
    // The list index is saved as the mode, so with no item selected the value saved is -1.
    const int mode = m_mode->currentIndex();
    // An empty m_mac saves the default section; otherwise the device's own section is saved.
    ShowSaved(CCredentials::Save(m_mac, mode, m_user->text(), m_password->text()));
    // The dialog closes after the message, whatever the outcome.
    accept();
}

void CHttpAuthSettingDlg::OnUseDefault()
{
    // Removes the device's own section, so the defaults apply to it again.
    ShowSaved(CCredentials::UseDefault(m_mac));
    accept();
}
