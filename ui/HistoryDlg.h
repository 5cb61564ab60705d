#pragma once
#include "ui/FramelessDlg.h"
#include "usecase/History.h"

#include <vector>

class CImgButton;
class CMyListCtrl;
class QLabel;
class QLineEdit;

// The recorded changes of one device, or of one card code on every device,
// newest first, a page at a time: each page is one indexed read, however long
// the history. The code and user fields narrow the list.
class CHistoryDlg : public CFramelessDlg {
    Q_OBJECT
public:
    enum Column { kTime, kUser, kHost, kProgram, kOperation, kDevice, kCode, kChange };
    static constexpr int kPageRows = 100;

    // A device's history (`deviceId` >= 0, named `deviceName` in the heading),
    // or a code's on every device (`deviceId` -1).
    CHistoryDlg(int deviceId, const QString& deviceName, const QString& code,
                QWidget* parent = nullptr);

    QLineEdit* CodeEdit() const { return m_code; }
    QLineEdit* UserEdit() const { return m_user; }
    CMyListCtrl* List() const { return m_list; }
    QLabel* PageLabel() const { return m_page; }
    CImgButton* FindButton() const { return m_find; }
    CImgButton* NewerButton() const { return m_newer; }
    CImgButton* OlderButton() const { return m_older; }

public slots:
    void OnFind();
    void OnNewest();
    void OnOlder();
    void OnNewer();

private:
    void ShowPage();

    int m_deviceId;
    QLineEdit* m_code;
    QLineEdit* m_user;
    CMyListCtrl* m_list;
    QLabel* m_page;
    CImgButton* m_find;
    CImgButton* m_newest;
    CImgButton* m_newer;
    CImgButton* m_older;
    CImgButton* m_closeDialog;
    HistoryFilter m_filter;
    // Where each page shown so far starts; the last is the page on screen.
    std::vector<HistoryCursor> m_starts;
    bool m_more = false; // a page follows the one on screen
};
