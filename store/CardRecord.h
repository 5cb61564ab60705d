#pragma once
// The record lives with the others in records/; this name stays for the store's own files.
#include "records/CardRecord.h"
