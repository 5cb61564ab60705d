#pragma once
#include "ui/FramelessDlg.h"
#include "usecase/SiteTransfers.h"

class CImgButton;
class CMyListCtrl;
class QLabel;

// Shows where a device's card list differs from the cards stored for it, by
// code: cards only on the device, cards only stored here, and cards whose
// fields differ, one row per differing field with both values. From here the
// user can bring either side in line with the other, or just close.
class CCompareDlg : public CFramelessDlg {
    Q_OBJECT
public:
    // What the dialog ended with (its exec() result).
    enum Choice { kClose = 0, kUpdateToDevice = 2, kUpdateFromDevice = 3 };
    enum Column { kCode, kName, kDifference, kOnDevice, kStored };

    CCompareDlg(const QString& deviceName, const CardListDiff& diff, QWidget* parent = nullptr);

    QLabel* SummaryLabel() const { return m_summary; }
    CMyListCtrl* List() const { return m_list; }
    CImgButton* UpdateToButton() const { return m_updateTo; }
    CImgButton* UpdateFromButton() const { return m_updateFrom; }
    CImgButton* CloseDialogButton() const { return m_closeDialog; }

private:
    void FillRows(const CardListDiff& diff);

    QLabel* m_summary;
    CMyListCtrl* m_list;
    CImgButton* m_updateTo;
    CImgButton* m_updateFrom;
    CImgButton* m_closeDialog;
};
