#pragma once
#include "store/DbAccess.h"

#include <QString>
#include <gtest/gtest.h>
#include <map>
#include <vector>

// The store's lists as values that tests compare. Each frees the list it read.

// The devices of a list, in its order.
inline std::vector<DeviceRecord> Chain(DeviceRecord* head)
{
    std::vector<DeviceRecord> out;
    for (DeviceRecord* r = head; r; r = r->next)
        out.push_back(*r);
    FreeDeviceList(head);
    return out;
}

// The cards of a list, in its order.
inline std::vector<CardRecord> Chain(CardRecord* head)
{
    std::vector<CardRecord> out;
    for (CardRecord* c = head; c; c = c->next)
        out.push_back(*c);
    FreeCardList(head);
    return out;
}

// code -> name of every card of the owner
inline std::map<QString, QString> Cards(int owner)
{
    std::map<QString, QString> out;
    CardRecord* list = CDbAccess::GetInstance()->ListCards(OwnerKey(owner));
    for (CardRecord* c = list; c; c = c->next)
        out[c->Code] = c->Name;
    FreeCardList(list);
    return out;
}

inline void Save(CardRecord c)
{
    ASSERT_EQ(CDbAccess::GetInstance()->SaveCard(&c), 0);
}

// Stores a card of the device with the given fields and the others' defaults;
// the next card ID goes to it.
inline void AddCard(int device, const QString& name, const QString& code,
                    const QString& doors = QString())
{
    CardRecord c;
    c.Name = name;
    c.Code = code;
    c.DoorNumber = doors;
    c.Owner = OwnerKey(device);
    ASSERT_EQ(CDbAccess::GetInstance()->SaveCard(&c), 0);
}

// Stores a door phone row as the store tests use it (an R20 of firmware
// 20.0.1.5 on 127.0.0.x); the next device ID goes to it.
inline void InsertDoorPhone(const QString& name, const QString& ip, const QString& mac)
{
    DeviceRecord d;
    d.Type = 3;
    d.Model = QStringLiteral("R20");
    d.IP = ip;
    d.MAC = mac;
    d.LocalName = name;
    d.Firmware = QStringLiteral("20.0.1.5");
    ASSERT_EQ(CDbAccess::GetInstance()->InsertDevice(d), 0);
}
