#pragma once
#include <QObject>

class CDeviceOperations;
class CKestrovaneDlg;
class QMenu;

// The device list's context menu and what it offers for a whole site:
// comparing a device's list with the stored one, updating many devices at
// once, and a device's own credentials. Owned by the main window.
class CSiteOperations : public QObject {
    Q_OBJECT
public:
    CSiteOperations(CKestrovaneDlg* window, CDeviceOperations* deviceOperations);

    // The menu for the selected device row; the caller runs and deletes it.
    QMenu* MakeMenu();

public slots:
    void OnCompare();
    void OnUpdateDevices();
    void OnDeviceCredentials();
    // The selected device's history of changes.
    void OnHistory();
    // The People and Groups dialog.
    void OnPeople();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CKestrovaneDlg* m_window;
    CDeviceOperations* m_deviceOperations;
};
