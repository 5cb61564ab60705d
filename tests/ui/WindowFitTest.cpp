// Runs once per screen scale (QT_SCALE_FACTOR 1, 1.5 and 2, set by ctest), in
// English and in the translation KV_FIT_TRANSLATION names (a .qm file).
#include "DialogSet.h"
#include "TextRoom.h"
#include "store/DbAccess.h"
#include "support/TestProgramDir.h"
#include "ui/CompareDlg.h"
#include "ui/DialogLook.h"
#include "ui/HttpAuthSettingDlg.h"
#include "ui/KestrovaneDlg.h"
#include "ui/PictureCache.h"
#include "ui/UpdateDevicesDlg.h"

#include <QApplication>
#include <QTest>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {
class WindowFitTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const QString file = qEnvironmentVariable("KV_FIT_TRANSLATION");
        if (file.isEmpty())
            return;
        s_translator = new QTranslator(qApp);
        ASSERT_TRUE(s_translator->load(file)) << file.toStdString();
        QCoreApplication::installTranslator(s_translator);
    }
    static void TearDownTestSuite()
    {
        if (!s_translator)
            return;
        QCoreApplication::removeTranslator(s_translator);
        delete s_translator;
        s_translator = nullptr;
    }
    void SetUp() override
    {
        DeviceRecord d;
        d.LocalName = QStringLiteral("Lobby Door Phone West Wing Entrance");
        d.MAC = QStringLiteral("0C1105AABB01");
        d.IP = QStringLiteral("127.0.0.11");
        d.Firmware = QStringLiteral("111.30.1.201");
        CDbAccess::GetInstance()->InsertDevice(d);
        m_window = std::make_unique<CKestrovaneDlg>(CKestrovaneDlg::CoreHooks{});
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }

    TestProgramDir dir;
    std::unique_ptr<CKestrovaneDlg> m_window;
    static inline QTranslator* s_translator = nullptr;
};

// In logical pixels, so at every scale: a screen scaled to 150 % or 200 % has
// as many logical pixels as a 1366 x 768 one at 100 % only when it has 1.5 or
// 2 times its device pixels, and the window must not grow there.
TEST_F(WindowFitTest, MainWindowFitsALaptopScreen)
{
    const QRect frame = m_window->frameGeometry();
    EXPECT_LE(frame.width(), 1340);
    EXPECT_LE(frame.height(), 700);
    // The test platform draws no title bar; leave room for a 40-pixel one.
    EXPECT_LE(m_window->height() + 40, 700);
}

TEST_F(WindowFitTest, NoTextIsClipped)
{
    EXPECT_EQ(ClippedTexts(m_window.get()).join(QStringLiteral("; ")).toStdString(), "");

    // The dialogs the device list's menu opens.
    CardListDiff diff;
    diff.onlyStored.resize(1);
    CCompareDlg compare(QStringLiteral("Front Gate"), diff);
    CUpdateDevicesDlg update;
    CHttpAuthSettingDlg credentials(QStringLiteral("0C1105AABB01"), QStringLiteral("Front Gate"));
    for (QWidget* dialog : {static_cast<QWidget*>(&compare), static_cast<QWidget*>(&update),
                            static_cast<QWidget*>(&credentials)}) {
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        EXPECT_EQ(ClippedTexts(dialog).join(QStringLiteral("; ")).toStdString(), "")
            << dialog->metaObject()->className();
    }
}

// Every dialog fits the same screen as the window, its texts whole and its
// controls in place.
TEST_F(WindowFitTest, EveryDialogFitsALaptopScreen)
{
    CardRecord c;
    c.Name = QStringLiteral("Anna Berg");
    c.Code = QStringLiteral("C3B2A100");
    c.Owner = OwnerKey(1);
    CDbAccess::GetInstance()->SaveCard(&c);
    for (const auto& [name, make] : EveryDialog()) {
        const std::unique_ptr<QDialog> dialog = make();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get())) << name;
        const QStringList faults =
            ClippedTexts(dialog.get()) + PlacementFaults(dialog.get(), QSize(1340, 700));
        EXPECT_EQ(faults.join(u'\n').toStdString(), "") << name;
    }
}

TEST_F(WindowFitTest, PicturesFollowTheScreenScale)
{
    const qreal ratio = m_window->devicePixelRatioF();
    const QPixmap picture =
        CPictureCache::Get(CDialogLook::Picture(QStringLiteral("ButtonCommonInactive.png")), ratio);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.devicePixelRatio(), ratio > 1.0 ? 2.0 : 1.0);
    // Drawn at the plain picture's size whatever the variant.
    EXPECT_EQ(picture.deviceIndependentSize().toSize(), QSize(74, 39));
}
} // namespace
