// The program's icon: the title's disc and its emblem without the
// lettering, drawn afresh at each size by the title's own drawing, in its
// pixel style and its palette's colours (outline, bevel and dither a pixel
// of the icon each, as on the title), so a redrawn emblem is the icon's
// too. The title's transparent colour is the icon's transparent ground.
// The smallest size is the exception: drawn by hand.
#include <array>
#include <string_view>

#include "artwork.h"
#include "platform/shared/vga_colour.h"

namespace art {

namespace {

// The disc fills this much of the icon's width: a little room round it, as
// desktop icons leave.
constexpr double kDiscShare = 15.0 / 16.0;

// At 48 pixels the title's drawing, scaled down, loses the emblem's hooks
// and its hole and speckles the ring with its dither, so that size is
// placed by hand, pixel by pixel: the ring in six flat reds lit from the
// upper left, its rim in the darkest; the emblem fatter than to scale, its
// hooks clear and its hole open, lit on its upper left edges, a shadow a
// pixel down and right on the well. The letters: see HandDrawnColour.
constexpr int kHandDrawnSize = 48;
constexpr std::array<std::string_view, kHandDrawnSize> kHandDrawn = {
    "                                                ",
    "                                                ",
    "                 bbbbbbbbbbbbbb                 ",
    "               bbbffffffeeeeeebbb               ",
    "             bbffffeeeeeeeeeeeeeebb             ",
    "           bbfffeeeedddddddddeeeeedbb           ",
    "          bbffeeeddcccccccccddddeeedbb          ",
    "         bfffeedccbbbaaaabbbcccdddddddb         ",
    "        bfffedccbaaaaaaaaaaaabccdddddddb        ",
    "       bffeedcbaaaaa........aaabccdddddcb       ",
    "      bffeedcbaaa..............abccdddddcb      ",
    "     bbfeedcbaaa................abccdddddba     ",
    "     bffedcbaa....................bcdddddcb     ",
    "    bffedcbaa......................bcdddddca    ",
    "    bfeedbaa........................cdddddcb    ",
    "   bffedcaaa...............LLLLS....bcddddcba   ",
    "   bfeecbaa.S............LLYYYYYLLS..cdddddca   ",
    "  bbfedcba..S...........LYYYYYYDDDDS..dddddcba  ",
    "  bfeedcaa..LS.........LYYYYYDDssssSS.ddeddcba  ",
    "  bfeecbaa..SYS.......LYYYYYDsss....Sscdeedcba  ",
    "  bfedcba....LYS.....LYYYYYDss.......s.eeedcba  ",
    "  beedcba....LYYS...LYYYYYDss..........eeeddba  ",
    "  beedcba...SYYYYLLLYYDDYYDs...........eeeddba  ",
    "  beedcba....LYYYYYYYDssLYYS...........eeeddba  ",
    "  beedcba....SYYYYYYYDs.LYYDs..........eeeddba  ",
    "  beedcba.....SYYYYYYYLLYYYDs..........eeedcba  ",
    "  beedcba......SDDDDDYYYYYYDs..........ffedcba  ",
    "  beeddca.......sssssSYYYYYYS..........ffedcba  ",
    "  beeddcba............SYYYYYDs........effedcaa  ",
    "  beeddcba.............LYYYYDs........ffeedbaa  ",
    "  bbeeddcb.............SYYYYDs........ffedcbaa  ",
    "   bddddcca.............LYYYDs.......fffedcaa   ",
    "   bdddddcca............LYYDss......fffedcbaa   ",
    "    bdddddcb...........LYYDss.......fffedcaa    ",
    "    bddddddcc.........LYDDss.......fffedcbaa    ",
    "     bdddddddc.......LDDsss.......fffeedbaa     ",
    "     bbddddddddc....SDsss.......ffffeedcaaa     ",
    "      bcddddddddd....ss........ffffeedcbaa      ",
    "       bcddddddeeddd........ffffffeedcbaa       ",
    "        bccddddeeeeeeeeeffffffffeeddcbaa        ",
    "         bccddddeeeeeeefffffffeeddcbaaa         ",
    "          abccdddddeeeeeeeeeeeddccbaaa          ",
    "           aabcccdddddddddddddccbaaaa           ",
    "             aabbccccccccccccbbaaaa             ",
    "               aaabbbbbbbbbaaaaaa               ",
    "                 aaaaaaaaaaaaaa                 ",
    "                                                ",
    "                                                ",
};

// The palette entry each letter of the hand-drawn icon stands for.
int HandDrawnColour(char letter) {
    switch (letter) {
        case '.':
            return kOpaqueBlack;  // the well
        case 'a':
            return 225;  // the ring's reds, darkest to lightest
        case 'b':
            return 223;
        case 'c':
            return 226;
        case 'd':
            return 224;
        case 'e':
            return 227;
        case 'f':
            return 247;
        case 'Y':
            return kEmblemYellow;
        case 'L':
            return kEmblemLightFirst + 1;  // pale yellow, facing the light
        case 'S':
            return 7;  // the yellow's shade, side on
        case 'D':
            return 6;  // ochre, facing away
        case 's':
            return 228;  // the shadow's dark red
        default:
            return kTransparent;
    }
}

Canvas DrawHandDrawn() {
    Canvas canvas(kHandDrawnSize, kHandDrawnSize);
    for (int y = 0; y < kHandDrawnSize; ++y)
        for (int x = 0; x < kHandDrawnSize; ++x)
            canvas.At(x, y) = static_cast<uint8_t>(
                HandDrawnColour(kHandDrawn[static_cast<size_t>(y)][static_cast<size_t>(x)]));
    return canvas;
}

}  // namespace

RgbaImage DrawIcon(int size) {
    const Palette palette = MakePalette();
    const Canvas disc = size == kHandDrawnSize ? DrawHandDrawn() : DrawDiscAlone(size, kDiscShare);
    RgbaImage icon{size, size, std::vector<uint8_t>(static_cast<size_t>(size * size) * 4)};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            int colour = disc.At(x, y);
            uint8_t* pixel = &icon.rgba[(static_cast<size_t>(y) * size + x) * 4];
            if (colour == kTransparent)
                continue;
            const Rgb6& entry = palette[static_cast<size_t>(colour)];
            pixel[0] = EightBitLevel(entry.r);
            pixel[1] = EightBitLevel(entry.g);
            pixel[2] = EightBitLevel(entry.b);
            pixel[3] = 255;
        }
    }
    return icon;
}

}  // namespace art
