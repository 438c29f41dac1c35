/*
 * Matches colours by converting both sides to CIELAB and taking the console colour at the smallest
 * straight-line distance. The sixteen console colours are converted once, on first use, and shared
 * by all searches. A background search looks only at numbers 0 to 7, a foreground search at 0 to
 * 15. The overloads with a cache answer repeated colours from the caller's table and fall back on
 * the plain ones.
 */
#include "import/colours.h"

#include <cmath>

#include "export/vga.h"
#include "platform/console.h"

namespace tack {

namespace {

constexpr int kConsoleColours = 16;
constexpr int kDarkColours = 8;

struct Lab {
    double lightness = 0;
    double a = 0;
    double b = 0;
};

double Linear(std::uint8_t channel) {
    // Undoes the sRGB curve: 0 to 255 becomes 0 to 1, on a straight line up to channel 10 (about
    // 0.039) and by the power from 11 on.
    double value = channel / 255.0;
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

// sRGB to CIELAB under the D65 white point.
Lab LabOf(Rgb colour) {
    double red = Linear(colour.red);
    double green = Linear(colour.green);
    double blue = Linear(colour.blue);
    // Each sum is divided by the white point's value, so white gives 1, 1, 1 and with it lightness
    // 100 and a and b 0.
    double x = (0.4124564 * red + 0.3575761 * green + 0.1804375 * blue) / 0.95047;
    double y = 0.2126729 * red + 0.7151522 * green + 0.0721750 * blue;
    double z = (0.0193339 * red + 0.1191920 * green + 0.9503041 * blue) / 1.08883;
    auto f = [](double t) {
        return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
    };
    return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

double Distance(const Lab& first, const Lab& second) {
    double lightness = first.lightness - second.lightness;
    double a = first.a - second.a;
    double b = first.b - second.b;
    return std::sqrt(lightness * lightness + a * a + b * b);
}

Rgb RgbOf(std::uint32_t packed) {
    return {static_cast<std::uint8_t>(packed >> 16), static_cast<std::uint8_t>(packed >> 8),
            static_cast<std::uint8_t>(packed)};
}

// The console colours in OKLab, made once.
const std::array<Lab, kConsoleColours>& ConsoleLab() {
    static const std::array<Lab, kConsoleColours> labs = [] {
        std::array<Lab, kConsoleColours> made;
        for (int colour = 0; colour < kConsoleColours; ++colour) {
            made[colour] = LabOf(RgbOf(VgaColour(colour)));
        }
        return made;
    }();
    return labs;
}

// The nearest of the first count console colours; the lower number wins a tie.
int Nearest(const Lab& lab, int count) {
    const std::array<Lab, kConsoleColours>& labs = ConsoleLab();
    int best = 0;
    double bestDistance = Distance(lab, labs[0]);
    for (int colour = 1; colour < count; ++colour) {
        double distance = Distance(lab, labs[colour]);
        if (distance < bestDistance) {
            best = colour;
            bestDistance = distance;
        }
    }
    return best;
}

int Cached(Rgb colour, bool background, NearestColourCache& cache) {
    std::uint32_t key = static_cast<std::uint32_t>(colour.red) << 16 |
                        static_cast<std::uint32_t>(colour.green) << 8 | colour.blue |
                        (background ? 1u << 24 : 0u);
    // The product wraps at 32 bits and its top ten bits pick the slot. Colours sharing a slot
    // displace each other, which costs a new search but no wrong answer, because the whole key is
    // compared.
    NearestColourCache::Entry& entry = cache.entries[(key * 2654435761u >> 22) % 1024];
    // The initial key 0xFFFFFFFF matches no colour, since keys end at 0x1FFFFFF.
    if (entry.key != key) {
        entry.key = key;
        entry.colour = static_cast<std::uint8_t>(background ? NearestBackground(colour)
                                                            : NearestForeground(colour));
    }
    return entry.colour;
}

}  // namespace

Rgb ConsoleRgb(int consoleColour) { return RgbOf(VgaColour(consoleColour & 15)); }

Rgb TerminalPaletteColour(int index) {
    if (index < kConsoleColours) return ConsoleRgb(ConsoleColourOfIndex(index));
    if (index < 232) {
        // Index 196 is 180 in the cube: 180 / 36 is 5 and the other two steps are 0, so red is 55
        // + 200 = 255 and the rest 0.
        int cube = index - kConsoleColours;
        auto level = [](int step) {
            return static_cast<std::uint8_t>(step == 0 ? 0 : 55 + 40 * step);
        };
        return {level(cube / 36), level(cube / 6 % 6), level(cube % 6)};
    }
    // Index 232 gives 8 and 255 gives 238.
    auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
}

int ConsoleColourOfIndex(int index) { return SgrColour(index & 7) + (index & 8); }

int NearestForeground(Rgb colour) { return Nearest(LabOf(colour), kConsoleColours); }

int NearestBackground(Rgb colour) { return Nearest(LabOf(colour), kDarkColours); }

// Needs a colour from 0 to 15; a dark one is its own nearest.
int NearestDarkColour(int consoleColour) {
    if (consoleColour < kDarkColours) return consoleColour;
    return Nearest(ConsoleLab()[consoleColour], kDarkColours);
}

double ConsoleColourDistance(int first, int second) {
    return Distance(ConsoleLab()[first & 15], ConsoleLab()[second & 15]);
}

int NearestForeground(Rgb colour, NearestColourCache& cache) {
    return Cached(colour, false, cache);
}

int NearestBackground(Rgb colour, NearestColourCache& cache) { return Cached(colour, true, cache); }

}  // namespace tack
