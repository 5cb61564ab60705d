#pragma once
// Moved to base/, where the front ends reach it; this name stays for the store's own files.
#include "base/HistorySource.h"
