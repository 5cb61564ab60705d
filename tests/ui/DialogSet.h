/*
 * Builds the program's dialogs for tests that go through all of them. StoreLobbyWithACard puts one
 * device and one card in the store, and EveryDialog returns pairs of a name and a factory; each
 * factory call makes a fresh dialog. The store is read only once, when EveryDialog runs. The
 * device, the first card and a one-card diff are copied into the lambdas, so dialogs made later
 * still see that snapshot after the store changes. Other tests use the names as keys to look
 * dialogs up.
 */
#pragma once
// Every dialog of the program, built as the window opens it, for the tests
// that walk all of them. The store is to hold device 1 with at least one card.
#include "base/MessageBox.h"
#include "fleet/CardListDiff.h"
#include "store/DbAccess.h"
#include "ui/CompareDlg.h"
#include "ui/ConfirmDlg.h"
#include "ui/CopyRfcardDlg.h"
#include "ui/DeviceAddDlg.h"
#include "ui/DeviceModifyDlg.h"
#include "ui/FindCardDlg.h"
#include "ui/HistoryDlg.h"
#include "ui/HttpAuthSettingDlg.h"
#include "ui/PeopleDlg.h"
#include "ui/RfcardAddDlg.h"
#include "ui/UpdateDevicesDlg.h"
#include "ui/WaitDlg.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// What the walks need in the store: the device Lobby (ID 1, on-line) with
// Anna Berg's card.
inline void StoreLobbyWithACard()
{
    // The card below is owned by OwnerKey(1), which matches this device only if the store gives it
    // ID 1, as the comment above expects.
    DeviceRecord d;
    d.LocalName = QStringLiteral("Lobby");
    d.MAC = QStringLiteral("0C1105AABB01");
    d.IP = QStringLiteral("127.0.0.10");
    d.State = 1;
    CDbAccess::GetInstance()->InsertDevice(d);
    CardRecord c;
    c.Name = QStringLiteral("Anna Berg");
    c.Code = QStringLiteral("C3B2A100");
    c.Owner = OwnerKey(1);
    CDbAccess::GetInstance()->SaveCard(&c);
}

using DialogMaker = std::function<std::unique_ptr<QDialog>()>;

// `prepared`: the dialogs that make themselves ready in exec() are made ready
// here, as exec() would (the device dialog's first scan included).
inline std::vector<std::pair<const char*, DialogMaker>> EveryDialog(bool prepared = true)
{
    CardRecord onDevice;
    onDevice.Name = QStringLiteral("Tom Hale");
    onDevice.Code = QStringLiteral("C3B2A125");
    // The one-card list is built on the heap because FreeCardList releases it once DiffCardLists
    // has run.
    CardRecord* device = new CardRecord(onDevice);
    // The one-card list goes on the first side and nullptr on the other. The resulting diff is
    // copied into the 'compare' lambda, while 'compare, same' uses a default CardListDiff.
    const CardListDiff diff = DiffCardLists(device, nullptr);
    FreeCardList(device);
    DeviceRecord lobby;
    CDbAccess::GetInstance()->GetDeviceById(1, &lobby);
    CardRecord* cards = CDbAccess::GetInstance()->ListCards(OwnerKey(1));
    // When owner 1 has no cards, ListCards gives null and a default CardRecord is used, so 'modify
    // card' then gets that default ID.
    CardRecord card = cards ? *cards : CardRecord();
    // The copy shares next with the first node; clearing it keeps the copy from pointing into the
    // list that FreeCardList releases on the next line.
    card.next = nullptr;
    FreeCardList(cards);

    // A generic lambda: dialog is a unique_ptr of the concrete type, so Prepare is called on that
    // type before the pointer becomes a unique_ptr<QDialog>. Only the entries passed through ready
    // follow prepared; the card and message entries below call Prepare whatever prepared is.
    auto ready = [prepared](auto dialog) {
        if (prepared)
            dialog->Prepare();
        return std::unique_ptr<QDialog>(std::move(dialog));
    };
    return {
        {"add device", [=] { return ready(std::make_unique<CDeviceAddDlg>()); }},
        {"modify device",
         [=] {
             auto d = std::make_unique<CDeviceModifyDlg>();
             // SetDeviceId comes before the Prepare that ready may call, so the dialog is made
             // ready for device 1.
             d->SetDeviceId(1);
             return ready(std::move(d));
         }},
        {"add card",
         [] {
             auto d = std::make_unique<CRfcardAddDlg>();
             d->Prepare();
             return std::unique_ptr<QDialog>(std::move(d));
         }},
        {"modify card",
         [=] {
             auto d = std::make_unique<CRfcardAddDlg>();
             d->SetOwnerKey(OwnerKey(1));
             // The owner key and the card ID, read from the first card when EveryDialog ran, are
             // both set before Prepare, as in every card entry here.
             d->SetCardId(card.ID);
             d->Prepare();
             return std::unique_ptr<QDialog>(std::move(d));
         }},
        {"add to devices card",
         [=] {
             auto d = std::make_unique<CRfcardAddDlg>();
             // The grant gets a one-device list and the card copied above; Prepare runs after it,
             // so the dialog is made ready with that grant in place.
             d->SetGrant({lobby}, card);
             d->Prepare();
             return std::unique_ptr<QDialog>(std::move(d));
         }},
        {"settings", [] { return std::make_unique<CHttpAuthSettingDlg>(); }},
        {"device credentials",
         [] {
             // Built with a device's MAC and name, the same values StoreLobbyWithACard stores,
             // unlike the 'settings' entry, which takes no arguments.
             return std::make_unique<CHttpAuthSettingDlg>(QStringLiteral("0C1105AABB01"),
                                                          QStringLiteral("Lobby"));
         }},
        {"copy", [=] { return ready(std::make_unique<CCopyRfcardDlg>(1)); }},
        {"message",
         [] {
             // The two message entries set caption, text and style before Prepare and differ only
             // in those values: kMsgStyleOk here, kMsgStyleYesNo in 'question'.
             auto d = std::make_unique<CConfirmDlg>();
             d->SetCaption(kMsgCaption);
             d->SetMessage(QStringLiteral("Saved."));
             d->SetStyle(kMsgStyleOk);
             d->Prepare();
             return std::unique_ptr<QDialog>(std::move(d));
         }},
        {"question",
         [] {
             auto d = std::make_unique<CConfirmDlg>();
             d->SetCaption(kConfirmCaption);
             d->SetMessage(QStringLiteral("Remove?"));
             d->SetStyle(kMsgStyleYesNo);
             d->Prepare();
             return std::unique_ptr<QDialog>(std::move(d));
         }},
        {"progress", [] { return std::make_unique<CWaitDlg>(); }},
        {"find", [] { return std::make_unique<CFindCardDlg>(QStringLiteral("Anna")); }},
        {"choose devices",
         [] { return std::make_unique<CChooseDevicesDlg>(QStringLiteral("Choose")); }},
        {"update devices", [] { return std::make_unique<CUpdateDevicesDlg>(); }},
        {"compare", [=] { return std::make_unique<CCompareDlg>(QStringLiteral("Lobby"), diff); }},
        {"compare, same",
         [] { return std::make_unique<CCompareDlg>(QStringLiteral("Lobby"), CardListDiff()); }},
        {"device history",
         [] { return std::make_unique<CHistoryDlg>(1, QStringLiteral("Lobby"), QString()); }},
        {"card history",
         [] { return std::make_unique<CHistoryDlg>(-1, QString(), QStringLiteral("C3B2A100")); }},
        {"people", [] { return std::make_unique<CPeopleDlg>(); }},
    };
}
