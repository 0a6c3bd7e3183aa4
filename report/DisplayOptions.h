#pragma once
// Switches of the main window that change how reports look. They belong to
// the user-interface thread, start with these values at every start of the
// program and are never saved.

#include <cstdint>

// "Показывать T1-T2, M1-M2": the grid always shows the columns of codes
// -12, -13 and -17. Initially 0.
extern std::uint8_t g_bShowT1T2M1M2;
// "Показывать M3-M4": the grid always shows the columns of codes -14 and
// -18. Initially 0.
extern std::uint8_t g_bShowM3M4;
// The dating switch of printed reports, g_bDateByCurrent, lives with the
// print layout (report/PrintLayout.h).
