// The window and every dialog worked from the keyboard alone: each key goes
// to whichever widget has the focus, as a person's key presses do.
#include "DialogSet.h"
#include "GuiHelpers.h"
#include "support/TestProgramDir.h"
#include "ui/FileChooser.h"
#include "ui/ImgButton.h"
#include "ui/KestrovaneDlg.h"
#include "ui/MessageBoxes.h"
#include "ui/MyListCtrl.h"
#include "usecase/DeviceService.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>
#include <variant>

namespace {

// A key press, text typed, or Tab pressed until the focus is on the widget
// the dialog names (at most 80 times: a widget Tab never reaches fails).
struct Key {
    // Key codes are kept as int and cast to Qt::Key when pressed.
    int key;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
};
struct Type {
    QString text;
};
struct TabTo {
    // Picks the target from the dialog under test, so one case list serves dialogs made later.
    std::function<QWidget*(QDialog*)> target;
};
using Step = std::variant<Key, Type, TabTo>;

// The focused widget, else the active window, or null when neither exists. Tab loops compare this
// one, without the dialog fallback, against their target.
QWidget* Focus()
{
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus : QApplication::activeWindow();
}

// Where the keys go: the focus, or the dialog when it has none (it ended).
QWidget* Focus(QDialog* dialog)
{
    // Falling back to the dialog keeps a receiver for keys pressed after the focus is gone.
    QWidget* focus = Focus();
    return focus ? focus : dialog;
}

::testing::AssertionResult Press(const Step& step, QDialog* dialog)
{
    // Each step goes to whatever has the focus at that moment, so an earlier Tab decides where
    // later text lands.
    if (const auto* key = std::get_if<Key>(&step)) {
        QTest::keyClick(Focus(dialog), Qt::Key(key->key), key->mods);
    } else if (const auto* type = std::get_if<Type>(&step)) {
        QTest::keyClicks(Focus(dialog), type->text);
    } else {
        QWidget* target = std::get<TabTo>(step).target(dialog);
        // Stops as soon as the focus is on the target, so a TabTo on a widget that already has the
        // focus presses no Tab.
        for (int i = 0; i < 80 && Focus() != target; ++i)
            QTest::keyClick(Focus(dialog), Qt::Key_Tab);
        // Returned as an AssertionResult so that ASSERT_TRUE at the caller stops the case and
        // prints which widget was never reached.
        if (Focus() != target)
            return ::testing::AssertionFailure()
                   << "Tab never reaches " << target->metaObject()->className() << " "
                   << qPrintable(target->accessibleName());
    }
    return ::testing::AssertionSuccess();
}

void Activate(QWidget* window)
{
    // Shows the window, activates it and waits until it is active, so the first key goes to it. A
    // failed wait ends only this helper, not the test.
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

class KeyboardTest : public testing::Test {
protected:
    void SetUp() override
    {
        CMessageBoxes::SetTestMode(true);
        // The pre-incremented counter gives the devices numbers 1 and 2: MAC endings 01 and 02, IP
        // endings 11 and 12.
        for (const char* name : {"Lobby", "Garage"}) {
            DeviceRecord d;
            d.LocalName = QString::fromLatin1(name);
            d.MAC = QStringLiteral("0C1105AABB0%1").arg(++m_devices);
            d.IP = QStringLiteral("127.0.0.%1").arg(10 + m_devices);
            d.State = 1;
            CDbAccess::GetInstance()->InsertDevice(d);
        }
        // Twenty cards on the first device fill the main window's first page, which the page and
        // import tests rely on.
        AddCards(1, 20);
    }
    void TearDown() override
    {
        CMessageBoxes::SetTestMode(false);
        CFileChooser::ClearNextFileNames();
    }
    // m_cards runs across calls, so codes never repeat. The first 20 end in 00 to 19, and a later
    // AddCards(2, 1) gets 20.
    void AddCards(int device, int count)
    {
        for (int i = 0; i < count; ++i) {
            CardRecord c;
            // The first card of every call gets the name the find and people cases search for; the
            // rest are numbered from 1.
            c.Name = i == 0 ? QStringLiteral("Anna Berg") : QStringLiteral("Card %1").arg(i);
            c.Code = QStringLiteral("C3B2A1%1").arg(m_cards++, 2, 10, QLatin1Char('0'));
            c.Owner = OwnerKey(device);
            CDbAccess::GetInstance()->SaveCard(&c);
        }
    }
    // Read fresh from the device service on each call, so checks see the changes the keys made.
    static std::vector<DeviceRecord> Devices() { return CDeviceService::List(); }
    static QStringList Messages()
    {
        QStringList texts;
        for (const auto& call : CMessageBoxes::Calls())
            texts << call.text;
        return texts;
    }

    TestProgramDir m_dir;
    int m_devices = 0;
    int m_cards = 0;
};

// The state a dialog is checked for after its keys: Open means still visible, and the other two
// mean hidden with that result.
enum class Ends { Open, Accepted, Rejected };

struct KeyCase {
    const char* dialog; // its name in EveryDialog()
    std::vector<Step> keys;
    Ends ends;
    // What the keys did besides, checked once they are pressed; empty: nothing.
    std::function<void(QDialog*)> check;
};

TEST_F(KeyboardTest, EveryDialogIsFilledAndEndedByKeysAlone)
{
    // The cases share one store and run in order, so the device the first case adds and the rename
    // the third case makes are there for the rest. The dialogs' lambdas still hold the device and
    // card read when EveryDialog ran.
    const std::vector<KeyCase> cases = {
        // Fields, Tab to Add, Enter: added, the dialog stays; Escape ends it.
        {"add device",
         {Type{QStringLiteral("Hall")}, Key{Qt::Key_Tab}, Type{QStringLiteral("127.0.0.30")},
          Key{Qt::Key_Tab}, Type{QStringLiteral("0C1105AABB30")},
          TabTo{[](QDialog* d) { return static_cast<CDeviceAddDlg*>(d)->AddButton(); }},
          Key{Qt::Key_Return}},
         Ends::Open,
         [&](QDialog*) {
             // Two devices from SetUp plus the one added, which is last in the service's list.
             EXPECT_EQ(Devices().size(), 3u);
             EXPECT_EQ(Devices().back().LocalName, QStringLiteral("Hall"));
         }},
        {"add device", {Key{Qt::Key_Escape}}, Ends::Rejected, {}},
        {"modify device",
         {Key{Qt::Key_A, Qt::ControlModifier}, Type{QStringLiteral("Front Door")},
          TabTo{[](QDialog* d) { return static_cast<CDeviceModifyDlg*>(d)->ModifyButton(); }},
          Key{Qt::Key_Space}, Key{Qt::Key_Escape}},
         Ends::Rejected,
         [&](QDialog*) { EXPECT_EQ(Devices().front().LocalName, QStringLiteral("Front Door")); }},
        // The card dialog takes Enter and Escape; its close button ends it.
        {"add card",
         {Type{QStringLiteral("Tom Hale")}, Key{Qt::Key_Tab}, Type{QStringLiteral("C3B2A1FF")},
          TabTo{[](QDialog* d) { return static_cast<CRfcardAddDlg*>(d)->AddButton(); }},
          Key{Qt::Key_Space}, Key{Qt::Key_Return}, Key{Qt::Key_Escape}},
         Ends::Open,
         {}},
        {"add card",
         {TabTo{[](QDialog* d) {
              // The frameless base's close button, reached by Tab and pressed with Space, rejects
              // the dialog, while Return and Escape left it open in the case above.
              return static_cast<QWidget*>(static_cast<CFramelessDlg*>(d)->CloseButton());
          }},
          Key{Qt::Key_Space}},
         Ends::Rejected,
         {}},
        // Enter anywhere saves.
        {"settings",
         {TabTo{[](QDialog* d) { return static_cast<CHttpAuthSettingDlg*>(d)->UserEdit(); }},
          Type{QStringLiteral("admin")}, Key{Qt::Key_Tab}, Type{QStringLiteral("secret")},
          Key{Qt::Key_Return}},
         Ends::Accepted,
         [&](QDialog*) { EXPECT_EQ(Messages().size(), 1); }},
        {"device credentials", {Key{Qt::Key_Escape}}, Ends::Rejected, {}},
        {"copy", {Key{Qt::Key_Escape}}, Ends::Rejected, {}},
        {"message", {Key{Qt::Key_Return}}, Ends::Accepted, {}},
        {"question", {Key{Qt::Key_Escape}}, Ends::Rejected, {}},
        {"question", {Key{Qt::Key_Tab}, Key{Qt::Key_Space}}, Ends::Rejected, {}},
        // The progress box cannot be ended early.
        {"progress", {Key{Qt::Key_Escape}, Key{Qt::Key_Return}}, Ends::Open, {}},
        // Enter in the search box finds, and never ends the dialog.
        {"find",
         {Key{Qt::Key_A, Qt::ControlModifier}, Type{QStringLiteral("Anna")}, Key{Qt::Key_Return}},
         Ends::Open,
         [](QDialog* d) {
             // At least one row is expected, because SetUp's first card carries the searched name.
             EXPECT_GE(static_cast<CFindCardDlg*>(d)->List()->Model()->RowCount(), 1);
         }},
        {"find", {Key{Qt::Key_Escape}}, Ends::Rejected, {}},
        // Arrows pick a device, Space checks it, Enter takes the choice.
        {"choose devices",
         {TabTo{[](QDialog* d) {
              // Tab reaches the list itself, and Down then moves from the first device to the
              // second.
              return static_cast<QWidget*>(static_cast<CChooseDevicesDlg*>(d)->List());
          }},
          Key{Qt::Key_Down}, Key{Qt::Key_Space}, Key{Qt::Key_Return}},
         Ends::Accepted,
         [](QDialog* d) {
             const auto chosen = static_cast<CChooseDevicesDlg*>(d)->Checked();
             ASSERT_EQ(chosen.size(), 1u);
             // Garage is the second device, whatever the earlier cases did to the first.
             EXPECT_EQ(chosen[0].LocalName, QStringLiteral("Garage"));
         }},
        {"update devices", {Key{Qt::Key_Escape}}, Ends::Rejected, {}},
        {"compare", {Key{Qt::Key_Return}}, Ends::Rejected, {}},
        {"device history",
         {TabTo{[](QDialog* d) {
              return static_cast<QWidget*>(static_cast<CHistoryDlg*>(d)->CodeEdit());
          }},
          Type{QStringLiteral("NOSUCH")}, Key{Qt::Key_Return}},
         Ends::Open,
         [](QDialog* d) {
             // A code that no card has gives an empty list and leaves the dialog open.
             EXPECT_EQ(static_cast<CHistoryDlg*>(d)->List()->Model()->RowCount(), 0);
         }},
        {"card history", {Key{Qt::Key_Escape}}, Ends::Rejected, {}},
        {"people",
         {TabTo{[](QDialog* d) {
              // The people dialog's name field: Return runs the search and Escape then ends the
              // dialog.
              return static_cast<QWidget*>(static_cast<CPeopleDlg*>(d)->NameEdit());
          }},
          Type{QStringLiteral("Anna")}, Key{Qt::Key_Return}, Key{Qt::Key_Escape}},
         Ends::Rejected,
         {}},
    };

    // Keyed by name so cases can refer to dialogs in any order. EveryDialog runs once, after SetUp
    // has filled the store.
    std::map<std::string, DialogMaker> makers;
    for (auto& [name, make] : EveryDialog())
        makers[name] = make;
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.dialog);
        CMessageBoxes::ClearCalls();
        ASSERT_TRUE(makers.count(c.dialog));
        // A new dialog for every case, so no state carries over from one case to the next.
        const std::unique_ptr<QDialog> dialog = makers[c.dialog]();
        // -1 is neither Accepted nor Rejected, so a result check cannot pass on a value the dialog
        // never set.
        dialog->setResult(-1);
        // The dialog is shown, not exec'd: keys are sent from here with no nested event loop, and
        // a dialog that ends is hidden.
        Activate(dialog.get());
        for (const Step& step : c.keys)
            ASSERT_TRUE(Press(step, dialog.get()));
        switch (c.ends) {
        case Ends::Open:
            EXPECT_TRUE(dialog->isVisible());
            break;
        case Ends::Accepted:
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
            break;
        case Ends::Rejected:
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_EQ(dialog->result(), QDialog::Rejected);
            break;
        }
        // The extra check runs after the visibility checks, while the dialog is still alive.
        if (c.check)
            c.check(dialog.get());
    }
}

