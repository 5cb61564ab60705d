#pragma once
#include <QString>

class CStoreBackend;

// Text searches compare case-folded texts (QString::toCaseFolded, Unicode's
// case folding as Qt defines it) kept beside the texts they search: a card's
// NameFolded, a device's MACFolded, IPFolded, FirmwareFolded and
// LocalNameFolded. The program writes them with the rows it writes; a row
// written by any other client (the sqlite3 shell, psql) has them null, as a
// change of the text without its folded text makes them (a trigger on each
// store), and RefoldRows fills them. Both stores then compare the same bytes
// with a plain LIKE, whatever their locale or collation.
inline QString FoldedText(const QString& text)
{
    return text.toCaseFolded();
}

// A LIKE pattern matching every text that holds `text`, each of its '%', '_'
// and '\' standing for itself (with ESCAPE '\').
QString HoldingPattern(const QString& text);

// Fills every null folded text of the devices and cards, in a transaction of
// its own or inside the open one. 0 done (or nothing to do), -1 failed.
int RefoldRows(CStoreBackend& store);
