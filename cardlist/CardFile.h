#pragma once
#include "records/CardRecord.h"

#include <QString>

// Card-list files of either kind, told apart by the name: ".csv" in any letter
// case is CSV, anything else the XML card list.
bool IsCsvCardFile(const QString& path);

// Reads the whole file. Empty text with `*list` set to its cards (null for a
// list without cards), or why it was refused with `*list` null; a CSV reason
// names the line ("line 7: ..."). The caller releases the chain.
QString ReadCardFile(const QString& path, CardRecord** list);
// Why ReadCardFile would refuse the path before reading it (missing, not a
// regular file), or empty text.
QString CheckCardFilePath(const QString& path);

// Writes the chain (null: a list without cards). Empty text, or what failed.
QString WriteCardFile(const CardRecord* list, const QString& path);