class MainWindowKeys : public KeyboardTest {
protected:
    void SetUp() override
    {
        KeyboardTest::SetUp();
        // One card for device 2, so the window's card list shows exactly one row when that device
        // is picked.
        AddCards(2, 1);
        // The CoreHooks are default-constructed, so the window is built with no hooks set.
        m_window = std::make_unique<CKestrovaneDlg>(CKestrovaneDlg::CoreHooks{});
        Activate(m_window.get());
    }
    ::testing::AssertionResult TabTo(QWidget* target)
    {
        // Wraps the target in a step and tabs on the window. The global qualifier names the step
        // struct, which this member's own name hides.
        return Press(::TabTo{[target](QDialog*) { return target; }}, m_window.get());
    }

    std::unique_ptr<CKestrovaneDlg> m_window;
};

TEST_F(MainWindowKeys, ArrowsInTheDeviceListShowTheDeviceAsAClickDoes)
{
    CKestrovaneDlg& w = *m_window;
    ASSERT_TRUE(TabTo(w.DeviceList()));
    // Tabbing into the device list leaves the first row selected.
    EXPECT_EQ(w.SelectedDeviceRow(), 0);
    QTest::keyClick(Focus(), Qt::Key_Down);
    EXPECT_EQ(w.SelectedDeviceRow(), 1);
    EXPECT_EQ(w.Field(CKestrovaneDlg::IDC_DEVICE_NAME)->text(), QStringLiteral("Garage"));
    ASSERT_EQ(w.CardList()->Model()->RowCount(), 1);
    QTest::keyClick(Focus(), Qt::Key_Up);
    EXPECT_EQ(w.Field(CKestrovaneDlg::IDC_DEVICE_NAME)->text(), QStringLiteral("Lobby"));
    // The first device's twenty cards fill the whole page.
    EXPECT_EQ(w.CardList()->Model()->RowCount(), CKestrovaneDlg::kPageSize);
}

