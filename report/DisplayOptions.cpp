/*
 * Defines the two display switches, both off when the program starts.
 */
#include "report/DisplayOptions.h"

std::uint8_t g_bShowT1T2M1M2 = 0;
std::uint8_t g_bShowM3M4 = 0;
