// What a screen reader learns of the window and of every dialog, read through
// QAccessible as the platform's bridge reads it: every control that takes the
// focus has a name (its text, its label, or what a picture-only button does),
// the lists have rows and cells, and a message box is announced.
#include "DialogSet.h"
#include "GuiHelpers.h"
#include "Names.h"
#include "support/TestProgramDir.h"
#include "ui/ImgButton.h"
#include "ui/KestrovaneDlg.h"
#include "ui/MessageBoxes.h"
#include "ui/MyListCtrl.h"
#include "ui/TransparentStatic.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class AccessibilityTest : public testing::Test {
protected:
    void SetUp() override
    {
        CMessageBoxes::SetTestMode(true);
        StoreLobbyWithACard();
    }
    void TearDown() override { CMessageBoxes::SetTestMode(false); }

    TestProgramDir m_dir;
};

TEST_F(AccessibilityTest, EveryControlOfTheWindowAndTheDialogsHasAName)
{
    CKestrovaneDlg main(CKestrovaneDlg::CoreHooks{});
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    EXPECT_EQ(Nameless(&main).join(u'\n').toStdString(), "") << "main window";
    // The picture-only buttons are named by what they do.
    EXPECT_EQ(Name(main.Button(CKestrovaneDlg::IDC_NEXT_PAGE)), QStringLiteral("Next Page"));
    EXPECT_EQ(Name(main.Field(CKestrovaneDlg::IDC_DEVICE_IP)), QStringLiteral("IP:"));
    EXPECT_EQ(Name(main.CardList()), QStringLiteral("RfcardInfo List"));

    for (const auto& [name, make] : EveryDialog()) {
        const std::unique_ptr<QDialog> dialog = make();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get())) << name;
        EXPECT_FALSE(Name(dialog.get()).isEmpty()) << name;
        // The heading band reaches the right edge, under the close button.
        if (auto* frame = qobject_cast<CFramelessDlg*>(dialog.get())) {
            const QRectF band = frame->Heading()->PictureRect().translated(frame->Heading()->pos());
            EXPECT_GE(band.right(), dialog->width() - 1) << name << ": heading band ends short";
        }
        EXPECT_EQ(Nameless(dialog.get()).join(u'\n').toStdString(), "") << name;
    }
}

// The walk sees a nameless picture button for what it is.
TEST_F(AccessibilityTest, TheWalkFindsANamelessPictureButton)
{
    CKestrovaneDlg main(CKestrovaneDlg::CoreHooks{});
    main.show();
    main.Button(CKestrovaneDlg::IDC_GO_PAGE)->SetPictureName(QString());
    EXPECT_EQ(Nameless(&main),
              QStringList{QStringLiteral("CImgButton at %1,%2")
                              .arg(main.Button(CKestrovaneDlg::IDC_GO_PAGE)->x())
                              .arg(main.Button(CKestrovaneDlg::IDC_GO_PAGE)->y())});
}

TEST_F(AccessibilityTest, TheCardListShowsItsRowsCellsAndHeadings)
{
    CKestrovaneDlg main(CKestrovaneDlg::CoreHooks{});
    main.show();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(main.CardList());
    ASSERT_TRUE(face);
    EXPECT_EQ(face->role(), QAccessible::Table);
    QAccessibleTableInterface* table = face->tableInterface();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rowCount(), 1);
    const int nameColumn = 3;
    QAccessibleInterface* cell = table->cellAt(0, nameColumn);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("Anna Berg"));
    EXPECT_EQ(table->columnDescription(nameColumn), QStringLiteral("Name"));
    // The check boxes' column is named for a screen reader, and only for it.
    QAccessibleInterface* box = table->cellAt(0, 0);
    ASSERT_TRUE(box && box->tableCellInterface());
    const QList<QAccessibleInterface*> heading = box->tableCellInterface()->columnHeaderCells();
    ASSERT_EQ(heading.size(), 1);
    EXPECT_EQ(heading[0]->text(QAccessible::Name), QStringLiteral("Selected"));
    // Qt makes the heading cells for the caller and keeps none of them (the
    // screen reader's bridge registers those it hands on): registered here
    // only to be deleted.
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(heading[0]));
    EXPECT_EQ(main.CardList()->Model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              QString());
}

TEST_F(AccessibilityTest, TheButtonsAnswerAsButtonsAndPressWhenAsked)
{
    CKestrovaneDlg main(CKestrovaneDlg::CoreHooks{});
    main.show();
    CImgButton* next = main.Button(CKestrovaneDlg::IDC_NEXT_PAGE);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(next);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->role(), QAccessible::Button);
    ASSERT_TRUE(face->actionInterface());
    EXPECT_TRUE(
        face->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    bool pressed = false;
    QObject::connect(next, &QPushButton::clicked, [&] { pressed = true; });
    // The press is shown before it acts, as a click with the Space key is.
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(WaitUntil([&] { return pressed; }));
}

// Raised as an alert too, which only a platform bridge hears (the screen-reader check).
TEST_F(AccessibilityTest, AMessageBoxIsNamedByItsCaptionAndDescribedByItsText)
{
    CConfirmDlg box;
    box.SetCaption(kMsgCaption);
    box.SetMessage(QStringLiteral("The device was added."));
    box.SetStyle(kMsgStyleOk);
    box.Prepare();
    box.show();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&box);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->text(QAccessible::Description), QStringLiteral("The device was added."));
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Kestrovane System"));
}

} // namespace