TEST_F(MainWindowKeys, AddImportAndThePageArrowsAnswerTheKeyboard)
{
    CKestrovaneDlg& w = *m_window;
    // Add: the device dialog opens, Escape ends it and the window stays.
    bool added = false;
    WhenModalOpens<CDeviceAddDlg>([&](CDeviceAddDlg* d) {
        added = true;
        // Escape goes to the dialog's focus widget, or to the dialog itself when no widget has the
        // focus.
        QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Escape);
        EXPECT_FALSE(d->isVisible());
    });
    ASSERT_TRUE(TabTo(w.Button(CKestrovaneDlg::IDC_ADD_DEVICE)));
    QTest::keyClick(Focus(), Qt::Key_Space);
    EXPECT_TRUE(added);
    EXPECT_TRUE(w.isVisible());
    // The test platform hands the focus back to no window of its own accord.
    Activate(&w);

    // Adding a device leaves none selected: Home picks the first.
    ASSERT_TRUE(TabTo(w.DeviceList()));
    QTest::keyClick(Focus(), Qt::Key_Home);
    ASSERT_EQ(w.SelectedDeviceRow(), 0);

    // Import, with the file the chooser would give.
    const QString file = m_dir.File(QStringLiteral("more.csv"));
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    // A header line and one card: the first device's twenty cards become twenty-one, so the page
    // indicator shows a second page.
    csv.write("Code,Name\r\nD1,Dora\r\n");
    csv.close();
    CFileChooser::SetNextFileName(file);
    ASSERT_TRUE(TabTo(w.Button(CKestrovaneDlg::IDC_IMPORT)));
    QTest::keyClick(Focus(), Qt::Key_Space);
    // The page count and the message are checked right after the key, with no wait.
    EXPECT_EQ(w.PageIndicator()->text(), QStringLiteral("Page:1/2"));
    EXPECT_EQ(CMessageBoxes::Calls().back().text, QStringLiteral("Importing succeeded."));
    Activate(&w); // after the progress box

    // The page arrows, and the focus frame the keyboard gives them.
    CImgButton* next = w.Button(CKestrovaneDlg::IDC_NEXT_PAGE);
    ASSERT_TRUE(TabTo(next));
    EXPECT_TRUE(next->ShowsFocusFrame());
    QTest::keyClick(Focus(), Qt::Key_Space);
    EXPECT_EQ(w.CurrentPage(), 2);
    ASSERT_TRUE(TabTo(w.Button(CKestrovaneDlg::IDC_FIRST_PAGE)));
    QTest::keyClick(Focus(), Qt::Key_Space);
    EXPECT_EQ(w.CurrentPage(), 1);
    // Moving the keyboard focus to First Page clears the frame on Next.
    EXPECT_FALSE(next->ShowsFocusFrame());
    // A click gives no frame.
    QTest::mouseClick(next, Qt::LeftButton);
    next->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(next->ShowsFocusFrame());
}

