/*
 * Weighs linearised colour channels into a luminance, compares two luminances as a ratio, and
 * steps down the greys until one passes.
 */
#include "app/contrast.h"

#include <algorithm>
#include <cmath>

namespace {

double channel(std::uint32_t c) {
    const double s = double(c & 0xFF) / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

double luminance(std::uint32_t rgb) {
    // channel() keeps only the low byte, so the shifted values need no mask.
    return 0.2126 * channel(rgb >> 16) + 0.7152 * channel(rgb >> 8) + 0.0722 * channel(rgb);
}

} // namespace

double contrastRatio(std::uint32_t a, std::uint32_t b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::uint32_t readableGreyOn(std::uint32_t background, double ratio) {
    // Darker greys read better on a light face; the lightest one that passes is kept.
    for (int v = 0xFF; v >= 0; --v) {
        const std::uint32_t grey = std::uint32_t(v) * 0x010101u;
        // contrastRatio() ignores order, so the luminance test keeps lighter greys out. On white
        // at 3.0, 0x959595 fails with about 2.996 and 0x949494 passes with about 3.03.
        if (luminance(grey) < luminance(background) && contrastRatio(grey, background) >= ratio)
            return grey;
    }
    return 0x000000;
}
