// Every text a person reads in the window and its dialogs goes through the
// translation: under the tests' pseudo-translation ("[Ŭþðåŧé ~~~]") no visible
// text of a control may still read as its English source. Data (names, codes,
// addresses in fields and list cells) is not looked at. And the texts, a third
// longer than in English, fit: no text cut or set smaller, no control out of
// its window or over another, every window on the screen, every control
// named. Runs once per screen scale (QT_SCALE_FACTOR 1, 1.5 and 2, set by ctest).
#include "DialogSet.h"
#include "Names.h"
#include "TextRoom.h"
#include "base/MessageBox.h"
#include "fleet/CardListDiff.h"
#include "store/DbAccess.h"
#include "support/TestProgramDir.h"
#include "ui/CompareDlg.h"
#include "ui/ConfirmDlg.h"
#include "ui/CopyRfcardDlg.h"
#include "ui/DeviceAddDlg.h"
#include "ui/DeviceModifyDlg.h"
#include "ui/FindCardDlg.h"
#include "ui/HistoryDlg.h"
#include "ui/HttpAuthSettingDlg.h"
#include "ui/KestrovaneDlg.h"
#include "ui/MessageBoxes.h"
#include "ui/MyListCtrl.h"
#include "ui/RfcardAddDlg.h"
#include "ui/UpdateDevicesDlg.h"
#include "ui/WaitDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QTranslator>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

class PseudoTranslation : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_translator = new QTranslator(qApp);
        ASSERT_TRUE(s_translator->load(QStringLiteral(KV_PSEUDO_QM))) << KV_PSEUDO_QM;
        QCoreApplication::installTranslator(s_translator);
    }
    static void TearDownTestSuite()
    {
        QCoreApplication::removeTranslator(s_translator);
        delete s_translator;
    }
    void SetUp() override
    {
        CMessageBoxes::SetTestMode(true);
        StoreLobbyWithACard();
    }
    void TearDown() override { CMessageBoxes::SetTestMode(false); }

    // Texts with a letter that carry no pseudo-translation's closing "~]".
    static void Check(const QObject* where, const QString& text, QStringList& found)
    {
        static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
        if (text.contains(letter) && !text.contains(QStringLiteral("~]")) && text != u"Kestrovane")
            found << QStringLiteral("%1 \"%2\"")
                         .arg(QLatin1String(where->metaObject()->className()), text);
    }

    // A list's headings and its tool tips; its cells are data.
    static void CheckList(CMyListCtrl* list, QStringList& found)
    {
        const QAbstractItemModel* model = list->Model();
        for (int c = 0; c < model->columnCount(); ++c) {
            for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)})
                Check(list, model->headerData(c, Qt::Horizontal, role).toString(), found);
            for (int r = 0; r < model->rowCount(); ++r)
                Check(list, model->index(r, c).data(Qt::ToolTipRole).toString(), found);
        }
    }

    static QStringList Untranslated(QWidget* window)
    {
        QStringList found;
        Check(window, window->windowTitle(), found);
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(window))
                continue;
            Check(w, w->toolTip(), found);
            if (auto* label = qobject_cast<QLabel*>(w))
                Check(w, label->text(), found);
            else if (auto* button = qobject_cast<QAbstractButton*>(w))
                Check(w, button->text(), found);
            else if (auto* group = qobject_cast<QGroupBox*>(w))
                Check(w, group->title(), found);
            else if (auto* combo = qobject_cast<QComboBox*>(w))
                for (int i = 0; i < combo->count(); ++i)
                    Check(w, combo->itemText(i), found);
            else if (auto* list = qobject_cast<CMyListCtrl*>(w))
                CheckList(list, found);
        }
        return found;
    }

    // The actions of the context menu a list opens over its first row.
    static QStringList UntranslatedMenu(CMyListCtrl* list)
    {
        const QPoint at = list->visualRect(list->Model()->index(0, 2)).center();
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &request);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return {QStringLiteral("no context menu")};
        QStringList found;
        for (const QAction* action : menu->actions())
            Check(action, action->text(), found);
        menu->close();
        return found;
    }

    TestProgramDir m_dir;
    static inline QTranslator* s_translator = nullptr;
};