TEST_F(MainWindowKeys, TheMenuKeyOpensTheCardMenuAtTheSelectedRow)
{
    CKestrovaneDlg& w = *m_window;
    ASSERT_TRUE(TabTo(w.CardList()));
    QTest::keyClick(Focus(), Qt::Key_Down);
    QTest::keyClick(Focus(), Qt::Key_Down);
    // Two Downs from the focused list; the row that ends up selected is the one the menu must sit
    // beside.
    const int row = w.CardList()->SelectedRow();
    ASSERT_GE(row, 0);
    // Both keyboard ways to the context menu are checked: the menu key and Shift+F10.
    for (Key key : {Key{Qt::Key_Menu}, Key{Qt::Key_F10, Qt::ShiftModifier}}) {
        QTest::keyClick(Focus(), Qt::Key(key.key), key.mods);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->actions().size(), 3);
        // Beside the selected row.
        const QRect rowPlace(
            w.CardList()->viewport()->mapToGlobal(
                w.CardList()->visualRect(w.CardList()->Model()->index(row, 0)).topLeft()),
            QSize(w.CardList()->viewport()->width(), w.CardList()->rowHeight(row)));
        // The menu's top left must fall inside the selected row's rectangle on screen, built from
        // the row's top left mapped out of the viewport, the viewport width and the row height.
        EXPECT_TRUE(rowPlace.contains(menu->pos())) << menu->pos().x() << "," << menu->pos().y();
        QTest::keyClick(menu, Qt::Key_Escape);
        EXPECT_FALSE(menu->isVisible());
    }
    // Space checks the selected card.
    QTest::keyClick(Focus(), Qt::Key_Space);
    // Space checks exactly the selected row and no other.
    EXPECT_EQ(w.CardList()->Model()->CheckedRows(), QVector<int>{row});
}

} // namespace
