// How the bare terminal's picture becomes bytes for the terminal.
//
// The bare-terminal machine keeps the terminal itself: its modes, job
// control, resizes, signals, the 70 Hz pace, the sending and the skipping of
// frames the terminal cannot take yet. An encoder knows only one way of
// drawing a picture in a terminal (half-block cells in colour; an image
// protocol such as sixel or kitty graphics), and what it has already put on
// the screen, so that it can send only what changed.
//
// What the machine promises an encoder:
// - `Fit` comes first, and again whenever the terminal's screen has been
//   cleared (a resize, a return from Ctrl+Z, the picture entered again). The
//   screen is then blank in the terminal's default colours, and the cursor's
//   place and the colours set are unknown.
// - `Encode` comes only once all the bytes of the last one have been taken
//   by the terminal, or a `Fit` has come since. Frames in between are
//   skipped, never queued: an encoder may send changes against the last
//   frame it encoded.
// - `Leave` comes before the terminal's normal screen comes back; its bytes
//   go out after whatever of the last frame was still unsent. It also comes
//   right after each `Fit`, its bytes kept for an emergency's end (a fault),
//   which sends them from a signal handler.
//
// What an encoder promises the machine:
// - `Leave`'s bytes depend on the last `Fit` alone, and a `Leave` right
//   after a `Fit` changes nothing the next `Encode` sends; they are no
//   longer than LongestEmergencyLeave (terminal_modes.h).
// - The picture lies inside `PictureArea` of the terminal's size and cell
//   shape: 4:3 and centred, the same area whichever way it is drawn, so the
//   text around it and the shape measured by the tests stay.
// - `Encode` returns nothing at all when nothing on the screen would change,
//   and otherwise bytes that leave the terminal showing the frame whole
//   (wrapped in a synchronized update where the way of drawing allows).
// - It writes nothing itself and keeps no host state: the machine owns the
//   terminal, and an encoder can be driven in a test from plain memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/terminal/terminal_colours.h"
#include "platform/terminal/terminal_questions.h"
#include "terminal_picture.h"

class PictureEncoder {
  public:
    virtual ~PictureEncoder() = default;

    // The terminal is `columns` x `rows` cells of the shape `cell`, and blank:
    // the next `Encode` draws the whole picture.
    virtual void Fit(int columns, int rows, CellShape cell) = 0;

    // The bytes that make the terminal show `screen` (ScreenWidth x
    // ScreenHeight colour numbers) in the colours of `dac` (DacBytes 6-bit
    // levels), given what the earlier frames sent.
    virtual std::string Encode(const uint8_t* screen, const uint8_t* dac) = 0;

    // The bytes that take the picture off the screen before the normal
    // screen comes back (an image, say, that would otherwise stay).
    virtual std::string Leave() { return {}; }
};

// Two picture samples a cell, in half blocks of the cell's two colours
// (terminal_picture.h): in 24-bit colour, or in the 256 standard colours or
// the 16 text colours as the eye sees them, dithered (standard_dither.h).
std::unique_ptr<PictureEncoder> MakeHalfBlockEncoder(PictureColours colours);

// One image of the kitty graphics protocol (kitty_encoder.cpp): the whole
// 320 x 200 pixels as a PNG of the frame's own palette, scaled by the
// terminal to the picture's cells, replaced in place each frame that
// changes and deleted by `Leave`.
std::unique_ptr<PictureEncoder> MakeKittyEncoder();

// A sixel image (sixel_encoder.cpp): every pixel, in the frame's own
// palette, scaled to the pixels of the picture's cells. The cell shape must
// then be in CellUnitsPerPixel; where it is less than a pixel a side (the
// cells' pixels unknown), `withoutPixels` draws the picture instead.
std::unique_ptr<PictureEncoder> MakeSixelEncoder(std::unique_ptr<PictureEncoder> withoutPixels);

// The way of drawing the user `asked` for (DUSKHORIZON_PICTURE), or else the
// one the terminal's answers to the questions asked at the start
// (terminal_questions.h) show it takes, the best first: kitty graphics,
// then sixel images, then half blocks; half blocks in `colours`, unless
// asked otherwise.
std::unique_ptr<PictureEncoder> ChoosePictureEncoder(
    const TerminalTold& told, PictureColours colours,
    PictureAsked asked = PictureAsked::TerminalsOwn);
