#pragma once
#include "ui/ControlLayout.h"

#include <QDialog>

class CImgButton;
class CTransparentStatic;
class QKeyEvent;
class QLabel;

// The frame of the program's dialogs: no caption bar but a heading bar of its
// own, optionally a close button at its right end that cancels the dialog,
// and a dark edge. The heading and the close button are the first children;
// each dialog places them. Dragging the heading moves the dialog, as a
// caption bar would: the window system moves it where it can (X11, Wayland),
// the dialog follows the pointer itself elsewhere.
class CFramelessDlg : public QDialog {
    Q_OBJECT
public:
    CTransparentStatic* Heading() const { return m_heading; }
    // Null in a dialog without one.
    CImgButton* CloseButton() const { return m_close; }
    // Cancels the dialog, unless HoldOpen holds it.
    void reject() override;
    // The dialog's size and its controls' places in the design; the controls
    // grow where their texts need more room when the dialog is shown, or at
    // FitControls().
    void SetDesignSize(const QSize& size) { m_layout.SetSize(size, true); }
    void Place(QWidget* control, const QRect& at,
               CControlLayout::Content content = CControlLayout::kText)
    {
        m_layout.Place(control, at, content);
    }
    void FitControls() { m_layout.Fit(); }

protected:
    enum CloseButtonChoice { kNoCloseButton, kWithCloseButton };

    CFramelessDlg(const QString& heading, CloseButtonChoice close, QWidget* parent);

    // The pictures and font of the heading bar and of the close button.
    void PrepareFrame();
    // Enter presses the button that has the focus, and otherwise ends the
    // dialog like its standard OK key; other keys work as in any dialog.
    void EnterPressesFocusedButton(QKeyEvent* event);
    // While `why` is not empty the dialog stays open: Escape, its close
    // buttons and the window system's close show `why` in `where` instead
    // (a dialog whose transfers are running). An empty `why` lets it close.
    void HoldOpen(QLabel* where, const QString& why);

    // Enter presses the button that has the focus, otherwise the default
    // button (where the dialog has one); Escape cancels.
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The close button comes last in the Tab order, after the dialog's own controls.
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CControlLayout m_layout{this};
    CTransparentStatic* m_heading;
    CImgButton* m_close = nullptr;
    // Where the pointer took the dialog, while it follows the pointer itself.
    QPoint m_grab;
    bool m_dragging = false;
    bool m_closeMovedLast = false;
    QLabel* m_holdWhere = nullptr;
    QString m_holdWhy;
};
