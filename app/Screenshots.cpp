// kestrovane-screenshots OUTDIR: starts the windows on a throwaway program
// directory with sample devices and cards, without the device link (scan
// answers are put on the scan list directly), and writes a PNG of the main
// window and of each of its dialogs, also in use, into OUTDIR. The main window
// and four dialogs are shot once more at 200 % screen scale by a second run of
// this program.
// Run it under scripts/netns-run.
#include "Logic/Control.h"
#include "Logic/DeviceLink.h"
#include "base/HistorySource.h"
#include "base/MessageBox.h"
#include "base/ProgramDir.h"
#include "base/Translations.h"
#include "cardlist/CardTransfer.h"
#include "fleet/CardListDiff.h"
#include "fleet/FleetResult.h"
#include "fleet/WatchReport.h"
#include "store/CppSQLite3DB.h"
#include "store/DbAccess.h"
#include "store/ProgramLayout.h"
#include "store/SqliteStore.h"
#include "transfer/DeviceSync.h"
#include "transfer/HttpAuthSettings.h"
#include "ui/CompareDlg.h"
#include "ui/ConfirmDlg.h"
#include "ui/CopyRfcardDlg.h"
#include "ui/DeviceAddDlg.h"
#include "ui/DeviceModifyDlg.h"
#include "ui/DeviceOperations.h"
#include "ui/FileChooser.h"
#include "ui/FindCardDlg.h"
#include "ui/HistoryDlg.h"
#include "ui/HttpAuthSettingDlg.h"
#include "ui/ImgButton.h"
#include "ui/KestrovaneDlg.h"
#include "ui/MyListCtrl.h"
#include "ui/OffscreenApp.h"
#include "ui/PeopleDlg.h"
#include "ui/RfcardAddDlg.h"
#include "ui/UpdateDevicesDlg.h"
#include "ui/WaitDlg.h"
#include "usecase/CoreTexts.h"
#include "usecase/People.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {
// Set from the first argument. Every picture is written into this directory, and its path is
// printed on success.
QDir g_out;
// Cleared by any failed save, a missing context menu or a failed second run. main's exit status is
// 1 when it is false, 0 otherwise.
bool g_ok = true;

