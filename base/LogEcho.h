#pragma once

// Each log line (base/Log.h) also goes to standard error as "<level>text", as
// the journal reads it: for a service, which has no log viewer. Set once at
// start-up.
void LogAlsoToStandardError(bool on);
