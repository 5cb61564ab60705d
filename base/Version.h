#pragma once

// The version of the project, as every executable reports it.
const char* KvVersion();
