#pragma once
#include "ui/FramelessDlg.h"

class CImgButton;
class QComboBox;
struct HttpAuthSettings;
class QLineEdit;

// Edits the credentials for the devices' web interface in the settings file:
// the mode ("None", "Basic", "Digest"), the user name and the password. By
// default it edits those every device uses; for one device it edits the
// device's own section instead, which Save makes and "Use Default" removes.
class CHttpAuthSettingDlg : public CFramelessDlg {
    Q_OBJECT
public:
    explicit CHttpAuthSettingDlg(QWidget* parent = nullptr);
    // The device's own credentials: the heading names the device, the fields
    // show its section (or the default ones while it has none).
    CHttpAuthSettingDlg(const QString& mac, const QString& deviceName, QWidget* parent = nullptr);

    QComboBox* ModeList() const { return m_mode; }
    QLineEdit* UserEdit() const { return m_user; }
    QLineEdit* PasswordEdit() const { return m_password; }
    CImgButton* SaveButton() const { return m_save; }
    // Null unless the dialog edits one device.
    CImgButton* UseDefaultButton() const { return m_useDefault; }

private slots:
    void OnSave();
    void OnUseDefault();

private:
    void Build();
    void ShowSettings(const HttpAuthSettings& settings);

    QComboBox* m_mode;
    QLineEdit* m_user;
    QLineEdit* m_password;
    CImgButton* m_save;
    QString m_mac; // empty: the default section
    CImgButton* m_useDefault = nullptr;
};
