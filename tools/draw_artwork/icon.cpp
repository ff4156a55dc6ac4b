// The program's icon: the title's disc and its emblem without the
// lettering, drawn afresh at each size by the title's own drawing, in its
// pixel style and its palette's colours (outline, bevel and dither a pixel
// of the icon each, as on the title), so a redrawn emblem is the icon's
// too. The title's transparent colour is the icon's transparent ground.
#include "artwork.h"
#include "platform/shared/vga_colour.h"

namespace art {

namespace {

// The disc fills this much of the icon's width: a little room round it, as
// desktop icons leave.
constexpr double kDiscShare = 15.0 / 16.0;

}  // namespace

RgbaImage DrawIcon(int size) {
    const Palette palette = MakePalette();
    const Canvas disc = DrawDiscAlone(size, kDiscShare);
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
