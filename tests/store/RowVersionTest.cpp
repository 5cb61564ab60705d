// Saves that name the version of the row they were shown: two workstations
// never silently overwrite each other.
#include "store/DbAccess.h"
#include "store/ReportSaver.h"
#include "support/StoreBackends.h"
#include "support/StoreLists.h"
#include "usecase/CardService.h"
#include "usecase/DeviceService.h"

namespace {

CDbAccess* Db()
{
    return CDbAccess::GetInstance();
}

class RowVersion : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        InsertDoorPhone(QStringLiteral("Gate"), QStringLiteral("127.0.0.5"),
                        QStringLiteral("0C1105AABBCC"));
        AddCard(1, QStringLiteral("Anna"), QStringLiteral("AB01"), QStringLiteral("1"));
    }
    static CardRecord Card()
    {
        CardRecord c;
        Db()->GetCardById(1, &c);
        return c;
    }
    static DeviceRecord Device()
    {
        DeviceRecord d;
        Db()->GetDeviceById(1, &d);
        return d;
    }
};

} // namespace

TEST_P(RowVersion, TheSecondSaveOfACardShownBeforeTheFirstIsRefused)
{
    CardRecord first = Card();
    CardRecord second = Card();
    ASSERT_EQ(first.Version, 1);
    first.Name = QStringLiteral("First");
    ASSERT_EQ(Db()->UpdateCardChecked(first), 0);
    EXPECT_EQ(first.Version, 2) << "the saver holds the version it made";
    second.Name = QStringLiteral("Second");
    EXPECT_EQ(Db()->UpdateCardChecked(second), CDbAccess::kChanged);
    EXPECT_EQ(Card().Name, QStringLiteral("First")) << "nothing of the refused save stored";

    // The one that saved goes on saving; the other does after reloading.
    first.DoorNumber = QStringLiteral("12");
    EXPECT_EQ(Db()->UpdateCardChecked(first), 0);
    second = Card();
    second.Name = QStringLiteral("Second");
    EXPECT_EQ(Db()->UpdateCardChecked(second), 0);
    EXPECT_EQ(Card().Name, QStringLiteral("Second"));
    EXPECT_EQ(Card().DoorNumber, QStringLiteral("12"));

    // A save that changes nothing moves no version; a card removed meanwhile is refused.
    CardRecord same = Card();
    ASSERT_EQ(Db()->UpdateCardChecked(same), 0);
    EXPECT_EQ(same.Version, second.Version);
    ASSERT_EQ(Db()->DeleteCardById(1), 0);
    EXPECT_EQ(Db()->UpdateCardChecked(same), CDbAccess::kChanged);
    EXPECT_EQ(Db()->CountCards(QString()), 0);
}

TEST_P(RowVersion, DeviceReportsMoveTheVersionOnlyWhenTheyChangeAField)
{
    DeviceRecord shown = Device();
    ASSERT_EQ(shown.Version, 1);
    // Status reports that change nothing but the on-line mark, as every cycle brings.
    DeviceRecord report = shown;
    ASSERT_EQ(CReportSaver::Save(report), CReportSaver::kStored);
    ASSERT_EQ(Db()->SetDeviceState(shown.MAC, 0), 0);
    shown.LocalName = QStringLiteral("Front gate");
    ASSERT_EQ(Db()->UpdateDeviceChecked(shown), 0);

    DeviceRecord stale = Device();
    report.IP = QStringLiteral("127.0.0.9");
    ASSERT_EQ(CReportSaver::Save(report), CReportSaver::kStored);
    stale.LocalName = QStringLiteral("Back gate");
    EXPECT_EQ(Db()->UpdateDeviceChecked(stale), CDbAccess::kChanged);
    EXPECT_EQ(Device().LocalName, QStringLiteral("Front gate"));
    EXPECT_EQ(Device().IP, QStringLiteral("127.0.0.9"));
}

TEST_P(RowVersion, TheUseCasesNameWhatWasChangedElsewhere)
{
    CardRecord shown = Card();
    CardRecord other = Card();
    RfcardFields fields;
    fields.name = QStringLiteral("Elsewhere");
    fields.code = QStringLiteral("AB01");
    ASSERT_TRUE(CCardService::Modify(fields, OwnerKey(1), other).Ok());
    fields.name = QStringLiteral("Here");
    const Outcome card = CCardService::Modify(fields, OwnerKey(1), shown);
    EXPECT_EQ(card.kind, Outcome::Kind::Refused);
    EXPECT_EQ(card.message, QStringLiteral("Rfcard AB01 was changed on another workstation since "
                                           "it was shown; reload and try again."));

    DeviceRecord device = Device();
    DeviceRecord elsewhere = Device();
    DeviceFields d{QStringLiteral("Elsewhere"), device.IP, device.MAC, device.Firmware};
    ASSERT_TRUE(CDeviceService::Modify(1, d, MacForm::Strict, &elsewhere).Ok());
    d.name = QStringLiteral("Here");
    const Outcome refused = CDeviceService::Modify(1, d, MacForm::Strict, &device);
    EXPECT_EQ(refused.kind, Outcome::Kind::Refused);
    EXPECT_EQ(refused.message, QStringLiteral("Device Gate was changed on another workstation "
                                              "since it was shown; reload and try again."));
    EXPECT_EQ(Device().LocalName, QStringLiteral("Elsewhere"));
}

KV_ON_EVERY_BACKEND(RowVersion);
