#pragma once

#include <cstdint>

// Colours as 0xRRGGBB. The contrast ratio of two colours as the web's accessibility
// guidelines define it, from 1 (the same) to 21 (black on white).
double contrastRatio(std::uint32_t a, std::uint32_t b);

// The lightest grey that still reads on background with at least the given ratio (or
// black, when none does): a disabled caption that stays grey but can be read.
std::uint32_t readableGreyOn(std::uint32_t background, double ratio = 3.0);
