// Colours the device tests draw with, as the devices take them (0xBBGGRR).
#pragma once

#include "devices/plot_file_device.h"

inline constexpr ColorRef kRed = 0x0000FF;
inline constexpr ColorRef kBlue = 0xFF0000;
inline constexpr ColorRef kWhite = 0xFFFFFF;
