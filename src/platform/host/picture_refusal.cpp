/*
 * Finds out what the terminal on the standard streams can do, decides whether the picture fits
 * there, and words the one-line refusals. FindTerminal fills the TerminalFound that PictureFits
 * tests; when that fails, TerminalProblem goes through the same conditions one at a time to name
 * the first that failed, so a condition added to one belongs in the other. DisplayProblem and
 * TerminalProblem return bare clauses, which the public functions wrap in the program's name and
 * the advice that suits the case.
 */
#include "picture_refusal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "host_io.h"
#include "platform/terminal/terminal_colours.h"

namespace {

constexpr std::string_view Program = "duskhorizon: ";

std::string SmallestSize() {
    return std::to_string(SmallestPictureColumns) + " x " + std::to_string(SmallestPictureRows);
}

std::string DisplayProblem(const DisplayFound& display) {
    // Without a name there may still be a failure to tell, and it goes before the stock words
    // about the variables.
    if (display.name.empty()) {
        return display.failure.empty() ? "DISPLAY and WAYLAND_DISPLAY are unset" : display.failure;
    }
    if (display.reached) {
        return "no window on the display " + display.name + " could show a picture (" +
               display.failure + ")";
    }
    // With the name ":0" and the failure "refused" this gives "the display :0 could not be opened
    // (refused)"; without a failure the brackets are left out.
    std::string problem = "the display " + display.name + " could not be opened";
    return display.failure.empty() ? problem : problem + " (" + display.failure + ")";
}

// What keeps the terminal from drawing, and what to do: the first thing
// that stands in the way, since each hides the ones after it. A desktop is
// offered too unless the terminal was asked for.
std::string TerminalProblem(const TerminalFound& terminal, bool desktopToo) {
    std::string orDesktop = desktopToo ? " or on a desktop" : "";
    std::string orRunOnDesktop = desktopToo ? " or run it on a desktop" : "";
    // For a stream that is no terminal at all: only another place to run helps, so the size needed
    // there is told at once.
    std::string anywhere = "; run it in a terminal of at least " + SmallestSize() + orDesktop;
    if (!terminal.outputIsTerminal) {
        return "standard output is not a terminal" + anywhere;
    }
    if (!terminal.inputIsTerminal) {
        return "standard input is not a terminal" + anywhere;
    }
    if (!terminal.outputWritable) {
        return "standard output is a terminal open for reading only, so nothing can be drawn "
               "there; give it the terminal to write to (1>/dev/tty, not 1</dev/tty)" +
               orRunOnDesktop;
    }
    if (!terminal.inputReadable) {
        return "standard input is a terminal open for writing only, so no key can be read "
               "there; give it the terminal to read from (0</dev/tty, not 0>/dev/tty)" +
               orRunOnDesktop;
    }
    if (!TermTakesEscapes(terminal.term)) {
        // TermTakesEscapes refuses only a null, an empty or a "dumb" TERM, so a value that is not
        // empty here must be "dumb".
        std::string term = terminal.term && *terminal.term ? "TERM is dumb" : "TERM is unset";
        return term +
               ", so the terminal cannot draw; set TERM to the terminal's type "
               "(xterm-256color, say)" +
               orRunOnDesktop;
    }
    // Comes before the size is quoted, or an untold size would be reported as a terminal of 0
    // columns.
    if (terminal.columns == 0) {
        return "the terminal tells no size; make it at least " + SmallestSize() + orRunOnDesktop;
    }
    // Reached by elimination, with no look at the size: the caller must already know that the
    // terminal does not fit. One of 80 x 12 fails on its rows alone, and both numbers are told
    // beside 40 x 15.
    return "the terminal is " + std::to_string(terminal.columns) + " x " +
           std::to_string(terminal.rows) + ", smaller than the " + SmallestSize() +
           " the picture needs; make it larger" + orRunOnDesktop;
}

}  // namespace

TerminalFound FindTerminal() {
    TerminalFound terminal;
    terminal.inputIsTerminal = isatty(STDIN_FILENO) == 1;
    terminal.outputIsTerminal = isatty(STDOUT_FILENO) == 1;
    terminal.inputReadable = OpenFor(STDIN_FILENO, O_RDONLY);
    terminal.outputWritable = OpenFor(STDOUT_FILENO, O_WRONLY);
    // Points into the environment and is not a copy, so it holds only while TERM is left unchanged
    // there.
    terminal.term = std::getenv("TERM");
    TerminalSize(STDOUT_FILENO, terminal.columns, terminal.rows);
    return terminal;
}

// Both limits are inclusive and both must hold: 40 x 15 fits, 39 x 15 and 40 x 14 do not. An
// untold size, 0 x 0, fails here too.
bool PictureFits(const TerminalFound& terminal) {
    return terminal.inputIsTerminal && terminal.outputIsTerminal && terminal.inputReadable &&
           terminal.outputWritable && TermTakesEscapes(terminal.term) &&
           terminal.columns >= SmallestPictureColumns && terminal.rows >= SmallestPictureRows;
}

std::string NoPictureReason(const DisplayFound& display, const TerminalFound& terminal) {
    return std::string(Program) + "no display: " + DisplayProblem(display) + " and " +
           TerminalProblem(terminal, true);
}

std::string NoWindowReason(const DisplayFound& display) {
    return std::string(Program) + "--window: no display: " + DisplayProblem(display) +
           "; run it on a desktop, or without --window to draw in the terminal";
}

// False leaves the desktop out of the advice, since the terminal was asked for.
std::string NoTerminalPictureReason(const TerminalFound& terminal) {
    return std::string(Program) + "--terminal: " + TerminalProblem(terminal, false);
}

bool SaysWhyTheTerminalDraws(const DisplayFound& display) {
    return display.reached || display.asked;
}

std::string TerminalInsteadReason(const DisplayFound& display) {
    return std::string(Program) + DisplayProblem(display) + "; drawing in the terminal instead";
}

std::string WindowFailedReason(std::string_view sdlError) {
    return std::string(Program) + "the window could not be created: " + std::string(sdlError) +
           "; run it with --terminal in a terminal of at least " + SmallestSize();
}

void SayWhyNoPicture(std::string_view reason) {
    // The line end is joined on first, so that the whole line goes out in one call.
    WriteAll(STDERR_FILENO, std::string(reason) + "\n");
}
