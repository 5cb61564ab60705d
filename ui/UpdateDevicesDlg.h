#pragma once
#include "ui/FramelessDlg.h"
#include "ui/UiMailbox.h"
#include "usecase/SiteTransfers.h"

#include <QVector>
#include <thread>

class CImgButton;
class CMyListCtrl;
class QLabel;
class QRadioButton;

// Updates many devices at once: every stored device with a check box (those
// on-line checked at opening), the direction, and per device a status cell
// that fills in while the fleet engine works through the checked ones on a
// thread of its own. Stop lets the running transfers end and starts no new
// one; the dialog will not close while transfers run.
class CUpdateDevicesDlg : public CFramelessDlg {
    Q_OBJECT
public:
    enum Column { kCheck, kId, kName, kIp, kOnline, kCredentials, kResult };

    // The texts of the Result and Credentials cells.
    static QString Waiting() { return tr("waiting"); }
    static QString Running() { return tr("running"); }
    static QString Done() { return tr("done"); }
    static QString NotStarted() { return tr("not started"); }
    static QString OwnCredentials() { return tr("own"); }

    explicit CUpdateDevicesDlg(QWidget* parent = nullptr);
    ~CUpdateDevicesDlg() override;

    CMyListCtrl* List() const { return m_list; }
    QRadioButton* ToDevices() const { return m_to; }
    QRadioButton* FromDevices() const { return m_from; }
    CImgButton* StartButton() const { return m_start; }
    CImgButton* StopButton() const { return m_stop; }
    CImgButton* CloseDialogButton() const { return m_closeDialog; }
    // Checks exactly the devices whose stored list has changes they have not
    // had yet (drawn as in the main window's list) and chooses To the devices.
    CImgButton* CheckPendingButton() const { return m_checkPending; }
    QLabel* SummaryLabel() const { return m_summary; }
    bool IsRunning() const { return m_running; }
    // Devices handled at once.
    void SetJobs(int jobs) { m_engine.SetJobs(jobs); }

public slots:
    void OnStart();
    void OnStop();
    void OnCheckPending();

protected:
private:
    void LoadDevices();
    void SetRunning(bool running);
    void Finished(const FleetSummary& summary, const QVector<int>& rows);

    CMyListCtrl* m_list;
    QRadioButton* m_to;
    QRadioButton* m_from;
    QLabel* m_summary;
    CImgButton* m_start;
    CImgButton* m_stop;
    CImgButton* m_closeDialog;
    CImgButton* m_checkPending;
    std::vector<DeviceRecord> m_devices; // one per row
    CSiteTransfers m_engine;
    // Progress and the end of a run, from the engine's threads to this one.
    CUiMailbox* m_mailbox = new CUiMailbox(this);
    std::thread m_worker;
    bool m_running = false;
};
