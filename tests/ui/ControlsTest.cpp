/*
 * Tests custom controls on real widgets: the picture button's hover look, text cut short with
 * three dots, CDialogLook::FitText's cut-off point, and the list control's rows, hidden column,
 * check square and highlight. Each test builds its widgets directly; where painting or mouse input
 * matters, it shows them and waits until the window is exposed.
 */
#include "support/TestProgramDir.h"
#include "ui/DialogLook.h"
#include "ui/ImgButton.h"
#include "ui/MyListCtrl.h"
#include "ui/TransparentStatic.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {
class ControlsTest : public testing::Test {
protected:
    TestProgramDir dir;
};

TEST_F(ControlsTest, ButtonSwitchesPictureAndColourWithTheMouse)
{
    QWidget window;
    window.resize(200, 100);
    CImgButton button(QStringLiteral("Add"), &window);
    button.setGeometry(10, 10, 84, 39);
    button.SetLook(QStringLiteral("ButtonCommonInactive.png"),
                   QStringLiteral("ButtonCommonActive.png"), button.font(), -10);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Under the mouse as the window opens: normal until the mouse moves.
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), button.mapToGlobal(QPointF(20, 20)));
    QApplication::sendEvent(&button, &enter);
    EXPECT_FALSE(button.IsHover());
    EXPECT_TRUE(
        button.CurrentImage().endsWith(QStringLiteral("Resources/UI/ButtonCommonInactive.png")));
    // Only the mouse move turns on hover and switches to the active picture.
    QTest::mouseMove(&button, QPoint(20, 20));
    EXPECT_TRUE(button.IsHover());
    EXPECT_TRUE(button.CurrentImage().endsWith(QStringLiteral("ButtonCommonActive.png")));
    // A leave event turns hover off and restores the inactive picture.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.IsHover());
    EXPECT_TRUE(button.CurrentImage().endsWith(QStringLiteral("ButtonCommonInactive.png")));
}

TEST_F(ControlsTest, TextsTooWideEndWithDotsAndMissingPicturesStillWork)
{
    CImgButton button(QStringLiteral("Update From Device And Much More"));
    button.resize(60, 30);
    // Both picture paths are missing, yet the button must still take a click and paint a non-null
    // grab.
    button.SetImages(QStringLiteral("/nonexistent/a.png"), QStringLiteral("/nonexistent/b.png"));
    EXPECT_TRUE(button.DisplayedText().endsWith(QStringLiteral("...")));
    QSignalSpy clicked(&button, &QPushButton::clicked);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(button.grab().isNull());

    CTransparentStatic heading(QStringLiteral("A heading far too long for its little bar"));
    heading.resize(80, 20);
    EXPECT_TRUE(heading.DisplayedText().endsWith(QStringLiteral("...")));
    heading.setText(QStringLiteral("Modify Rfcard"));
    // After the text changes and the bar widens to 300 pixels, the whole text shows without dots.
    heading.resize(300, 20);
    EXPECT_EQ(heading.DisplayedText(), QStringLiteral("Modify Rfcard"));
}

TEST_F(ControlsTest, CellTextIsShortenedWithThreeDotsToFit)
{
    const QFontMetrics metrics(QApplication::font());
    const QString name = QStringLiteral("Maria Lopez-Fernandez de Cruz");
    // FitText keeps the longest start of the name that fits in 86 pixels together with "...".
    const QString shown = CDialogLook::FitText(metrics, name, 86);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("...")));
    EXPECT_LE(metrics.horizontalAdvance(shown), 86);
    EXPECT_TRUE(name.startsWith(shown.chopped(3)));
    // The next character of the name, at index shown.size() - 3, added before the dots must
    // overflow 86 pixels, so no longer prefix would fit; a short name such as "Tom" comes back
    // unchanged.
    EXPECT_GT(metrics.horizontalAdvance(shown.chopped(3) + name[shown.size() - 3] +
                                        QStringLiteral("...")),
              86);
    EXPECT_EQ(CDialogLook::FitText(metrics, QStringLiteral("Tom"), 86), QStringLiteral("Tom"));
}

TEST_F(ControlsTest, ListRowsKeepTheirHeightSelectionAndToggleOnlyInTheSquare)
{
    QWidget window;
    window.resize(400, 300);
    CMyListCtrl list(&window);
    list.setGeometry(0, 0, 400, 300);
    list.SetCheckBoxes(true);
    // Column 0 has no title and is 30 wide for the check boxes; the ID column's width of 0 hides
    // it, as the isColumnHidden check confirms.
    list.SetColumns({{QString(), 30}, {QStringLiteral("ID"), 0}, {QStringLiteral("Name"), 90}});
    list.SetRowHeight(25);
    list.Model()->SetRows(
        {{QString(), QStringLiteral("7"), QStringLiteral("A very long card holder name")},
         {QString(), QStringLiteral("8"), QStringLiteral("Bo")}});
    QLineEdit other(&window);
    other.setGeometry(0, 310, 50, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(list.rowHeight(0), 25);
    EXPECT_TRUE(list.isColumnHidden(1));
    EXPECT_EQ(list.Model()->Text(0, 2), QStringLiteral("A very long card holder name"));

    // The 13-by-13 square in row 1 toggles the check on each click and also selects that row.
    const QRect square = list.CheckSquare(1);
    EXPECT_EQ(square.size(), QSize(13, 13));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, square.center());
    EXPECT_TRUE(list.Model()->IsChecked(1));
    EXPECT_EQ(list.SelectedRow(), 1);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, square.center());
    EXPECT_FALSE(list.Model()->IsChecked(1));

    // Elsewhere in the row, even in column 0, a click only selects.
    const QRect name = list.visualRect(list.Model()->index(0, 2));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, name.center());
    // Six pixels right of the square, still in column 0 of row 0, a click only selects.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      QPoint(square.right() + 6, name.center().y()));
    EXPECT_FALSE(list.Model()->IsChecked(0));
    EXPECT_EQ(list.SelectedRow(), 0);

    // The highlight stays when the focus moves away.
    other.setFocus();
    ASSERT_FALSE(list.hasFocus());
    const QImage shot = list.viewport()->grab().toImage();
    // A pixel just inside the selected name cell keeps the Active highlight colour after the focus
    // moves to the line edit.
    EXPECT_EQ(shot.pixelColor(name.left() + 2, name.top() + 2),
              list.palette().color(QPalette::Active, QPalette::Highlight));
}
} // namespace
