// The pace of a VGA display in mode 13h, which the real displays keep.
#pragma once

#include <chrono>

// Mode 13h refreshes 70.086 times a second.
inline constexpr auto VgaRefreshPeriod = std::chrono::nanoseconds(14268185);
