#pragma once
// The cipher of the devices' status reports.
#include <cstdint>

extern const char kReportKey[33];

// AES-256-CBC with a zero IV, no padding check. Whole 16-byte blocks of `cipher`
// are decrypted into `out`, which must hold `length + 1` bytes; a trailing
// partial block is not read and leaves zeros. 0, or -1 on a missing pointer or
// a cipher failure.
int DecryptReportBody(const uint8_t* cipher, int length, uint8_t* out);
