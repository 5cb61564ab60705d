#pragma once
#include <QObject>

class CKestrovaneDlg;
class QMenu;

// Finding a card on every device: the card list's context menu (a right click
// or the menu key) offers it for the selected card, Ctrl+F anywhere in the
// main window for a code or name typed in. The People and Groups dialog is
// offered there too and on Ctrl+G. Owned by the main window.
class CCardSiteOperations : public QObject {
    Q_OBJECT
public:
    explicit CCardSiteOperations(CKestrovaneDlg* window);

    // The menu for the selected card row; the caller runs and deletes it.
    QMenu* MakeMenu();

public slots:
    // The find dialog for the selected card's code.
    void OnFindOnAllDevices();
    // The selected card's history: its code on every device.
    void OnHistory();
    // The find dialog, empty.
    void OnFind();
    // The People and Groups dialog; the card list read again after it.
    void OnPeople();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RunFind(const QString& text);

    CKestrovaneDlg* m_window;
};