TEST_F(PseudoTranslation, NoControlOfTheWindowOrADialogShowsItsSourceText)
{
    CKestrovaneDlg main(CKestrovaneDlg::CoreHooks{});
    main.show();
    const QStringList inMain = Untranslated(&main) + UntranslatedMenu(main.DeviceList()) +
                               UntranslatedMenu(main.CardList());
    EXPECT_TRUE(inMain.isEmpty()) << "main window: " << inMain.join(u'\n').toStdString();

    CardRecord onDevice;
    onDevice.Name = QStringLiteral("Tom Hale");
    onDevice.Code = QStringLiteral("C3B2A125");
    CardRecord* device = new CardRecord(onDevice);
    const CardListDiff diff = DiffCardLists(device, nullptr);
    FreeCardList(device);
    DeviceRecord lobby;
    CDbAccess::GetInstance()->GetDeviceById(1, &lobby);
    CardRecord* cards = CDbAccess::GetInstance()->ListCards(OwnerKey(1));
    CardRecord anna = *cards;
    anna.next = nullptr;
    FreeCardList(cards);

    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>> windows = {
        {"add device", [] { return std::make_unique<CDeviceAddDlg>(); }},
        {"modify device", [] { return std::make_unique<CDeviceModifyDlg>(); }},
        {"add card",
         [] {
             auto d = std::make_unique<CRfcardAddDlg>();
             d->Prepare();
             return d;
         }},
        {"modify card",
         [&] {
             auto d = std::make_unique<CRfcardAddDlg>();
             d->SetOwnerKey(OwnerKey(1));
             d->SetCardId(anna.ID);
             d->Prepare();
             return d;
         }},
        {"add to devices card",
         [&] {
             auto d = std::make_unique<CRfcardAddDlg>();
             d->SetGrant({lobby}, anna);
             d->Prepare();
             return d;
         }},
        {"settings", [] { return std::make_unique<CHttpAuthSettingDlg>(); }},
        {"device credentials",
         [] {
             return std::make_unique<CHttpAuthSettingDlg>(QStringLiteral("0C1105AABB01"),
                                                          QStringLiteral("Lobby"));
         }},
        {"copy", [] { return std::make_unique<CCopyRfcardDlg>(1); }},
        {"message",
         [] {
             auto d = std::make_unique<CConfirmDlg>();
             d->SetCaption(kMsgCaption);
             d->SetStyle(kMsgStyleOk);
             d->Prepare();
             return d;
         }},
        {"question",
         [] {
             auto d = std::make_unique<CConfirmDlg>();
             d->SetCaption(kConfirmCaption);
             d->SetStyle(kMsgStyleYesNo);
             d->Prepare();
             return d;
         }},
        {"progress", [] { return std::make_unique<CWaitDlg>(); }},
        {"find", [] { return std::make_unique<CFindCardDlg>(QStringLiteral("Anna")); }},
        {"choose devices", [] { return std::make_unique<CChooseDevicesDlg>(QString()); }},
        {"update devices", [] { return std::make_unique<CUpdateDevicesDlg>(); }},
        {"compare", [&] { return std::make_unique<CCompareDlg>(QStringLiteral("Lobby"), diff); }},
        {"compare, same",
         [] { return std::make_unique<CCompareDlg>(QStringLiteral("Lobby"), CardListDiff()); }},
        {"device history",
         [] { return std::make_unique<CHistoryDlg>(1, QStringLiteral("Lobby"), QString()); }},
        {"card history",
         [] { return std::make_unique<CHistoryDlg>(-1, QString(), QStringLiteral("C3B2A100")); }},
    };
    for (const auto& [name, make] : windows) {
        const std::unique_ptr<QWidget> window = make();
        window->show();
        const QStringList found = Untranslated(window.get());
        EXPECT_TRUE(found.isEmpty()) << name << ": " << found.join(u'\n').toStdString();
    }
}

// Every dialog fits the laptop screen the window-fit test holds the main
// window to. The main window under the pseudo-translation may take a larger
// screen: its row of buttons, a third longer, is wider than a laptop's screen
// (in English and German it fits one, as the window-fit test checks).
constexpr QSize kLaptopScreen(1340, 700);
constexpr QSize kLargeScreen(1920, 1080);

// Everything a longer translation could break in a window.
QStringList WalkFaults(QWidget* window, const QSize& screen)
{
    return ClippedTexts(window) + PlacementFaults(window, screen) + Nameless(window);
}

TEST_F(PseudoTranslation, TheLongerTextsFitTheWindowAndEveryDialog)
{
    CKestrovaneDlg main(CKestrovaneDlg::CoreHooks{});
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    EXPECT_EQ(WalkFaults(&main, kLargeScreen).join(u'\n').toStdString(), "") << "main window";

    for (const auto& [name, make] : EveryDialog()) {
        const std::unique_ptr<QDialog> dialog = make();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get())) << name;
        EXPECT_EQ(WalkFaults(dialog.get(), kLaptopScreen).join(u'\n').toStdString(), "") << name;
    }
}

// The walk sees a button of a fixed width that a long text does not fit, and
// one that leaves its window.
TEST_F(PseudoTranslation, TheWalkFindsAFixedWidthButtonWithALongText)
{
    QDialog dialog;
    dialog.resize(300, 100);
    auto* button = new CImgButton(QStringLiteral("Remove From All Devices..."), &dialog);
    button->setGeometry(10, 10, 96, 39);
    auto* wide = new CImgButton(QStringLiteral("OK"), &dialog);
    wide->setGeometry(250, 10, 96, 39);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QStringList faults = WalkFaults(&dialog, kLaptopScreen);
    EXPECT_EQ(faults.size(), 2) << faults.join(u'\n').toStdString();
    EXPECT_TRUE(faults.value(0).startsWith(
        QStringLiteral("CImgButton 'Remove From All Devices...' needs ")))
        << faults.value(0).toStdString();
    EXPECT_EQ(faults.value(1), QStringLiteral("CImgButton 'OK' at 250,10 96x39 leaves the window"));
}

// The walk sees a list heading its column is too narrow for; a column that
// SetColumns sets narrower than its heading grows to fit it.
TEST_F(PseudoTranslation, TheWalkFindsAColumnTooNarrowForItsHeading)
{
    QDialog dialog;
    dialog.resize(400, 200);
    auto* list = new CMyListCtrl(&dialog);
    list->setGeometry(10, 10, 380, 180);
    list->setAccessibleName(QStringLiteral("Devices"));
    list->SetColumns(
        {{QStringLiteral("Name"), 100}, {QStringLiteral("Remove From All Devices"), 30}});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(WalkFaults(&dialog, kLaptopScreen).join(u'\n').toStdString(), "");

    list->setColumnWidth(1, 30);
    const QStringList faults = WalkFaults(&dialog, kLaptopScreen);
    EXPECT_EQ(faults.size(), 1) << faults.join(u'\n').toStdString();
    EXPECT_TRUE(
        faults.value(0).startsWith(QStringLiteral("QHeaderView 'Remove From All Devices' needs ")))
        << faults.value(0).toStdString();
}

} // namespace
