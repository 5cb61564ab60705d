#pragma once
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

// Places a window's controls where its design puts them (rectangles in
// pixels, from DialogUnits) and makes room for texts longer than the design
// allowed for: a translation, a larger font. Fit() gives each control at least
// the room its text needs in the font it is shown in; a control that grows
// pushes the controls to its right (and below it) along, a box grows around the
// controls it holds, controls in one column stay in one column, and the window
// grows so that every control keeps its margin to the window's edge. Controls
// at the right or bottom edge follow that edge, the wide ones stretch. Where
// every text fits its design place, every control stays where the design puts it.
// Fonts are never made smaller and texts never shortened.
class CControlLayout {
public:
    explicit CControlLayout(QWidget* window) : m_window(window) {}

    // The window's size in the design. `fixed`: the window keeps the size
    // Fit() gives it (a dialog the user cannot resize).
    void SetSize(const QSize& size, bool fixed);
    // kText: the control's text is the program's (a translation), and the
    // control grows to fit it. kData: its text is data or a message that
    // takes the room the design gives it (a status line).
    enum Content { kText, kData };
    // Puts `control` where the design has it, now; Fit() may move or grow it.
    // A control placed again takes the new place as its design.
    void Place(QWidget* control, const QRect& at, Content content = kText);
    // Lays the controls out anew from their design places and the room their
    // texts need now. Hidden controls keep their design place and push nothing.
    void Fit();

    // The room a control of the design size `design` needs for its text in its
    // font; an empty size for a control without a text of its own (fields and
    // lists show data).
    static QSize TextRoom(const QWidget* control, const QSize& design);

private:
    struct Entry {
        QPointer<QWidget> control;
        QRect design;
        Content content;
    };
    QWidget* m_window;
    QSize m_size;
    bool m_fixed = false;
    std::vector<Entry> m_entries;
};
