#pragma once
#include "records/CardRecord.h"

#include <QString>

// Every field of a card but its ID and owner, as one text: two cards compare
// equal here when a device or a file holds the same card.
inline QString CardText(const CardRecord& c)
{
    return QStringLiteral("%1|%2|%3|%4%5%6%7%8%9%10|%11|%12|%13|%14|%15")
        .arg(c.Name, c.Code, c.DoorNumber)
        .arg(c.Mon)
        .arg(c.Tue)
        .arg(c.Wed)
        .arg(c.Thur)
        .arg(c.Fri)
        .arg(c.Sat)
        .arg(c.Sun)
        .arg(c.TimeStart, c.TimeEnd)
        .arg(c.WebRelay)
        .arg(c.Tags)
        .arg(c.Frequency);
}
