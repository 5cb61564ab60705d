#pragma once
#include <QString>

// The fixed texts for people that the layers below the use cases make (a field
// check's complaint, a transfer's result), in the desktop's language. The use
// cases pass them on through this, as the front ends do with a transfer's result
// from the fleet engine; any other text comes back as it is.
QString TranslatedCoreText(const QString& text);
