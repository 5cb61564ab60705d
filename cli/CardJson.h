#pragma once
#include "records/CardRecord.h"

#include <QJsonObject>
#include <QStringList>

// How the commands show a card: as JSON (the keys are the CSV columns) or as a
// table row.
QJsonObject CardJson(const CardRecord& card);
QStringList CardHeader();
QStringList CardRow(const CardRecord& card);
