#pragma once
#include "ui/FramelessDlg.h"
#include "ui/UiMailbox.h"
#include "usecase/People.h"
#include "usecase/SiteTransfers.h"

#include <thread>

class CImgButton;
class CMyListCtrl;
class QLabel;
class QLineEdit;

// People and Groups: the card holders with their codes (a code typed or read
// from the card reader), the access groups with their days, hours and the
// devices they open (checked, with the door digits of each), who belongs to
// which, and each device's list as they make it, shown per device before
// "Apply" stores it and sends each changed device its list.
class CPeopleDlg : public CFramelessDlg {
    Q_OBJECT
public:
    enum PlanColumn {
        kPlanDevice,
        kPlanAdd,
        kPlanChange,
        kPlanRemove,
        kPlanConflicts,
        kPlanResult
    };

    explicit CPeopleDlg(QWidget* parent = nullptr);
    ~CPeopleDlg() override;

    CMyListCtrl* PeopleList() const { return m_people; }
    CMyListCtrl* GroupList() const { return m_groups; }
    CMyListCtrl* DeviceList() const { return m_devices; }
    CMyListCtrl* PlanList() const { return m_plan; }
    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* CodeEdit() const { return m_code; }
    QLineEdit* UntilEdit() const { return m_until; }
    QLineEdit* NoteEdit() const { return m_note; }
    QLineEdit* GroupNameEdit() const { return m_groupName; }
    QLineEdit* DaysEdit() const { return m_days; }
    QLineEdit* StartEdit() const { return m_start; }
    QLineEdit* EndEdit() const { return m_end; }
    QLineEdit* DoorsEdit() const { return m_doors; }
    CImgButton* ReadButton() const { return m_read; }
    CImgButton* AddPersonButton() const { return m_addPerson; }
    CImgButton* AddCardButton() const { return m_addCard; }
    CImgButton* SavePersonButton() const { return m_savePerson; }
    CImgButton* RemovePersonButton() const { return m_removePerson; }
    CImgButton* RemoveGroupButton() const { return m_removeGroup; }
    CImgButton* AddGroupButton() const { return m_addGroup; }
    CImgButton* JoinButton() const { return m_join; }
    CImgButton* LeaveButton() const { return m_leave; }
    CImgButton* SetDevicesButton() const { return m_setDevices; }
    CImgButton* PlanButton() const { return m_planButton; }
    CImgButton* ApplyButton() const { return m_apply; }
    QLabel* SummaryLabel() const { return m_summary; }
    bool IsRunning() const { return m_running; }

public slots:
    void OnRead();
    void OnAddPerson();
    void OnAddCard();
    void OnSavePerson();
    void OnRemovePerson();
    void OnRemoveGroup();
    void OnAddGroup();
    void OnJoin();
    void OnLeave();
    void OnSetDevices();
    void OnPlan();
    void OnApply();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The people and groups read again, the selections kept by name.
    void Reload();
    // The chosen group's devices checked, with their doors.
    void ShowGroupDevices();
    QString SelectedPerson() const;
    QString SelectedGroup() const;
    // Shows a use case's outcome: its message in the summary line, a failure in a box.
    bool Shown(const Outcome& outcome);
    void SetRunning(bool running);
    void Pushed(const FleetSummary& summary);

    CMyListCtrl* m_people;
    CMyListCtrl* m_groups;
    CMyListCtrl* m_devices;
    CMyListCtrl* m_plan;
    QLineEdit* m_name;
    QLineEdit* m_code;
    QLineEdit* m_until;
    QLineEdit* m_note;
    QLineEdit* m_groupName;
    QLineEdit* m_days;
    QLineEdit* m_start;
    QLineEdit* m_end;
    QLineEdit* m_doors;
    CImgButton* m_read;
    CImgButton* m_addPerson;
    CImgButton* m_addCard;
    CImgButton* m_savePerson;
    CImgButton* m_removePerson;
    CImgButton* m_addGroup;
    CImgButton* m_join;
    CImgButton* m_leave;
    CImgButton* m_removeGroup;
    CImgButton* m_setDevices;
    CImgButton* m_planButton;
    CImgButton* m_apply;
    CImgButton* m_closeDialog;
    QLabel* m_summary;
    PeopleModel m_model;
    std::vector<DeviceRecord> m_deviceRows; // one per row of the device list
    std::vector<DeviceRecord> m_planRows;   // one per row of the plan
    CSiteTransfers m_engine;
    CUiMailbox* m_mailbox = new CUiMailbox(this);
    std::thread m_worker;
    bool m_running = false;
};
