// The three pieces of artwork the generator draws, and the rules they obey.
#pragma once

#include <string>

#include "canvas.h"

namespace art {

inline constexpr int kTitleWidth = 320;
inline constexpr int kTitleHeight = 200;
inline constexpr int kBandWidth = 320;
inline constexpr int kBandHeight = 50;
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 16;

// A 4:3 display shows each pixel of the 320 x 200 screen this many times
// as tall as wide: a shape meant to look round is drawn this much wider
// than tall.
inline constexpr double kPixelAspect = (kTitleWidth / 4.0) / (kTitleHeight / 3.0);

// The title picture, colour 0 transparent.
Canvas DrawTitle();

// The title's disc and emblem without the lettering, drawn afresh as the
// title draws them, in its colours and its pixel style, on a canvas `size`
// pixels square whose pixels are square, the disc `share` of it across.
Canvas DrawDiscAlone(int size, double share);

// The program's icon, `size` pixels square: the title's disc and emblem
// without the lettering, on a transparent ground.
RgbaImage DrawIcon(int size);

// The cloud band: one layer of cloud per 160-pixel half, both halves
// identical.
Canvas DrawCloudBand();

// A piece of cloud smaller than this many pixels would read as a loose
// speck, not a wisp.
inline constexpr int kSmallestPiece = 12;
// Nor shorter than this many rows: a thinner one reads, two rows to a
// terminal's cell, as loose dashes of its rim.
inline constexpr int kShortestPiece = 6;

// The darkest quarter of the cloud ramp belongs where the cloud meets the
// dark, its thin edge and its underside: never enclosed inside the body.
inline constexpr int kDarkestCloudQuarter = (kCloudLast - kCloudFirst + 1 + 3) / 4;
inline bool InDarkestCloudQuarter(int c) {
    return c >= kCloudFirst && c < kCloudFirst + kDarkestCloudQuarter;
}

// The farewell text screen: a CP437 glyph and an attribute per cell.
struct TextScreen {
    unsigned char glyph[kTextRows][kTextColumns];
    unsigned char attribute[kTextRows][kTextColumns];
};
TextScreen DrawFarewell();

// The farewell screen in its text file form.
std::string FormatFarewell(const TextScreen& screen);

// The review sheets in `folder`: title-frame-4x3.png, the picture over the
// clouds, and cloud-band-4x3.png, the band alone, each as a 4:3 display
// shows it, three times enlarged; farewell-window-4x3.png, the farewell as
// the window shows text mode at 960 x 720, and farewell-terminal.png, as a
// terminal in 24-bit colour shows it.
bool WriteReviewSheet(const std::string& folder, const Palette& palette, const Canvas& title,
                      const Canvas& band, const TextScreen& farewell);

// Verifies every rule the artwork must follow, printing each failure.
// The PNG files are read back from disk so the check covers what was written.
bool CheckArtwork(const std::string& folder, const Palette& palette, const Canvas& title,
                  const Canvas& band, const TextScreen& farewell);

}  // namespace art