// Runs a local event loop for `ms` so pending layouts, paints and timers take effect before a
// grab. A dialog shown just before would otherwise be pictured unfinished.
void Settle(int ms = 50)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A failure is reported and recorded in g_ok, but the run goes on with the remaining pictures, so
// one bad file does not hide the others.
void Shoot(QWidget* window, const QString& name)
{
    window->show();
    Settle();
    const QString path = g_out.filePath(name);
    if (!window->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        g_ok = false;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

void Hover(QWidget* widget)
{
    // The centre in widget coordinates, e.g. (50, 15) for a 100×30 button. A move with no button
    // pressed makes a widget that tracks the mouse draw its hover look.
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// The main window with the device list's context menu open over it: the menu
// is a window of its own, so it is painted into the main window's picture.
void ShootContextMenu(CKestrovaneDlg* main, int row, CMyListCtrl* list = nullptr,
                      const QString& name = QStringLiteral("main-window-context-menu.png"))
{
    main->show();
    Settle();
    if (!list)
        list = main->DeviceList();
    // The first shown column after the check boxes (the ID columns are hidden).
    int column = 1;
    // Skips columns of width 0. E.g. with columns 1 and 2 hidden, the click lands in column 3. The
    // bound stops at the last column, so the index stays valid when every later column is hidden.
    while (list->columnWidth(column) == 0 && column + 1 < list->Model()->columnCount())
        ++column;
    const QPoint at = list->visualRect(list->Model()->index(row, column)).center();
    // The event carries the point in viewport coordinates and its global position. The list opens
    // its menu from it, and after Settle that menu is the active popup.
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &request);
    Settle();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) {
        std::fprintf(stderr, "no context menu\n");
        g_ok = false;
        return;
    }
    // The main window's grab does not contain the separate menu window. The menu's own grab is
    // painted at its global position mapped into the window's coordinates. It is closed before
    // saving so later shots do not show it.
    QPixmap picture = main->grab();
    QPainter painter(&picture);
    painter.drawPixmap(main->mapFromGlobal(menu->pos()), menu->grab());
    painter.end();
    menu->close();
    const QString path = g_out.filePath(name);
    if (!picture.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        g_ok = false;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

// The summary line of a push to `devices` devices of which all but one succeeded.
QString SampleSummary(int devices, int done, long long cards)
{
    // E.g. (3, 2, 45) gives three empty results, 2 done, 1 failed and 45 cards; Line() formats the
    // text the dialogs' summary labels show.
    FleetSummary summary;
    summary.operation = FleetOperation::Push;
    summary.results.resize(size_t(devices));
    summary.done = done;
    summary.failed = devices - done;
    summary.cards = cards;
    return summary.Line();
}

// Copies each record onto the heap and links them through `next` in the given order. `tail` always
// points at the link to fill next. An empty list gives null. The caller frees the chain with
// FreeCardList.
CardRecord* Chain(std::initializer_list<CardRecord> cards)
{
    CardRecord* head = nullptr;
    CardRecord** tail = &head;
    for (const CardRecord& c : cards) {
        *tail = new CardRecord(c);
        tail = &(*tail)->next;
    }
    return head;
}

CardRecord SampleCard(const char* code, const char* name, const char* door, const char* end)
{
    // Monday to Friday from 07:00 to `end`; the weekend days keep CardRecord's defaults.
    CardRecord c;
    c.Code = QString::fromLatin1(code);
    c.Name = QString::fromUtf8(name);
    c.DoorNumber = QString::fromLatin1(door);
    c.Mon = c.Tue = c.Wed = c.Thur = c.Fri = 1;
    c.TimeStart = QStringLiteral("07:00");
    c.TimeEnd = QString::fromLatin1(end);
    return c;
}

// Fills the store; returns the card the card dialog modifies.
int SampleData()
{
    // Devices get IDs 1 to 4 in this order, which later lookups by ID (2 for Garage, 4 for Back
    // Door) and row choices depend on. Two are stored with state 1 and two with 0.
    CDbAccess* db = CDbAccess::GetInstance();
    const struct {
        const char* name;
        const char* ip;
        const char* mac;
        const char* firmware;
        int state;
    } devices[] = {
        {"Front Gate", "127.0.0.11", "0C1105AABB01", "11.30.1.201", 1},
        {"Garage", "127.0.0.12", "0C1105AABB02", "20.30.1.15", 0},
        {"Lobby Door Phone West Wing Entrance", "127.0.0.13", "0C1105AABB03", "91.30.1.8", 1},
        {"Back Door", "127.0.0.14", "0C1105AABB04", "11.30.1.201", 0}};
    for (const auto& d : devices) {
        DeviceRecord r;
        r.Type = 0;
        r.Model = QStringLiteral("E11");
        r.LocalName = QString::fromUtf8(d.name);
        r.IP = QString::fromUtf8(d.ip);
        r.MAC = QString::fromUtf8(d.mac);
        r.Firmware = QString::fromUtf8(d.firmware);
        db->InsertDevice(r);
        db->SetDeviceState(r.MAC, d.state);
    }
    const char* names[] = {"Anna Berg", "Tom Hale",  "Maria Lopez-Fernandez de Cruz",
                           "Wei Zhang", "Caretaker", "Postman",
                           "Jonas Ek"};
    // 23 cards for owner key 1 cycle through the seven names. The code is 0xC3B2A100 + 37·i as
    // eight upper-case hex digits: i = 1 gives C3B2A125, i = 2 gives C3B2A14A. These are the codes
    // the comparison samples reuse. Every third card opens door 12, the rest door 1; odd i adds
    // the weekend.
    for (int i = 0; i < 23; ++i) {
        CardRecord c;
        c.Name = QString::fromUtf8(names[i % 7]);
        c.Code = QStringLiteral("%1")
                     .arg(0xC3B2A100u + unsigned(i) * 37u, 8, 16, QLatin1Char('0'))
                     .toUpper();
        c.DoorNumber = i % 3 == 0 ? QStringLiteral("12") : QStringLiteral("1");
        c.Mon = c.Tue = c.Wed = c.Thur = c.Fri = 1;
        c.Sat = c.Sun = i % 2;
        c.TimeStart = QStringLiteral("07:00");
        c.TimeEnd = QStringLiteral("23:59");
        c.WebRelay = 1;
        c.Frequency = 1;
        c.Owner = OwnerKey(1);
        db->SaveCard(&c);
    }
    // The card dialogs show one card of the back door, which the main window
    // pictures leave unselected.
    CardRecord c;
    // This card is the only one saved under owner key 4 here, so the head of ListCards for that
    // key is it, and its ID is returned for the card-modify picture.
    c.Name = QStringLiteral("Caretaker");
    c.Code = QStringLiteral("C3B2A104");
    c.DoorNumber = QStringLiteral("23");
    c.Mon = c.Tue = c.Wed = c.Thur = c.Fri = 1;
    c.TimeStart = QStringLiteral("06:30");
    c.TimeEnd = QStringLiteral("22:00");
    c.WebRelay = 2;
    c.Tags = 1;
    c.Frequency = 3;
    c.Owner = OwnerKey(4);
    db->SaveCard(&c);
    return db->ListCards(OwnerKey(4))->ID;
}
// Three people in two groups over the first two devices, for People and Groups.
void SamplePeople()
{
    CPeople::Window weekdays;
    // Staff get the weekdays window: day[5] and day[6] set to 0 and hours 07:00 to 19:00.
    // Residents get a default Window.
    weekdays.day[5] = weekdays.day[6] = 0;
    weekdays.start = QStringLiteral("07:00");
    weekdays.end = QStringLiteral("19:00");
    CPeople::AddGroup(QStringLiteral("Residents"), CPeople::Window());
    CPeople::AddGroup(QStringLiteral("Staff"), weekdays);
    CPeople::AddPerson(QStringLiteral("Anna Berg"), {QStringLiteral("C3B2A110")}, QString(),
                       QStringLiteral("Flat 2"));
    CPeople::AddPerson(QStringLiteral("Tom Hale"),
                       {QStringLiteral("C3B2A111"), QStringLiteral("C3B2A112")}, QString(),
                       QString());
    CPeople::AddPerson(QStringLiteral("Painter"), {QStringLiteral("C3B2A113")},
                       QStringLiteral("2027-01-31"), QStringLiteral("Stairs"));
    CPeople::AddMembers(QStringLiteral("Residents"),
                        {QStringLiteral("Anna Berg"), QStringLiteral("Tom Hale")});
    CPeople::AddMembers(QStringLiteral("Staff"), {QStringLiteral("Painter")});
    // Residents are put on devices 1 and 2 with door 1. Staff are put only on device 1, with door
    // 12.
    for (int id : {1, 2}) {
        DeviceRecord device;
        CDbAccess::GetInstance()->GetDeviceById(id, &device);
        CPeople::SetGroupDevice(QStringLiteral("Residents"), device, QStringLiteral("1"));
        if (id == 1)
            CPeople::SetGroupDevice(QStringLiteral("Staff"), device, QStringLiteral("12"));
    }
}

// People and Groups with a person and a group chosen.
void ShootPeople(const QString& name)
{
    // Row 0 of both lists is selected so the dialog's detail parts show something.
    CPeopleDlg people;
    people.PeopleList()->SelectRow(0);
    people.GroupList()->SelectRow(0);
    Shoot(&people, name);
}
} // namespace

int main(int argc, char** argv)
{
    // The offscreen application is created before the usage check so the Qt environment exists for
    // everything after it.
    COffscreenApp app(argc, argv);
    // In the desktop's language, as the program would show them (LANGUAGE=de).
    CTranslations::Install(QLocale::system(), {QStringLiteral(KV_TRANSLATIONS)});
    if (argc < 2) {
        std::fprintf(stderr, "usage: kestrovane-screenshots OUTDIR\n");
        return 2;
    }
    // The second argument marks the child run started at the end of main under QT_SCALE_FACTOR=2.
    // That run shoots only the five 200 % pictures and returns before the normal set.
    const bool largeScreenRun = argc > 2 && qstrcmp(argv[2], "--main-window-200") == 0;
    g_out = QDir(QString::fromLocal8Bit(argv[1]));
    g_out.mkpath(QStringLiteral("."));

    // The temporary program directory lasts until main returns, and with it the store file opened
    // inside it. Both runs build their own, so they never share data.
    QTemporaryDir programDir;
    const QString error =
        LayoutProgramDir(programDir.path(), QStringLiteral(KV_SCHEMA), QStringLiteral(KV_PICTURES));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    SetProgramDir(programDir.path());
    CSqliteStore::OpenFile(MakeProgramPath(QStringLiteral("DB\\Kestrovane.db")));
    // SampleData runs once per process; the large-screen run repeats it on its own directory.
    const int cardId = SampleData();
    // Dialogs opened from the main window must not wait for a click here.
    SetMessageBoxHandler([](const QString&, const QString&, int) { return 0; });

    if (largeScreenRun) {
        CKestrovaneDlg main(CKestrovaneDlg::CoreHooks{});
        // Row 1 of the card list is checked and row 4 selected. The normal run checks rows 1 and
        // 2.
        main.CardList()->Model()->SetChecked(1, true);
        main.CardList()->SelectRow(4);
        Shoot(&main, QStringLiteral("main-window-200.png"));
        CDeviceModifyDlg modify;
        modify.SetDeviceId(3);
        modify.Prepare();
        Shoot(&modify, QStringLiteral("device-modify-dialog-200.png"));
        SamplePeople();
        ShootPeople(QStringLiteral("people-dialog-200.png"));
        CDeviceAddDlg add;
        add.Prepare();
        add.NameEdit()->setText(QStringLiteral("Side Entrance"));
        add.IpEdit()->setText(QStringLiteral("127.0.1.8"));
        add.HttpsBox()->setChecked(true);
        Shoot(&add, QStringLiteral("device-add-dialog-200.png"));
        CHistoryDlg history(2, QStringLiteral("Garage"), QString());
        Shoot(&history, QStringLiteral("history-device-dialog-200.png"));
        return g_ok ? 0 : 1;
    }
    {
        CKestrovaneDlg main(CKestrovaneDlg::CoreHooks{});
        main.CardList()->Model()->SetChecked(1, true);
        main.CardList()->Model()->SetChecked(2, true);
        main.CardList()->SelectRow(4);
        main.DeviceList()->setFocus();
        Shoot(&main, QStringLiteral("main-window.png"));
        // The next-page button is clicked first, so the hover picture shows the second page. The
        // hover moves end on the next-page button.
        main.Button(CKestrovaneDlg::IDC_NEXT_PAGE)->click();
        Hover(main.Button(CKestrovaneDlg::IDC_DELETE_CARD));
        Hover(main.Button(CKestrovaneDlg::IDC_NEXT_PAGE));
        Shoot(&main, QStringLiteral("main-window-page2-hover.png"));
        for (int id : {CKestrovaneDlg::IDC_DELETE_CARD, CKestrovaneDlg::IDC_NEXT_PAGE}) {
            // Leave events clear the hover looks, so the following pictures show no hovered
            // button.
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(main.Button(id), &leave);
        }
        // The frame a focus given from the keyboard draws.
        main.Button(CKestrovaneDlg::IDC_IMPORT)->setFocus(Qt::TabFocusReason);
        Shoot(&main, QStringLiteral("main-window-keyboard-focus.png"));
        main.DeviceList()->SelectRow(1);
        Shoot(&main, QStringLiteral("main-window-no-cards.png"));
        // Right-clicks device row 2 in the device list. The second menu picture uses card row 3
        // after device row 0 has been selected.
        ShootContextMenu(&main, 2);
        main.DeviceList()->SelectRow(0);
        ShootContextMenu(&main, 3, main.CardList(), QStringLiteral("main-window-card-menu.png"));
    }
    {
        // The caretaker's card on three devices, found by a part of the name.
        CardRecord caretaker = SampleCard("C3B2A104", "Caretaker", "1", "22:00");
        // The caretaker's card is also saved under owner key 2, so the search for "caret" finds it
        // more than once.
        caretaker.Owner = OwnerKey(2);
        CDbAccess::GetInstance()->SaveCard(&caretaker);
        CFindCardDlg find(QStringLiteral("caret"));
        find.List()->SelectRow(0);
        Shoot(&find, QStringLiteral("find-card-dialog.png"));
        // At the end of Remove From All Devices: the cells as the pushes leave them.
        const QString cells[] = {CUpdateDevicesDlg::Done(), CUpdateDevicesDlg::Done(),
                                 TranslatedCoreText(kMsgAuthFailed), CUpdateDevicesDlg::Done()};
        // Results cycle through the four texts by row % 4, one of them the authentication failure.
        // The summary says 2 of 3 pushes were done with 45 cards.
        for (int row = 0; row < find.List()->Model()->RowCount(); ++row)
            find.List()->Model()->SetText(row, CFindCardDlg::kResult, cells[row % 4]);
        find.SummaryLabel()->setText(SampleSummary(3, 2, 45));
        Shoot(&find, QStringLiteral("find-card-dialog-removed.png"));
        // The history of a device, and of the caretaker's card on every device,
        // after a change of the card by another user.
        CardRecord moved = caretaker;
        moved.TimeEnd = QStringLiteral("20:00");
        moved.Tags = 2;
        {
            const CHistorySource::Scope named(QStringLiteral("Modify"));
            CDbAccess::GetInstance()->SaveCard(&moved);
        }
        CHistoryDlg deviceHistory(2, QStringLiteral("Garage"), QString());
        Shoot(&deviceHistory, QStringLiteral("history-device-dialog.png"));
        // −1 with no device name and a card code gives the card's history over every device. The
        // device form above passes ID 2 and its name.
        CHistoryDlg cardHistory(-1, QString(), QStringLiteral("C3B2A104"));
        Shoot(&cardHistory, QStringLiteral("history-card-dialog.png"));
        CChooseDevicesDlg choose(QCoreApplication::translate("CFindCardDlg", "Add To Devices"));
        choose.List()->Model()->SetChecked(1, true);
        choose.List()->Model()->SetChecked(3, true);
        Shoot(&choose, QStringLiteral("add-to-devices-dialog.png"));
        DeviceRecord garage, back;
        CDbAccess::GetInstance()->GetDeviceById(2, &garage);
        CDbAccess::GetInstance()->GetDeviceById(4, &back);
        CRfcardAddDlg grant;
        // The grant dialog gets Garage and Back Door, looked up as IDs 2 and 4, and the
        // caretaker's card, with an end date typed in.
        grant.SetGrant({garage, back}, caretaker);
        grant.Prepare();
        grant.UntilEdit()->setText(QStringLiteral("2026-12-31 18:00"));
        Shoot(&grant, QStringLiteral("add-to-devices-card-dialog.png"));
    }
    {
        // On the device side, C3B2A100 is the same as stored and C3B2A125 differs in door and end
        // time. C3B2A1F0 is only on the device and C3B2A14A only in the store. Both chains are
        // freed once DiffCardLists has returned, before the dialog is built from `diff`.
        CardRecord* device = Chain({SampleCard("C3B2A100", "Anna Berg", "12", "23:59"),
                                    SampleCard("C3B2A125", "Tom Hale", "3", "21:30"),
                                    SampleCard("C3B2A1F0", "New Tenant", "1", "23:59")});
        CardRecord* stored = Chain({SampleCard("C3B2A100", "Anna Berg", "12", "23:59"),
                                    SampleCard("C3B2A125", "Tom Hale", "1", "23:59"),
                                    SampleCard("C3B2A14A", "Maria Lopez", "1", "23:59")});
        const CardListDiff diff = DiffCardLists(device, stored);
        FreeCardList(device);
        FreeCardList(stored);
        CCompareDlg compare(QStringLiteral("Front Gate"), diff);
        Hover(compare.UpdateToButton());
        Shoot(&compare, QStringLiteral("compare-dialog.png"));
        // An empty CardListDiff gives the picture of a device that matches the store.
        CCompareDlg same(QStringLiteral("Garage"), CardListDiff());
        Shoot(&same, QStringLiteral("compare-dialog-same.png"));
    }
    {
        // At the end of a run: the cells as the fleet engine's reports leave them.
        SaveDeviceHttpAuthSettings(QStringLiteral("0C1105AABB03"), 2, QStringLiteral("lobby"),
                                   QStringLiteral("own"));
        CUpdateDevicesDlg update;
        update.ToDevices()->setChecked(true);
        update.List()->Model()->SetChecked(1, true);
        // Four rows: two done, one authentication failure and one left blank. The summary gives 2
        // of 3 done with 31 cards.
        const QString cells[] = {CUpdateDevicesDlg::Done(), TranslatedCoreText(kMsgAuthFailed),
                                 CUpdateDevicesDlg::Done(), QString()};
        for (int row = 0; row < 4; ++row)
            update.List()->Model()->SetText(row, CUpdateDevicesDlg::kResult, cells[row]);
        update.SummaryLabel()->setText(SampleSummary(3, 2, 31));
        Shoot(&update, QStringLiteral("update-devices-dialog.png"));
        // The same dialog is shot again after its check-pending button has run.
        update.CheckPendingButton()->click();
        Shoot(&update, QStringLiteral("update-devices-dialog-pending.png"));
    }
    {
        CHttpAuthSettingDlg credentials(QStringLiteral("0C1105AABB03"),
                                        QStringLiteral("Lobby Door Phone West Wing Entrance"));
        Shoot(&credentials, QStringLiteral("device-credentials-dialog.png"));
    }
    {
        CConfirmDlg box;
        box.SetMessage(
            QCoreApplication::translate("CKestrovaneDlg", "Please select a device first."));
        box.SetCaption(kMsgCaption);
        box.SetStyle(kMsgStyleOk);
        box.Prepare();
        Shoot(&box, QStringLiteral("message-box-ok.png"));
    }
    {
        CConfirmDlg box;
        box.SetMessage(QCoreApplication::translate("CKestrovaneDlg",
                                                   "Are you sure you want to delete this rfcard?"));
        box.SetCaption(kConfirmCaption);
        box.SetStyle(kMsgStyleYesNo);
        box.Prepare();
        Hover(box.FirstButton());
        Shoot(&box, QStringLiteral("message-box-yes-no.png"));
    }
    {
        CConfirmDlg box;
        box.SetMessage(QStringLiteral(
            "Update failed，please try again. The device did not answer within the "
            "time allowed; check that it is switched on and connected to the network."));
        box.SetCaption(kMsgCaption);
        box.SetStyle(kMsgStyleOk);
        box.Prepare();
        Shoot(&box, QStringLiteral("message-box-long.png"));
    }
    {
        // What a pull says when an HTTPS device shows another key, and what
        // the window says at start after a nightly watch found differences.
        const QString pinned =
            QStringLiteral("sha256//h0Ly5GZ8B1Xr9wT0f6kXcW3d8nYv2mQpL4sJtRzA1bE=");
        const QString shown = QStringLiteral("sha256//Qm9yZGVyLWtleS1uZXctY2VydGlmaWNhdGUtMjAyNg=");
        const struct {
            QString text;
            const char* file;
            int style;
        } boxes[] = {
            {QCoreApplication::translate("CDeviceOperations",
                                         "The HTTPS key of %1 has changed.\nPinned: %2\nShown now: "
                                         "%3\nNothing was transferred. Trust the new key?")
                 .arg(QStringLiteral("0C1105000001"), pinned.left(28) + QChar(0x2026),
                      shown.left(28) + QChar(0x2026)),
             "message-box-key-changed.png", kMsgStyleYesNo},
            {SaveWatchReport({{"differs", true},
                              {"devices", QJsonArray({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})}},
                             QStringLiteral("Watch 2026-12-13 02:31: 12 devices: 12 done, 0 "
                                            "failed, 3410 cards compared, 2 differ from the store"),
                             2, QDateTime(QDate(2026, 12, 13), QTime(2, 31, 2)))
                     .isEmpty()
                 ? QString()
                 : WatchNotice(),
             "message-box-watch.png", kMsgStyleOk},
        };
        for (const auto& b : boxes) {
            CConfirmDlg box;
            box.SetMessage(b.text);
            box.SetCaption(kMsgCaption);
            box.SetStyle(b.style);
            box.Prepare();
            Shoot(&box, QString::fromLatin1(b.file));
        }
    }
    {
        CWaitDlg wait;
        wait.show();
        // Two ticks of the wait dialog's timer plus 200 ms let its animation advance before the
        // grab.
        Settle(CWaitDlg::kTickMs * 2 + 200);
        Shoot(&wait, QStringLiteral("progress-dialog.png"));
        *wait.m_status = 2;
    }
    {
        // Program-wide credentials are saved first, so the settings dialog opens filled in.
        SaveHttpAuthSettings(1, QStringLiteral("admin"), QStringLiteral("secret"));
        CHttpAuthSettingDlg settings;
        Shoot(&settings, QStringLiteral("settings-dialog.png"));
    }
    {
        CDeviceAddDlg add;
        add.Prepare();
        const struct {
            const char* ip;
            const char* mac;
            const char* model;
            const char* firmware;
        } answers[] = {{"127.0.1.7", "0C1105E2E007", "E11", "11.30.1.7"},
                       {"127.0.1.8", "0C1105E2E008", "X91", "91.30.1.8"},
                       {"127.0.1.9", "0C1105E2E009", "R20", "20.30.1.9"}};
        // The scan answers go onto the default link's scan list directly, without any device
        // answering. The wait of the dialog's scan delay plus 300 ms lets its scan step list them.
        for (const auto& a : answers) {
            DeviceRecord d;
            d.IP = QString::fromLatin1(a.ip);
            d.MAC = QString::fromLatin1(a.mac);
            d.Model = QString::fromLatin1(a.model);
            d.Firmware = QString::fromLatin1(a.firmware);
            CDeviceLink::GetDefault()->Control().AddScanDevice(&d);
        }
        add.show();
        Settle(CDeviceAddDlg::kScanDelayMs + 300);
        // Double-clicking result row 1 takes that answer into the dialog's fields before the name
        // is typed.
        add.ResultList()->SelectRow(1);
        add.OnResultDoubleClick();
        add.NameEdit()->setText(QStringLiteral("Side Entrance"));
        Hover(add.AddButton());
        Shoot(&add, QStringLiteral("device-add-dialog.png"));
    }
    {
        CDeviceModifyDlg modify;
        modify.SetDeviceId(3);
        modify.Prepare();
        Hover(modify.ModifyButton());
        Shoot(&modify, QStringLiteral("device-modify-dialog.png"));
    }
    {
        CRfcardAddDlg card;
        card.SetOwnerKey(OwnerKey(1));
        card.Prepare();
        card.NameEdit()->setText(QStringLiteral("Visitor"));
        card.CodeEdit()->setText(QStringLiteral("C3B2A104"));
        // Day boxes 5 and 6 are cleared so the picture shows a weekdays-only card.
        card.DayBox(5)->setChecked(false);
        card.DayBox(6)->setChecked(false);
        Hover(card.ReadButton());
        Shoot(&card, QStringLiteral("card-add-dialog.png"));
    }
    {
        CRfcardAddDlg card;
        card.SetOwnerKey(OwnerKey(4));
        // The card ID from SampleData, with its owner key 4, opens the dialog on the stored card.
        card.SetCardId(cardId);
        card.Prepare();
        Shoot(&card, QStringLiteral("card-modify-dialog.png"));
    }
    SamplePeople();
    ShootPeople(QStringLiteral("people-dialog.png"));
    {
        CCopyRfcardDlg copy(1);
        copy.Prepare();
        copy.NameBox()->setCurrentIndex(1);
        Hover(copy.CopyButton());
        Shoot(&copy, QStringLiteral("copy-dialog.png"));
    }
    {
        // The garage after its cards were imported from a file of the front gate's.
        const QString file = programDir.filePath(QStringLiteral("front-gate.xml"));
        // Owner key 1's cards are exported to a file. SetNextFileName gives that path to the next
        // file chooser, so the import button takes it without a dialog. The import runs while
        // device row 1 is selected.
        CardRecord* cards = CDbAccess::GetInstance()->ListCards(OwnerKey(1));
        ExportRfcardFile(cards, file);
        FreeCardList(cards);
        CKestrovaneDlg main(CKestrovaneDlg::CoreHooks{});
        main.show();
        main.DeviceList()->SelectRow(1);
        CFileChooser::SetNextFileName(file);
        main.Button(CKestrovaneDlg::IDC_IMPORT)->click();
        main.CardList()->SelectRow(0);
        Shoot(&main, QStringLiteral("main-window-after-import.png"));
    }
    {
        // The export file dialog, with its title in the CJK face.
        QDir::setCurrent(programDir.path());
        QTimer::singleShot(500, [] {
            if (QWidget* chooser = QApplication::activeModalWidget()) {
                Shoot(chooser, QStringLiteral("export-file-dialog.png"));
                chooser->close();
            }
        });
        QString path;
        CDeviceOperations::ChooseExportFile(nullptr, path);
    }
    // Second run of this same program with QT_SCALE_FACTOR=2 and the marking flag. Its output is
    // forwarded to this process. A run longer than 60 s or a non-zero exit code clears g_ok.
    QProcessEnvironment scaled = QProcessEnvironment::systemEnvironment();
    scaled.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    QProcess large;
    large.setProcessEnvironment(scaled);
    large.setProcessChannelMode(QProcess::ForwardedChannels);
    large.start(QCoreApplication::applicationFilePath(),
                {g_out.absolutePath(), QStringLiteral("--main-window-200")});
    if (!large.waitForFinished(60000) || large.exitCode() != 0)
        g_ok = false;
    return g_ok ? 0 : 1;
}
