#pragma once

#include <QString>

// Log lines (base/Log.h) also go to standard error as "<level>text", as the
// journal reads it: for a service, which has no log viewer. Every error goes
// there; of the other lines only those that begin with `infoPrefix` (all of
// them when it is empty), so that the link's line per packet stays on the log
// channel and out of the journal. Set once at start-up.
void LogAlsoToStandardError(bool on, const QString& infoPrefix = QString());
