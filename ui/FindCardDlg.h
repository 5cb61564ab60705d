#pragma once
#include "ui/FramelessDlg.h"
#include "ui/UiMailbox.h"
#include "usecase/SiteCards.h"
#include "usecase/SiteTransfers.h"

#include <QVector>
#include <thread>

class CImgButton;
class CMyListCtrl;
class QLabel;
class QLineEdit;

// Finds a card on every device by its code or a part of its holder's name and
// lists each device that holds a matching card. "Remove From All Devices..."
// takes the chosen card's code (the selected row's, else the first row's) off
// every device that holds it, after a confirmation naming how many, and then
// sends each changed device its list on the fleet engine, a status cell per
// device as Update Devices shows them. "Add To Devices..." stores the chosen
// card on the devices checked in a list, with the card dialog's fields.
class CFindCardDlg : public CFramelessDlg {
    Q_OBJECT
public:
    enum Column { kId, kDevice, kIp, kCode, kName, kDoors, kUntil, kResult };

    explicit CFindCardDlg(const QString& text = QString(), QWidget* parent = nullptr);
    ~CFindCardDlg() override;

    QLineEdit* SearchEdit() const { return m_search; }
    CImgButton* FindButton() const { return m_find; }
    CImgButton* RemoveButton() const { return m_remove; }
    CImgButton* AddButton() const { return m_add; }
    CImgButton* CloseDialogButton() const { return m_closeDialog; }
    CMyListCtrl* List() const { return m_list; }
    QLabel* SummaryLabel() const { return m_summary; }
    bool IsRunning() const { return m_running; }
    void SetJobs(int jobs) { m_engine.SetJobs(jobs); }

public slots:
    void OnFind();
    void OnRemove();
    void OnAdd();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The card the buttons act on: the selected row's, else the first row's.
    const CardOnDevice* ChosenCard() const;
    void SetRunning(bool running);
    void Pushed(const FleetSummary& summary, const QVector<int>& rows);

    QLineEdit* m_search;
    CMyListCtrl* m_list;
    QLabel* m_summary;
    CImgButton* m_find;
    CImgButton* m_remove;
    CImgButton* m_add;
    CImgButton* m_closeDialog;
    std::vector<CardOnDevice> m_found; // one per row
    CSiteTransfers m_engine;
    CUiMailbox* m_mailbox = new CUiMailbox(this);
    std::thread m_worker;
    bool m_running = false;
};

// The stored devices with check boxes, for "Add To Devices...": OK takes the
// checked ones.
class CChooseDevicesDlg : public CFramelessDlg {
    Q_OBJECT
public:
    explicit CChooseDevicesDlg(const QString& heading, QWidget* parent = nullptr);
    CMyListCtrl* List() const { return m_list; }
    CImgButton* OkButton() const { return m_ok; }
    std::vector<DeviceRecord> Checked() const;

private:
    CMyListCtrl* m_list;
    CImgButton* m_ok;
    std::vector<DeviceRecord> m_devices; // one per row
};
