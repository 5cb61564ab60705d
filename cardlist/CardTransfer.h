#pragma once
#include "records/CardRecord.h"

#include <QString>

// Stores each card of the list as the owner's card (SaveCard: one of that code
// is replaced, else one is added), taking only the card's own fields. A card
// that fails to store is skipped; the others are stored. Returns how many were
// skipped.
int SaveCardsAs(const CardRecord* list, const QString& owner);

// An XML card list read and stored as SaveCardsAs stores it, a group at a time
// as the file is read (CRfKeyXml::ReadRfxmlGroups), so that neither the
// document nor the whole list is held; the whole file is one operation of the
// store (CStoreOperation), stored whole or not at all. Returns as
// CRfKeyXml::LoadRfxmlFile (-1: not read, nothing stored). `cards` receives
// how many the file holds, `skipped` how many could not be stored (all of them
// when the store failed); an empty owner stores nothing.
int ImportRfxmlFile(const char* path, const QString& owner, int* cards, int* skipped);
// Reads a card file of either kind (ReadCardFile) and stores its cards as the
// owner's, an XML list group by group, as one operation. Why the file was
// refused (nothing stored), else empty text; `cards` and `skipped` as for ImportRfxmlFile.
QString ImportCardFile(const QString& path, const QString& owner, int* cards, int* skipped);

// Writes a device's cards to the chosen export file, as CSV when its name ends
// in ".csv", else as the XML card list. 0 written, -1 not.
int ExportRfcardFile(const CardRecord* list, const QString& path);
