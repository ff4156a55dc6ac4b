// Why mode 13h could not be shown: what the host offered instead of a
// window or a terminal to draw in, told in one line on standard error next
// to the console's "VGA REQUIRED", with what to do about it.
#pragma once

#include <string>
#include <string_view>

// The smallest terminal the picture is drawn in: any smaller and the title
// could not be made out.
inline constexpr int SmallestPictureColumns = 40;
inline constexpr int SmallestPictureRows = 15;

// The terminal the program was started from, as found at start-up.
struct TerminalFound {
    bool inputIsTerminal = false;
    bool outputIsTerminal = false;
    // Each stream's terminal as it was opened: `0>/dev/tty` gives a terminal
    // no key can be read from, `1</dev/tty` one nothing can be drawn on.
    bool inputReadable = false;
    bool outputWritable = false;
    const char* term = nullptr;  // TERM, null where unset
    int columns = 0;             // the size of standard output's terminal, 0 x 0 untold
    int rows = 0;
};

TerminalFound FindTerminal();
// It reads keys, takes escape sequences and has room for the picture.
bool PictureFits(const TerminalFound& terminal);

// The display the environment names and why no window could be had there.
struct DisplayFound {
    std::string name;      // DISPLAY's or WAYLAND_DISPLAY's value; empty when both are unset
    std::string failure;   // what stood in the way (SDL's own words where it said), even unnamed
    bool reached = false;  // opened, but no window there could show a picture
    bool asked = false;    // its kind was asked for by name (SDL_VIDEODRIVER)
};

// "duskhorizon: no display: ..." for a host with neither a display nor a
// terminal to draw in.
std::string NoPictureReason(const DisplayFound& display, const TerminalFound& terminal);
// "duskhorizon: --window: no display: ..." where the window alone was asked
// for.
std::string NoWindowReason(const DisplayFound& display);
// "duskhorizon: --terminal: ..." where the terminal alone was asked for.
std::string NoTerminalPictureReason(const TerminalFound& terminal);
// Where the terminal draws though a display was found: the display could
// be opened but no window there could show a picture, or the display's
// kind was asked for by name (a user who names a driver wants to know why
// it is not used).
bool SaysWhyTheTerminalDraws(const DisplayFound& display);
// "duskhorizon: no window on the display ... could show a picture (...);
// drawing in the terminal instead" or "duskhorizon: the display ... could
// not be opened (...); drawing in the terminal instead", said before the
// terminal draws.
std::string TerminalInsteadReason(const DisplayFound& display);
// "duskhorizon: the window could not be created: ..." with SDL's reason.
std::string WindowFailedReason(std::string_view sdlError);

// The reason as one line on standard error.
void SayWhyNoPicture(std::string_view reason);
