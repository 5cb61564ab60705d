#pragma once
#include "records/CardRecord.h"

#include <QString>

// A chain of `count` cards with distinct codes, as a site's list would hold
// them; the caller frees it with CDeviceControl::FreeRfcardList.
inline CardRecord* MakeCards(int count)
{
    CardRecord* head = nullptr;
    CardRecord** tail = &head;
    for (int i = 0; i < count; ++i) {
        auto* c = new CardRecord;
        c->Name = QStringLiteral("Tenant %1").arg(i);
        c->Code = QStringLiteral("%1").arg(i, 8, 16, QLatin1Char('0')).toUpper();
        c->DoorNumber = QStringLiteral("12");
        c->Mon = c->Tue = c->Wed = c->Thur = c->Fri = 1;
        c->TimeStart = QStringLiteral("07:00");
        c->TimeEnd = QStringLiteral("19:00");
        *tail = c;
        tail = &c->next;
    }
    return head;
}
