// The whole program on the bare terminal, on a scripted terminal (the
// terminal host's seam) that answers as a real terminal does, on a clock
// that moves only as the program waits: how soon the first frame comes and
// how it is drawn, that the frames come on the refreshes whatever wakes the
// waits, and that nothing the terminal sends is left for the shell at the
// end, at a Ctrl+Z or a signal, however late the answers and slow the link.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "platform/bare_terminal/bare_terminal_machine.h"
#include "platform/core/machine.h"
#include "platform/core/platform.h"
#include "platform/shared/vga_colour.h"
#include "scripted_terminal.h"

namespace {

using namespace std::chrono_literals;
using Clock = TerminalHost::Clock;

// Every frame is a synchronized update.
constexpr std::string_view FrameStart = "\x1b[?2026h";

struct ProgramRun {
    int code = -1;
    std::vector<ScriptedTerminal::Arrival> frames;
};

// The program from start to end on `terminal`, its console a terminal of
// 256 colours (a pty whose far side throws what it shows away). A run that
// goes on past two minutes is ended with a SIGTERM.
ProgramRun RunOn(ScriptedTerminal& terminal) {
    setenv("TERM", "xterm-256color", 1);
    unsetenv("COLORTERM");
    terminal.At(terminal.start + 120s, [] { raise(SIGTERM); });
    ProgramRun run;
    int far = -1, console = -1;
    EXPECT_EQ(openpty(&far, &console, nullptr, nullptr, nullptr), 0);
    std::thread drain([far] {
        char bytes[4096];
        while (read(far, bytes, sizeof bytes) > 0) {
        }
    });
    {
        std::unique_ptr<Machine> machine = MakeBareTerminalMachineOn(terminal, console);
        run.code = RunProgram(*machine, ShippedPoolBytes, MainRoutine);
    }
    close(console);
    drain.join();
    close(far);
    for (const ScriptedTerminal::Arrival& arrival : terminal.ArrivedAtTerminal()) {
        if (arrival.bytes.find(FrameStart) != std::string::npos) {
            run.frames.push_back(arrival);
        }
    }
    return run;
}

// How the frames are drawn (the first ones are black, which 256 colours
// draw exactly: the whole run tells).
std::string WayOfDrawing(const std::vector<ScriptedTerminal::Arrival>& frames) {
    bool trueColour = false;
    for (const ScriptedTerminal::Arrival& frame : frames) {
        if (frame.bytes.find("\x1b_G") != std::string::npos) {
            return "kitty";
        }
        size_t dcs = frame.bytes.find("\x1bP");
        if (dcs != std::string::npos && frame.bytes.find('q', dcs) < dcs + 12) {
            return "sixel";
        }
        trueColour = trueColour || frame.bytes.find("8;2;") != std::string::npos;
    }
    return trueColour ? "half blocks, 24-bit" : "half blocks, 256";
}

// No frame of `run` written while two before it were still on their way.
void ExpectAtMostTwoFramesQueued(const ProgramRun& run) {
    for (size_t k = 2; k < run.frames.size(); ++k) {
        EXPECT_GE(run.frames[k].written, run.frames[k - 2].at)
            << "frame " << k << " written with two before it on their way";
    }
}

TerminalProfile WithLongerAttributes(const char* name, int more) {
    TerminalProfile profile = RealTerminal(name);
    std::string extra;
    for (int i = 0; i < more; ++i) {
        extra += ";" + std::to_string(60 + i);
    }
    profile.attributes.insert(profile.attributes.size() - 1, extra);
    return profile;
}

// The first frame comes within 50 ms of the start, drawn in the best way
// the terminal's answers tell, long attribute lists and all.
TEST(BareTerminalSeam, TheFirstFrameComesAtOnceInTheBestPictureTheTerminalDraws) {
    struct Case {
        TerminalProfile terminal;
        const char* drawn;
    };
    const Case cases[] = {
        {RealTerminal("XTerm"), "half blocks, 24-bit"},
        {RealTerminal("XTerm -ti vt340"), "sixel"},
        {RealTerminal("Windows Terminal"), "sixel"},
        {WithLongerAttributes("Windows Terminal", 40), "sixel"},
        {RealTerminal("kitty"), "kitty"},
        {RealTerminal("foot"), "sixel"},
        {RealTerminal("Konsole"), "half blocks, 256"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terminal.name + std::string(", ") +
                     std::to_string(c.terminal.attributes.size()) + " bytes of attributes");
        ScriptedTerminal terminal(c.terminal);
        terminal.roundTrip = 2ms;
        terminal.Type("a", terminal.start + 300ms);
        ProgramRun run = RunOn(terminal);
        EXPECT_EQ(run.code, 0);
        ASSERT_FALSE(run.frames.empty());
        EXPECT_LE(run.frames.front().written - terminal.start, 50ms);
        EXPECT_EQ(WayOfDrawing(run.frames), c.drawn);
        EXPECT_EQ(terminal.ShellReads(), "");
    }
}

// Frames come a refresh of the 70 Hz clock apart: never sooner, whatever
// wakes the waits between them (keys typed all along the fade, the hold and
// the wipe), and while the picture keeps changing, never later than a
// millisecond past the refresh either.
TEST(BareTerminalSeam, FramesComeOnTheRefreshesWhateverWakesTheWaits) {
    ScriptedTerminal terminal(RealTerminal("XTerm"));
    for (Clock::duration at = 1000ms; at < 6000ms; at += 23ms) {
        terminal.Type("x", terminal.start + at);
    }
    ProgramRun run = RunOn(terminal);
    ASSERT_GT(run.frames.size(), 100u);
    int faults = 0;
    // The first frame waits for the terminal's answers; the refreshes go on
    // from the picture's start.
    for (size_t i = 2; i < run.frames.size() && faults < 4; ++i) {
        Clock::duration gap = run.frames[i].written - run.frames[i - 1].written;
        bool early = gap < VgaRefreshPeriod - 1us;
        bool late = gap > VgaRefreshPeriod + 1ms && gap < 2 * VgaRefreshPeriod;
        if (early || late) {
            ++faults;
            ADD_FAILURE()
                << "frames " << std::chrono::duration<double, std::milli>(gap).count()
                << " ms apart, "
                << std::chrono::duration<double>(run.frames[i].written - terminal.start).count()
                << " s in";
        }
    }
}

// However late the answers, whatever ends the run (a key, Ctrl+C, SIGTERM),
// however slow or stalled the link: the shell reads nothing after the run.
TEST(BareTerminalSeam, NothingIsLeftForTheShellAtTheEnd) {
    struct Case {
        const char* name;
        const char* terminal;
        Clock::duration late{};
        double rate = 0;
        Clock::duration stallAt{}, stall{};
        Clock::duration endAt = 500ms;
        enum { Key, Interrupt, Terminate } ending = Key;
    };
    const Case cases[] = {
        {"answers 0.4 s late, a key", "XTerm", 400ms},
        {"answers 1 s late, Ctrl+C", "XTerm", 1000ms, 0, {}, {}, 500ms, Case::Interrupt},
        {"answers 3 s late, SIGTERM", "XTerm", 3000ms, 0, {}, {}, 500ms, Case::Terminate},
        {"answers 3 s late, a key at once", "Windows Terminal", 3000ms, 0, {}, {}, 150ms},
        {"30 KB/s", "XTerm", 0ms, 30e3, {}, {}, 3000ms},
        {"30 KB/s, SIGTERM", "foot", 0ms, 30e3, {}, {}, 2000ms, Case::Terminate},
        {"300 KB/s, a 5 s stall", "XTerm", 0ms, 300e3, 1000ms, 5000ms, 3000ms},
        {"300 KB/s, a 5 s stall as it ends", "XTerm", 0ms, 300e3, 2900ms, 5000ms, 3000ms},
        {"sixel at 60 KB/s", "XTerm -ti vt340", 0ms, 60e3, {}, {}, 3000ms},
        {"sixel at 100 KB/s, Ctrl+C", "foot", 0ms, 100e3, {}, {}, 3000ms, Case::Interrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTerminal terminal(RealTerminal(c.terminal));
        terminal.roundTrip = 40ms;
        terminal.answersLate = c.late;
        terminal.rate = c.rate;
        if (c.stall > Clock::duration::zero()) {
            terminal.Stall(terminal.start + c.stallAt, c.stall);
        }
        Clock::time_point end = terminal.start + c.endAt;
        switch (c.ending) {
            case Case::Key:
                terminal.Type("a", end);
                break;
            case Case::Interrupt:
                terminal.At(end, [] { raise(SIGINT); });
                break;
            case Case::Terminate:
                terminal.At(end, [] { raise(SIGTERM); });
                break;
        }
        ProgramRun run = RunOn(terminal);
        EXPECT_EQ(run.code, c.ending == Case::Terminate   ? 128 + SIGTERM
                            : c.ending == Case::Interrupt ? 255
                                                          : 0);
        EXPECT_EQ(terminal.ShellReads(), "");
    }
}

// A Ctrl+Z typed while answers are on their way: they are all read before
// the program stops, so the shell reads none of them while it is stopped,
// and the picture comes back when it is continued.
TEST(BareTerminalSeam, ACtrlZWithAnswersInFlightLeavesTheShellNothing) {
    for (Clock::duration late : {400ms, 1000ms, 3000ms}) {
        SCOPED_TRACE(std::to_string(late / 1ms) + " ms late");
        ScriptedTerminal terminal(RealTerminal("foot"));
        terminal.roundTrip = 40ms;
        terminal.answersLate = late;
        terminal.rate = 100e3;
        terminal.stoppedFor = 10s;
        terminal.Type("\x1a", terminal.start + 300ms);
        terminal.Type("a", terminal.start + 30s);
        ProgramRun run = RunOn(terminal);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(terminal.stops, 1);
        EXPECT_EQ(terminal.readWhileStopped, "");
        EXPECT_EQ(terminal.ShellReads(), "");
        // Frames before the stop and after it.
        ASSERT_FALSE(run.frames.empty());
        EXPECT_GT(run.frames.back().written - terminal.start, 10s);
    }
}

// A resize while frames are on their way asks the terminal its cells; the
// frames' own answers that come meanwhile still count, so the frames go on
// after it rather than wait for answers already read.
TEST(BareTerminalSeam, FramesGoOnAfterAResizeWithAnswersOnTheirWay) {
    for (Clock::duration roundTrip : {20ms, 100ms, 300ms}) {
        SCOPED_TRACE(std::to_string(roundTrip / 1ms) + " ms there and back");
        ScriptedTerminal terminal(RealTerminal("Konsole"));  // tells no pixels: asked
        terminal.roundTrip = roundTrip;
        terminal.rate = 1e6;
        for (Clock::duration at : {2000ms, 2040ms, 2300ms}) {
            terminal.Signal({.resized = true}, terminal.start + at);
        }
        terminal.Type("a", terminal.start + 6s);
        ProgramRun run = RunOn(terminal);
        EXPECT_EQ(run.code, 0);
        Clock::time_point last = terminal.start + 3s;
        int after = 0;
        for (const ScriptedTerminal::Arrival& frame : run.frames) {
            if (frame.written > last && frame.written < terminal.start + 6s) {
                EXPECT_LT(frame.written - last, 1s) << "no frame for a second after the resizes";
                last = frame.written;
                ++after;
            }
        }
        EXPECT_GT(after, 10);
    }
}

// Whatever the link's rate and round trip, and through a stall: from the
// start, no frame is written while two before it are still on their way (at
// most two frames queued), and the last frame is on the screen within its
// own time on the link, and the way there, of being written.
TEST(BareTerminalSeam, AtMostTwoFramesQueuedAndTheLastOneFrameBehind) {
    struct Case {
        const char* name;
        const char* terminal;
        double rate;
        Clock::duration roundTrip;
        Clock::duration stallAt{}, stall{};
    };
    const Case cases[] = {
        {"24-bit, 30 KB/s, 0 ms", "XTerm", 30e3, 0ms},
        {"24-bit, 30 KB/s, 300 ms", "XTerm", 30e3, 300ms},
        {"24-bit, 100 KB/s, 100 ms", "kitty", 100e3, 100ms},
        {"24-bit, 300 KB/s, 40 ms, a 2 s stall", "XTerm", 300e3, 40ms, 1000ms, 2000ms},
        {"24-bit, 1 MB/s, 300 ms", "XTerm", 1e6, 300ms},
        {"24-bit, 1 MB/s, 0 ms", "foot", 1e6, 0ms},
        {"sixel, 100 KB/s, 40 ms", "XTerm -ti vt340", 100e3, 40ms},
        {"sixel, 300 KB/s, 300 ms, a 2 s stall", "XTerm -ti vt340", 300e3, 300ms, 1500ms, 2000ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTerminal terminal(RealTerminal(c.terminal));
        terminal.rate = c.rate;
        terminal.roundTrip = c.roundTrip;
        if (c.stall > Clock::duration::zero()) {
            terminal.Stall(terminal.start + c.stallAt, c.stall);
        }
        terminal.Type("a", terminal.start + 6s);
        ProgramRun run = RunOn(terminal);
        EXPECT_EQ(run.code, 0);
        ASSERT_GT(run.frames.size(), 3u);
        ExpectAtMostTwoFramesQueued(run);
        const ScriptedTerminal::Arrival& last = run.frames.back();
        auto onTheLink =
            std::chrono::duration<double>(static_cast<double>(last.bytes.size()) / c.rate);
        auto bound = std::chrono::duration_cast<Clock::duration>(1.1 * onTheLink) +
                     c.roundTrip / 2 +
                     std::chrono::duration_cast<Clock::duration>(VgaRefreshPeriod);
        EXPECT_LE(last.at - last.written, bound)
            << std::chrono::duration<double>(last.at - last.written).count() << " s behind, "
            << last.bytes.size() << " bytes";
    }
}

// Where even one frame a second cannot pass the link, the picture steps
// down rather than queue: 24-bit half blocks to fewer colours, a sixel image
// to half blocks; the frames after the first seconds carry no 24-bit colour
// nor image. A link that carries it keeps its 24-bit colour, or its image.
TEST(BareTerminalSeam, APictureTheLinkCannotCarryStepsDownToACheaperOne) {
    struct Case {
        const char* terminal;
        double rate;
        const char* drawnLate;  // after the first five seconds
    };
    const Case cases[] = {
        {"XTerm", 30e3, "half blocks, 256"},
        {"XTerm", 1e6, "half blocks, 24-bit"},
        {"XTerm -ti vt340", 30e3, "half blocks, 256"},
        {"XTerm -ti vt340", 1e6, "sixel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terminal + std::string(", ") + std::to_string(static_cast<int>(c.rate)) +
                     " bytes a second");
        ScriptedTerminal terminal(RealTerminal(c.terminal));
        terminal.rate = c.rate;
        terminal.roundTrip = 40ms;
        terminal.Type("a", terminal.start + 10s);
        ProgramRun run = RunOn(terminal);
        EXPECT_EQ(run.code, 0);
        std::vector<ScriptedTerminal::Arrival> late;
        int trueColour = 0;
        for (const ScriptedTerminal::Arrival& frame : run.frames) {
            if (frame.written - terminal.start >= 5s) {
                late.push_back(frame);
                trueColour += frame.bytes.find("8;2;") != std::string::npos;
            }
        }
        EXPECT_GT(late.size(), 2u);
        EXPECT_EQ(WayOfDrawing(late), c.drawnLate);
        if (WayOfDrawing(late) == std::string("half blocks, 24-bit")) {
            EXPECT_GT(trueColour,
                      static_cast<int>(late.size()) / 2);  // all but those that set none
        }
    }
}

// From the very start of the run, whatever the link: a key typed at any
// moment has its frame on the screen within a second and a half and the way
// there and back (the first frames are cheap until the link's rate is
// known, and none takes more than a second on the link where fewer colours
// would take less), and no frame is written while two before it are still
// on their way. A link that carries it still gets 24-bit colour within the
// first few frames.
TEST(BareTerminalSeam, FromTheStartAKeysFrameComesWithinASecondAndAHalf) {
    // The frame by which 24-bit colour has come; Never: no frame in it.
    constexpr int Never = -1, Unasked = 0;
    struct Case {
        double rate;
        Clock::duration roundTrip;
        int trueColourBy;
        const char* terminal = "XTerm";
    };
    const Case cases[] = {
        {30e3, 0ms, Never},
        {30e3, 40ms, Never},
        {30e3, 300ms, Never},
        {60e3, 100ms, Never},
        {100e3, 0ms, Never},
        {100e3, 300ms, Never},
        {300e3, 40ms, 2},
        {300e3, 300ms, Unasked},
        {1e6, 0ms, 2},
        {1e6, 300ms, Unasked},
        {0, 2ms, 2},
        {30e3, 40ms, Never, "XTerm -ti vt340"},
        {100e3, 100ms, Unasked, "XTerm -ti vt340"},
        {300e3, 300ms, Unasked, "XTerm -ti vt340"},
        {30e3, 40ms, Never, "kitty"},
        {100e3, 300ms, Unasked, "kitty"},
    };
    for (const Case& c : cases) {
        for (Clock::duration keyAt : {100ms, 400ms, 800ms, 1500ms, 3000ms}) {
            SCOPED_TRACE(c.terminal + std::string(", ") + std::to_string(static_cast<int>(c.rate)) +
                         " bytes a second, " + std::to_string(c.roundTrip / 1ms) +
                         " ms there and back, a key at " + std::to_string(keyAt / 1ms) + " ms");
            ScriptedTerminal terminal(RealTerminal(c.terminal));
            terminal.columns = 160;
            terminal.rows = 60;
            terminal.rate = c.rate;
            terminal.roundTrip = c.roundTrip;
            Clock::time_point typed = terminal.start + keyAt;
            terminal.Type("a", typed);
            ProgramRun run = RunOn(terminal);
            EXPECT_EQ(run.code, 0);
            EXPECT_GT(run.frames.size(), 2u);
            ExpectAtMostTwoFramesQueued(run);
            Clock::time_point keyCame = typed + c.roundTrip / 2;
            auto keysFrame = std::find_if(
                run.frames.begin(), run.frames.end(),
                [&](const ScriptedTerminal::Arrival& frame) { return frame.written > keyCame; });
            if (keysFrame == run.frames.end()) {
                ADD_FAILURE() << "no frame after the key";
            } else {
                EXPECT_LE(keysFrame->at - typed, 1500ms + c.roundTrip)
                    << std::chrono::duration<double>(keysFrame->at - typed).count() << " s";
            }
            auto trueColour = std::find_if(run.frames.begin(), run.frames.end(),
                                           [](const ScriptedTerminal::Arrival& frame) {
                                               return frame.bytes.find("8;2;") != std::string::npos;
                                           });
            if (c.trueColourBy == Never) {
                EXPECT_EQ(trueColour, run.frames.end()) << "a frame in 24-bit colour";
            } else if (c.trueColourBy != Unasked && keyAt > 1000ms) {
                EXPECT_LE(trueColour - run.frames.begin(), c.trueColourBy)
                    << "the first frame in 24-bit colour (from 0)";
            }
        }
    }
}

}  // namespace
