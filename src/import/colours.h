// Colours of outside art on the 16-colour screen: the 256-colour palette of
// terminals, and the nearest console colour to any colour, judged by eye
// (distance in the CIELAB colour space) over the suite's own VGA palette, the
// one its PNG and web forms draw with. A foreground may be any of the 16
// colours, a background one of the 8 dark ones.
#pragma once

#include <array>
#include <cstdint>

namespace tack {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Rgb&) const = default;
};

// The colour of a 256-colour index 16-255 (6 x 6 x 6 cube, then 24 greys), as
// terminals draw it. Indices 0-15 are the 16 console colours themselves.
Rgb TerminalPaletteColour(int index);

// The colour the suite draws a console colour 0-15 in.
Rgb ConsoleRgb(int consoleColour);

// The console colour 0-15 of a 256-colour index 0-15 (ANSI order: 1 red,
// 4 blue; 8 and up bright).
int ConsoleColourOfIndex(int index);

// The console colour nearest to a colour: of the 16 for a foreground, of the
// 8 dark ones for a background.
int NearestForeground(Rgb colour);
int NearestBackground(Rgb colour);
// The dark console colour 0-7 nearest to a console colour 0-15.
int NearestDarkColour(int consoleColour);

// How far apart two console colours 0-15 look (0 for the same colour).
double ConsoleColourDistance(int first, int second);

// Remembers the last colours looked up, since art sets the same few colours
// over and over.
struct NearestColourCache {
    struct Entry {
        std::uint32_t key = 0xFFFFFFFF;  // rgb, with bit 24 set for a background
        std::uint8_t colour = 0;
    };
    std::array<Entry, 1024> entries;
};
int NearestForeground(Rgb colour, NearestColourCache& cache);
int NearestBackground(Rgb colour, NearestColourCache& cache);

}  // namespace tack
