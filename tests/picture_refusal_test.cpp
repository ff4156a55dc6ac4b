// Why mode 13h was refused, as a user reads it on standard error: the first
// thing that kept each display from drawing, and what to do about it.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/picture_refusal.h"

namespace {

// Builds a terminal that passes on every count but the ones the arguments change, so a case spoils
// just what it is about. A null `term` stands for TERM being unset.
TerminalFound Terminal(int columns, int rows, const char* term = "xterm-256color") {
    TerminalFound terminal;
    terminal.inputIsTerminal = terminal.outputIsTerminal = true;
    terminal.inputReadable = terminal.outputWritable = true;
    terminal.term = term;
    terminal.columns = columns;
    terminal.rows = rows;
    return terminal;
}

// Here true means that the stream is not a terminal, so (true, false) redirects input alone. The
// terminal is taken by value, and the caller gets back a changed copy.
TerminalFound Piped(TerminalFound terminal, bool input, bool output) {
    terminal.inputIsTerminal = !input;
    terminal.outputIsTerminal = !output;
    return terminal;
}

// The terminal on both streams, `0>/dev/tty` (input for writing) or
// `1</dev/tty` (output for reading) as said.
TerminalFound WrongWayRound(TerminalFound terminal, bool input, bool output) {
    // The streams still count as terminals and only the direction of access is lost, which is why
    // these cases get a message of their own and not "is not a terminal".
    terminal.inputReadable = !input;
    terminal.outputWritable = !output;
    return terminal;
}

struct ReasonCase {
    const char* name;
    // Empty braces mean that neither variable names a display. Otherwise the fields are the
    // display's name, the error text and a flag. Without the flag the reason says that the display
    // could not be opened; with it, that no window there could show a picture. An empty name with
    // an error text gives that text alone.
    DisplayFound display;
    TerminalFound terminal;
    const char* reason;
};

// Shows the case by name in googletest's messages, which would otherwise print the raw bytes of
// the struct.
void PrintTo(const ReasonCase& c, std::ostream* out) {
    *out << c.name;
}

class NoPictureReasonTest : public testing::TestWithParam<ReasonCase> {};

TEST_P(NoPictureReasonTest, SaysWhatStoodInTheWayAndWhatToDo) {
    const ReasonCase& c = GetParam();
    // Checked on the same terminal as the reason below, so that no case describes a refusal for a
    // terminal that PictureFits would accept.
    EXPECT_FALSE(PictureFits(c.terminal));
    EXPECT_EQ(NoPictureReason(c.display, c.terminal), c.reason);
}

// Each reason joins what stopped the window with the first thing that stopped the terminal, then
// gives advice that suits the latter. BothPiped fixes part of the order: input is redirected too,
// TERM is unset and 10 x 5 is too small, yet only the output is named. One dimension short is
// enough, as 80 x 14 and 39 x 50 show, and a size of 0 x 0 is reported as no size told. The texts
// are compared whole, so a change of wording must be made here as well.
INSTANTIATE_TEST_SUITE_P(
    Refusals, NoPictureReasonTest,
    testing::Values(
        ReasonCase{"OutputPiped",
                   {},
                   Piped(Terminal(80, 25), false, true),
                   "duskhorizon: no display: DISPLAY and WAYLAND_DISPLAY are unset and standard "
                   "output is not a terminal; run it in a terminal of at least 40 x 15 or on a "
                   "desktop"},
        // A terminal's size says nothing once the output goes elsewhere.
        ReasonCase{"BothPiped",
                   {},
                   Piped(Terminal(10, 5, nullptr), true, true),
                   "duskhorizon: no display: DISPLAY and WAYLAND_DISPLAY are unset and standard "
                   "output is not a terminal; run it in a terminal of at least 40 x 15 or on a "
                   "desktop"},
        ReasonCase{"InputPiped",
                   {},
                   Piped(Terminal(80, 25), true, false),
                   "duskhorizon: no display: DISPLAY and WAYLAND_DISPLAY are unset and standard "
                   "input is not a terminal; run it in a terminal of at least 40 x 15 or on a "
                   "desktop"},
        // `0>/dev/tty`: the terminal, but open for writing only.
        ReasonCase{"InputWriteOnly",
                   {},
                   WrongWayRound(Terminal(80, 25), true, false),
                   "duskhorizon: no display: DISPLAY and WAYLAND_DISPLAY are unset and standard "
                   "input is a terminal open for writing only, so no key can be read there; give "
                   "it the terminal to read from (0</dev/tty, not 0>/dev/tty) or run it on a "
                   "desktop"},
        ReasonCase{"OutputReadOnly",
                   {},
                   WrongWayRound(Terminal(80, 25), false, true),
                   "duskhorizon: no display: DISPLAY and WAYLAND_DISPLAY are unset and standard "
                   "output is a terminal open for reading only, so nothing can be drawn there; "
                   "give it the terminal to write to (1>/dev/tty, not 1</dev/tty) or run it on a "
                   "desktop"},
        ReasonCase{"TermUnset",
                   {},
                   Terminal(80, 25, nullptr),
                   "duskhorizon: no display: DISPLAY and WAYLAND_DISPLAY are unset and TERM is "
                   "unset, so the terminal cannot draw; set TERM to the terminal's type "
                   "(xterm-256color, say) or run it on a desktop"},
        ReasonCase{"TermDumb",
                   {},
                   Terminal(80, 25, "dumb"),
                   "duskhorizon: no display: DISPLAY and WAYLAND_DISPLAY are unset and TERM is "
                   "dumb, so the terminal cannot draw; set TERM to the terminal's type "
                   "(xterm-256color, say) or run it on a desktop"},
        ReasonCase{"TooFewRows",
                   {},
                   Terminal(80, 14),
                   "duskhorizon: no display: DISPLAY and WAYLAND_DISPLAY are unset and the "
                   "terminal is 80 x 14, smaller than the 40 x 15 the picture needs; make it "
                   "larger or run it on a desktop"},
        ReasonCase{"TooFewColumns",
                   {},
                   Terminal(39, 50),
                   "duskhorizon: no display: DISPLAY and WAYLAND_DISPLAY are unset and the "
                   "terminal is 39 x 50, smaller than the 40 x 15 the picture needs; make it "
                   "larger or run it on a desktop"},
        ReasonCase{"NoSizeTold",
                   {},
                   Terminal(0, 0),
                   "duskhorizon: no display: DISPLAY and WAYLAND_DISPLAY are unset and the "
                   "terminal tells no size; make it at least 40 x 15 or run it on a desktop"},
        ReasonCase{"DisplayUnreachable",
                   {":7", "could not open X display"},
                   Piped(Terminal(80, 25), false, true),
                   "duskhorizon: no display: the display :7 could not be opened (could not open X "
                   "display) and standard output is not a terminal; run it in a terminal of at "
                   "least 40 x 15 or on a desktop"},
        ReasonCase{"DisplayWithoutAWindow",
                   {"wayland-0", "no accelerated renderer: EGL not initialized", true},
                   Piped(Terminal(80, 25), false, true),
                   "duskhorizon: no display: no window on the display wayland-0 could show a "
                   "picture (no accelerated renderer: EGL not initialized) and standard output "
                   "is not a terminal; run it in a terminal of at least 40 x 15 or on a desktop"},
        ReasonCase{"BuiltWithoutAWindow",
                   {"", "this build opens no window"},
                   Terminal(20, 10),
                   "duskhorizon: no display: this build opens no window and the terminal is 20 x "
                   "10, smaller than the 40 x 15 the picture needs; make it larger or run it on a "
                   "desktop"}),
    [](const testing::TestParamInfo<ReasonCase>& info) { return std::string(info.param.name); });

// Asked for alone, each display says what stood in its way and offers no
// other.
TEST(ChosenDisplayRefused, SaysWhatStoodInItsWayAlone) {
    // The same clause about TERM as in the joint message, but led by the option's name and without
    // the closing "or run it on a desktop", because the user asked for the terminal alone.
    EXPECT_EQ(NoTerminalPictureReason(Terminal(80, 25, "dumb")),
              "duskhorizon: --terminal: TERM is dumb, so the terminal cannot draw; set TERM to "
              "the terminal's type (xterm-256color, say)");
    EXPECT_EQ(NoTerminalPictureReason(Terminal(39, 50)),
              "duskhorizon: --terminal: the terminal is 39 x 50, smaller than the 40 x 15 the "
              "picture needs; make it larger");
    // The third field is left out, so the reason speaks of a display that could not be opened. The
    // advice names the way back to the terminal, which is to drop --window.
    EXPECT_EQ(NoWindowReason({":7", "could not open X display"}),
              "duskhorizon: --window: no display: the display :7 could not be opened (could not "
              "open X display); run it on a desktop, or without --window to draw in the terminal");
}

TEST(PictureFits, FromTheSmallestTerminalOfEscapesThatReadsKeys) {
    // The limits are inclusive: 40 x 15 fits exactly, while one row less (40 x 14) or one column
    // less (39 x 15) does not.
    EXPECT_TRUE(PictureFits(Terminal(40, 15)));
    // A plain type such as "linux" is enough, so the check asks for no particular terminal type
    // beyond one that can draw.
    EXPECT_TRUE(PictureFits(Terminal(300, 90, "linux")));
    EXPECT_FALSE(PictureFits(Terminal(40, 14)));
    EXPECT_FALSE(PictureFits(Terminal(39, 15)));
}

TEST(TerminalInsteadReason, SaysWhyTheTerminalDrawsInstead) {
    // Describes the display in the same words as the refusal does for this input, but ends with
    // what happens next and not with advice, since the program goes on in the terminal.
    EXPECT_EQ(
        TerminalInsteadReason({"wayland-0", "no accelerated renderer: EGL not initialized", true}),
        "duskhorizon: no window on the display wayland-0 could show a picture (no "
        "accelerated renderer: EGL not initialized); drawing in the terminal instead");
}

TEST(WindowFailedReason, GivesSdlsWordsAndTheTerminalInstead) {
    // The error text goes into the line unchanged, between the colon and the semicolon. The advice
    // names both the option and the smallest size, so that following it does not lead straight to
    // the refusal for a small terminal.
    EXPECT_EQ(WindowFailedReason("Couldn't find matching GLX visual"),
              "duskhorizon: the window could not be created: Couldn't find matching GLX visual; "
              "run it with --terminal in a terminal of at least 40 x 15");
}

}  // namespace
