#pragma once

// A build with the address or the thread sanitizer runs every instruction
// several times slower. Tests of volume (a hundred thousand rows, thousands of
// cards killed twenty times) keep every path there and take fewer rows: the
// sanitizers look at what the code does, the normal build at how much it holds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kInstrumented = true;
#else
inline constexpr bool kInstrumented = false;
#endif

// `rows` in the normal build, a tenth of it (at least 10) under a sanitizer.
inline constexpr int RowsForThisBuild(int rows)
{
    return kInstrumented ? (rows / 10 > 10 ? rows / 10 : 10) : rows;
}
