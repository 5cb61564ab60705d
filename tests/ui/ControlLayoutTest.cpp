// The layout helper on real widgets: where texts fit, the design stands; a
// longer text grows its control and moves what comes after it; edges, boxes
// and the window follow; fonts stay as they are.
#include "ui/ControlLayout.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

// One control to build: its widget kind, its text and the rectangle the design gives it before
// Fit().
struct Control {
    enum Kind { kButton, kLabel, kCheck, kGroup, kField } kind;
    QString text;
    QRect design;
};

// Creates the widget as a child of window, which owns it; the nullptr return is reached only for a
// value outside the enum.
QWidget* Make(const Control& c, QWidget* window)
{
    switch (c.kind) {
    case Control::kButton:
        return new QPushButton(c.text, window);
    case Control::kLabel:
        return new QLabel(c.text, window);
    case Control::kCheck:
        return new QCheckBox(c.text, window);
    case Control::kGroup:
        return new QGroupBox(c.text, window);
    case Control::kField:
        return new QLineEdit(c.text, window);
    }
    return nullptr;
}

// A text wide enough that any control holding it must grow past its design width.
const QString kLong = QStringLiteral("Remove From All Devices And Every Group...");

// One layout scenario: the window's design size, the controls in placing order, and a check that
// runs after Fit().
struct Case {
    const char* name;
    QSize window;
    std::vector<Control> controls;
    // What Fit() is to make of the controls (in the order of `controls`) and the window.
    std::function<void(const std::vector<QWidget*>& w, const QWidget& window)> check;
};

TEST(ControlLayoutTest, ControlsGrowWithTheirTextsAndTheRestMakesRoom)
{
    const Case cases[] = {
        {"texts that fit stay where the design puts them",
         {400, 120},
         {{Control::kButton, QStringLiteral("OK"), {10, 10, 80, 30}},
          {Control::kButton, QStringLiteral("Cancel"), {100, 10, 80, 30}},
          {Control::kLabel, QStringLiteral("Name:"), {10, 50, 80, 20}},
          {Control::kCheck, QStringLiteral("On"), {100, 50, 80, 20}},
          {Control::kField, QString(), {190, 50, 200, 20}}},
         [](const std::vector<QWidget*>& w, const QWidget& window) {
             EXPECT_EQ(w[0]->geometry(), QRect(10, 10, 80, 30));
             EXPECT_EQ(w[1]->geometry(), QRect(100, 10, 80, 30));
             EXPECT_EQ(w[2]->geometry(), QRect(10, 50, 80, 20));
             EXPECT_EQ(w[3]->geometry(), QRect(100, 50, 80, 20));
             EXPECT_EQ(w[4]->geometry(), QRect(190, 50, 200, 20));
             EXPECT_EQ(window.size(), QSize(400, 120));
         }},
        {"a long text grows its control, pushes the next one and widens the window",
         {300, 100},
         {{Control::kButton, kLong, {10, 10, 80, 30}},
          {Control::kButton, QStringLiteral("OK"), {100, 10, 80, 30}},
          {Control::kLabel, QStringLiteral("Below"), {10, 50, 80, 20}}},
         [](const std::vector<QWidget*>& w, const QWidget& window) {
             const int need = w[0]->sizeHint().width();
             // Makes sure the text really needs more than the design's 80 pixels, so the case
             // tests growth rather than an untouched design.
             ASSERT_GT(need, 80);
             EXPECT_EQ(w[0]->geometry(), QRect(10, 10, need, 30));
             // The gap between the two stays; the second keeps its size.
             EXPECT_EQ(w[1]->geometry(), QRect(10 + need + 10, 10, 80, 30));
             // Not in the row: it stays.
             EXPECT_EQ(w[2]->geometry(), QRect(10, 50, 80, 20));
             // The last control keeps the widest margin there is to the edge.
             EXPECT_EQ(window.width(), w[1]->geometry().right() + 1 + 18);
             EXPECT_EQ(window.height(), 100);
         }},
        {"a control at the far edge follows it, a wide one stretches",
         {200, 130},
         {{Control::kButton, kLong, {10, 10, 80, 30}},
          {Control::kButton, QStringLiteral("Close"), {110, 60, 80, 30}},
          {Control::kField, QString(), {10, 100, 180, 20}}},
         [](const std::vector<QWidget*>& w, const QWidget& window) {
             const int need = w[0]->sizeHint().width();
             // The grown button needs more than the 200-pixel design width, so the window widens
             // to 10 + need + 18. The Close button keeps its 10 pixels to the right edge, and the
             // field keeps 10 on each side, stretching to width - 20.
             ASSERT_GT(10 + need + 18, 200);
             EXPECT_EQ(window.width(), 10 + need + 18);
             EXPECT_EQ(w[1]->geometry(), QRect(window.width() - 10 - 80, 60, 80, 30));
             EXPECT_EQ(w[2]->geometry(), QRect(10, 100, window.width() - 20, 20));
             EXPECT_EQ(window.height(), 130);
         }},
        {"a box grows around a grown control and pushes what is beside it",
         {300, 120},
         {{Control::kGroup, QStringLiteral("Door"), {10, 10, 150, 80}},
          {Control::kCheck, kLong, {20, 30, 100, 20}},
          {Control::kButton, QStringLiteral("OK"), {170, 10, 80, 30}}},
         [](const std::vector<QWidget*>& w, const QWidget&) {
             // Here box is the check box, which keeps its top-left corner and only widens.
             const QRect box = w[1]->geometry();
             ASSERT_GT(box.width(), 100);
             EXPECT_EQ(box.topLeft(), QPoint(20, 30));
             // The group keeps its 40 pixels right of the check box.
             EXPECT_EQ(w[0]->geometry(), QRect(10, 10, box.right() + 1 + 40 - 10, 80));
             // The OK button was designed 10 pixels right of the group's right edge, at x = 170
             // against 160, and keeps that gap after the group grows.
             EXPECT_EQ(w[2]->geometry(), QRect(w[0]->geometry().right() + 1 + 10, 10, 80, 30));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        CControlLayout layout(&window);
        layout.SetSize(c.window, false);
        std::vector<QWidget*> widgets;
        std::vector<QFont> fonts;
        for (const Control& control : c.controls) {
            // Each widget is placed at its design rectangle and its font is recorded before Fit(),
            // so the font check compares against the font it had before layout.
            QWidget* w = Make(control, &window);
            layout.Place(w, control.design);
            widgets.push_back(w);
            fonts.push_back(w->font());
        }
        layout.Fit();
        c.check(widgets, window);
        // Room is made; no font is made smaller.
        for (size_t i = 0; i < widgets.size(); ++i)
            EXPECT_EQ(widgets[i]->font(), fonts[i]) << i;
        // Fitting again changes nothing.
        std::vector<QRect> placed;
        for (QWidget* w : widgets)
            placed.push_back(w->geometry());
        // A second Fit() must leave every geometry as the first one set it.
        layout.Fit();
        for (size_t i = 0; i < widgets.size(); ++i)
            EXPECT_EQ(widgets[i]->geometry(), placed[i]) << i;
    }
}

} // namespace
