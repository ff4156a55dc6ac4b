// The soak: the real program ended in every way a user or a host ends it,
// each at a moment drawn from one seed, ten times a way, in a bare terminal
// (signals, keys, a hang-up no signal tells of, resizes, Ctrl+Z with fg and
// bg, a start in the background) and in a window (a close, signals, its X
// server ended under it); then floods of random input. Every run must end
// with its own code and leave the terminal as it found it. The seed is
// printed first; DUSKHORIZON_SOAK_SEED=N or --seed=N runs the same trials
// again (with --gtest_filter for one way). Trials run side by side, each in
// a tmux server of its own, the window's each on an Xvfb of its worker's.
// Run by .ci/run.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop/x_server.h"
#include "tmux/tmux_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string NoDisplay = "-u DISPLAY -u WAYLAND_DISPLAY";
constexpr int Columns = 100;  // wide enough for the farewell's 80 columns
constexpr int Rows = 30;

// --- The seed, the draws, the workers -----------------------------------------

uint64_t Seed = 0;
int TrialsPerWay = 10;
int Jobs = 1;

uint64_t SplitMix(uint64_t x) {
    x += 0x9E3779B97F4A7C15u;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

uint64_t NameHash(const std::string& name) {
    uint64_t hash = 0xCBF29CE484222325u;  // FNV-1a: the same on every host
    for (unsigned char c : name) {
        hash = (hash ^ c) * 0x100000001B3u;
    }
    return hash;
}

// What one trial draws: the same for the same seed, way and trial number,
// whichever worker runs it and whatever ran before.
class Draws {
  public:
    Draws(const std::string& way, int trial)
        : random_(SplitMix(Seed ^ SplitMix(NameHash(way) + static_cast<uint64_t>(trial)))) {}
    int Between(int low, int high) {  // both included
        return low + static_cast<int>(random_() % static_cast<uint64_t>(high - low + 1));
    }
    bool OneIn(int n) { return Between(1, n) == 1; }
    template <typename T>
    const T& Pick(const std::vector<T>& choices) {
        return choices[static_cast<size_t>(Between(0, static_cast<int>(choices.size()) - 1))];
    }
    uint8_t Byte() { return static_cast<uint8_t>(random_()); }

  private:
    std::mt19937_64 random_;
};

// Runs trials 0 to count - 1, up to Jobs at a time; `worker` (0 to Jobs - 1)
// says whose Xvfb a window trial uses.
void RunTrials(int count, const std::function<void(int trial, int worker)>& run) {
    std::atomic<int> next = 0;
    std::vector<std::thread> workers;
    for (int worker = 0; worker < std::min(Jobs, count); ++worker) {
        workers.emplace_back([&, worker] {
            for (int trial; (trial = next++) < count;) {
                run(trial, worker);
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
}

void Wait(int milliseconds) {
    // A moment drawn from the seed, not a wait for a state: the point of a soak.
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// --- The program's process ----------------------------------------------------

// The program a pane started, held by a pidfd: a signal sent after it has
// ended can never reach another process given the same ID.
class ProgramProcess {
  public:
    ~ProgramProcess() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    testing::AssertionResult Find(TmuxSession& pane) {
        pid = pane.ProgramPid();
        testing::AssertionResult runs = Eventually("the noted process to run the program",
                                                   [&] { return RunsProgram(pid, Program()); });
        if (!runs) {
            return runs;
        }
        fd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (fd_ < 0 || !RunsProgram(pid, Program())) {
            return testing::AssertionFailure() << "no hold on process " << pid;
        }
        return testing::AssertionSuccess();
    }
    // False when the program has already gone.
    bool Signal(int signal) { return syscall(SYS_pidfd_send_signal, fd_, signal, nullptr, 0) == 0; }
    static std::string Program() { return DUSKHORIZON_PROGRAM; }
    int pid = 0;

  private:
    int fd_ = -1;
};

testing::AssertionResult Stopped(int pid) {
    char state = ProcessState(pid);
    return testing::AssertionResult(state == 'T') << "state " << (state ? state : '-');
}

testing::AssertionResult Running(int pid) {
    char state = ProcessState(pid);
    return testing::AssertionResult(state != 'T' && state != 0)
           << "state " << (state ? state : '-');
}

// --- The pane -----------------------------------------------------------------

std::string Text(TmuxSession& pane) {
    return pane.Tmux("capture-pane -p -t run");
}

int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The pane's line discipline as the program in it sets it, in the bare
// terminal and in a window alike, read from the terminal itself: keys one
// by one, unechoed.
testing::AssertionResult KeysOneByOne(TmuxSession& pane) {
    std::string tty = pane.Format("#{pane_tty}");
    int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    termios modes{};
    bool read = fd >= 0 && tcgetattr(fd, &modes) == 0;
    if (fd >= 0) {
        close(fd);
    }
    if (!read) {
        return testing::AssertionFailure() << "could not read the modes of " << tty;
    }
    bool echo = modes.c_lflag & ECHO, lines = modes.c_lflag & ICANON;
    bool right = !echo && !lines;
    return testing::AssertionResult(right)
           << (echo ? "echo" : "-echo") << " " << (lines ? "icanon" : "-icanon");
}

testing::AssertionResult WaitForThePicture(TmuxSession& pane, int columns, int rows) {
    testing::AssertionResult screen = pane.WaitForFormat("#{alternate_on},#{cursor_flag}", "1,0");
    if (!screen) {
        return screen;
    }
    return Eventually("a whole frame at " + std::to_string(columns) + " x " + std::to_string(rows),
                      [&] { return AWholeFrame(ParseCapture(pane.Capture()), columns, rows); });
}

// The terminal as the program found it: the normal screen with its cursor,
// the line discipline, the output blocking.
void ExpectTheTerminalAsFound(TmuxSession& pane) {
    EXPECT_TRUE(pane.WaitForFormat("#{alternate_on},#{cursor_flag}", "0,1"));
    EXPECT_TRUE(pane.TerminalSettingsKept()) << "stty -g after differs from before";
    EXPECT_TRUE(pane.OutputFlagsKept());
}

// What the program leaves on the normal screen for its exit code: the
// farewell after a key, one "^C" after a Ctrl-Break, neither after a signal.
void ExpectTheLastWords(TmuxSession& pane, int code,
                        TerminalColours colours = TerminalColours::Standard256) {
    if (code == 0) {
        EXPECT_TRUE(Eventually("the farewell", [&] {
            return ShowsFarewell(ParseCapture(pane.Capture()), colours);
        })) << Text(pane);
    }
    EXPECT_EQ(Count(Text(pane), "^C"), code == 255 ? 1 : 0) << Text(pane);
}

// --- Moments ------------------------------------------------------------------

// Once a key is taken the run goes on for the fade, a 750 ms hold and a
// wipe of 100 steps of 10 ms: whatever is sent within this of sending the
// key reaches the program before it ends, however slow the machine.
constexpr auto SureAfterKey = 1500ms;
constexpr int LatestAfterKey = 1300;  // milliseconds, the latest moment drawn

// When a trial sends its key first, and the ending after it.
struct Moments {
    int afterPicture = 0;  // milliseconds after the picture is up
    std::string key;       // empty: no key first
    int afterKey = 0;

    static Moments Draw(Draws& draws) {
        Moments moments;
        moments.afterPicture = draws.Between(0, 2000);
        if (draws.OneIn(3)) {
            moments.afterPicture = draws.Between(0, 1000);
            moments.key = PlainKey(draws);
            moments.afterKey = draws.Between(0, LatestAfterKey);
        }
        return moments;
    }
    static std::string PlainKey(Draws& draws) {
        static const std::vector<std::string> keys = {"a", "z", "7", "Space", "Enter", "Escape"};
        return draws.Pick(keys);
    }
    std::string Describe() const {
        std::ostringstream text;
        if (key.empty()) {
            text << afterPicture << " ms after the picture";
        } else {
            text << "key " << key << " " << afterPicture << " ms after the picture, then "
                 << afterKey << " ms";
        }
        return text.str();
    }
};

// When the key was sent: what is sent within SureAfterKey of it surely
// comes before the run's own end.
struct KeySent {
    bool sent = false;
    Clock::time_point at{};
    bool Sure() const { return !sent || Clock::now() - at < SureAfterKey; }
};

// Sends the key (when there is one) at its moment, then waits for the
// ending's moment.
KeySent AwaitTheEnding(const Moments& moments,
                       const std::function<void(const std::string&)>& send) {
    Wait(moments.afterPicture);
    KeySent key;
    if (!moments.key.empty()) {
        key = {true, Clock::now()};
        send(moments.key);
        Wait(moments.afterKey);
    }
    return key;
}

std::string TrialName(const std::string& way, int trial) {
    return way + " trial " + std::to_string(trial) + " of seed " + std::to_string(Seed);
}

// A trial whose ending was sent too late to be sure of it (the machine was
// too slow to keep the drawn moment): its code may be the run's own.
std::atomic<int> lateTrials = 0;

void NoteLate(const std::string& name) {
    ++lateTrials;
    std::cout << name << ": the ending came late, the run may have ended first\n";
}

// --- The bare terminal --------------------------------------------------------

enum class Ending {
    Signal,
    Keys,
    Resizes,
    HangUp,
    CtrlZThenFg,
    CtrlZThenBgThenFg,
    StartedInBackground
};

struct TerminalWay {
    const char* name;
    Ending ending;
    int signal = 0;      // for Signal
    const char* keys{};  // for Keys: tmux's names
    int exitCode = 0;
};

void PrintTo(const TerminalWay& way, std::ostream* out) {
    *out << way.name;
}

const TerminalWay TerminalWays[] = {
    {.name = "Sigint", .ending = Ending::Signal, .signal = SIGINT, .exitCode = 255},
    {.name = "Sigterm", .ending = Ending::Signal, .signal = SIGTERM, .exitCode = 128 + SIGTERM},
    {.name = "Sighup", .ending = Ending::Signal, .signal = SIGHUP, .exitCode = 128 + SIGHUP},
    {.name = "Sigquit", .ending = Ending::Signal, .signal = SIGQUIT, .exitCode = 128 + SIGQUIT},
    {.name = "CtrlC", .ending = Ending::Keys, .keys = "C-c", .exitCode = 255},
    {.name = "CtrlBackslash", .ending = Ending::Keys, .keys = "'C-\\'", .exitCode = 128 + SIGQUIT},
    {.name = "Resizes", .ending = Ending::Resizes},
    // The session killed, its shell ignoring SIGHUP: only the terminal
    // tells of the hang-up.
    {.name = "HangUpNoSignal", .ending = Ending::HangUp, .exitCode = 128 + SIGHUP},
    {.name = "CtrlZThenFg", .ending = Ending::CtrlZThenFg},
    {.name = "CtrlZThenBgThenFg", .ending = Ending::CtrlZThenBgThenFg},
    // Started with "&", then fg.
    {.name = "StartedInTheBackground", .ending = Ending::StartedInBackground},
};

struct Size {
    int columns, rows;
    bool settle = false;   // wait for a whole frame at this size before going on
    int after = 0;         // milliseconds, when not settling
    bool claimed = false;  // told the program by the pty alone, tmux's pane unchanged
};

// What any pty can claim, far beyond what a terminal can draw.
constexpr int ClaimedCells = 65535;

// A few sizes, one of them the smallest, 20 x 8, and sometimes one of
// 65535 x 65535 claimed; back to the first after.
std::vector<Size> DrawSizes(Draws& draws, bool settleSometimes) {
    std::vector<Size> sizes(static_cast<size_t>(draws.Between(1, 4)));
    size_t smallest = static_cast<size_t>(draws.Between(0, static_cast<int>(sizes.size()) - 1));
    for (size_t i = 0; i < sizes.size(); ++i) {
        sizes[i].columns = i == smallest ? 20 : draws.Between(20, 160);
        sizes[i].rows = i == smallest ? 8 : draws.Between(8, 50);
        sizes[i].settle = settleSometimes && draws.OneIn(2);
        sizes[i].after = draws.Between(0, settleSometimes ? 400 : 150);
    }
    if (draws.OneIn(3)) {
        Size claimed{.columns = ClaimedCells,
                     .rows = ClaimedCells,
                     .settle = false,
                     .after = draws.Between(0, 150),
                     .claimed = true};
        sizes.insert(sizes.begin() + draws.Between(0, static_cast<int>(sizes.size())), claimed);
    }
    return sizes;
}

std::string Describe(const std::vector<Size>& sizes) {
    std::ostringstream text;
    for (const Size& size : sizes) {
        text << " " << size.columns << "x" << size.rows << (size.claimed ? " claimed" : "")
             << (size.settle ? " drawn" : " for " + std::to_string(size.after) + " ms");
    }
    return text.str();
}

void Resize(TmuxSession& pane, int columns, int rows) {
    pane.Tmux("resize-window -t run -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

// The pane's terminal tells the program it has `columns` x `rows` cells
// (and sends it SIGWINCH), whatever tmux has.
void ClaimSize(TmuxSession& pane, int columns, int rows) {
    int fd = open(pane.Format("#{pane_tty}").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    EXPECT_TRUE(fd >= 0 && ioctl(fd, TIOCSWINSZ, &size) == 0)
        << "no claim of " << columns << "x" << rows;
    if (fd >= 0) {
        close(fd);
    }
}

// The key and the ending sent to a program started by the pane's script.
void EndInThePane(const TerminalWay& way, int trial) {
    std::string name = TrialName(way.name, trial);
    Draws draws(way.name, trial);
    Moments moments = Moments::Draw(draws);
    std::vector<Size> sizes;
    std::string finalKey = Moments::PlainKey(draws);
    std::string plan = moments.Describe();
    if (way.ending == Ending::Resizes) {
        sizes = DrawSizes(draws, moments.key.empty());
        if (!moments.key.empty()) {
            // All the sizes within the sure time after the key: at most
            // 4 x 150 ms of them, so half of it before them.
            moments.afterKey /= 2;
        }
        plan = moments.Describe() + ", resized to" + Describe(sizes) + ", then back";
    }
    SCOPED_TRACE(name + ": " + plan);

    bool hangUp = way.ending == Ending::HangUp;
    TmuxSession pane(DUSKHORIZON_PROGRAM, NoDisplay, Columns, Rows, hangUp);
    ASSERT_TRUE(WaitForThePicture(pane, Columns, Rows));
    ProgramProcess program;
    ASSERT_TRUE(program.Find(pane));
    EXPECT_TRUE(KeysOneByOne(pane));

    KeySent key = AwaitTheEnding(
        moments, [&](const std::string& key) { pane.Tmux("send-keys -t run " + key); });
    bool sure = key.Sure();
    bool reached = true;
    switch (way.ending) {
        case Ending::Signal:
            reached = program.Signal(way.signal);
            break;
        case Ending::Keys:
            pane.Tmux(std::string("send-keys -t run ") + way.keys);
            break;
        case Ending::Resizes:
            for (size_t i = 0; i < sizes.size(); ++i) {
                const Size& size = sizes[i];
                if (size.claimed) {
                    // Then the size tmux has, told again.
                    const Size& had = i > 0 ? sizes[i - 1] : Size{.columns = Columns, .rows = Rows};
                    ClaimSize(pane, size.columns, size.rows);
                    Wait(size.after);
                    ClaimSize(pane, had.columns, had.rows);
                    continue;
                }
                Resize(pane, size.columns, size.rows);
                if (size.settle) {
                    EXPECT_TRUE(WaitForThePicture(pane, size.columns, size.rows));
                } else {
                    Wait(size.after);
                }
            }
            Resize(pane, Columns, Rows);
            if (moments.key.empty()) {
                EXPECT_TRUE(WaitForThePicture(pane, Columns, Rows));
                pane.Tmux("send-keys -t run " + finalKey);
            } else {
                sure = key.Sure();  // back before the farewell is drawn
            }
            break;
        case Ending::HangUp:
            pane.Tmux("kill-server");
            break;
        default:
            FAIL() << "not a way to end a program in the pane's script";
    }

    int code = pane.WaitForExit();
    if (sure) {
        EXPECT_TRUE(reached) << "the program had ended before its signal";
        EXPECT_EQ(code, way.exitCode);
    } else {
        NoteLate(name);
        EXPECT_TRUE(code == way.exitCode || code == 0 || code == 128 + SIGINT) << "exit " << code;
    }
    if (hangUp) {
        return;  // no terminal left to look at
    }
    ExpectTheTerminalAsFound(pane);
    if (sure) {
        ExpectTheLastWords(pane, code);
    }
}

// How a trial of job control (Ctrl+Z, the background) finds the terminal: its size, its colours,
// `tostop`, and whether the program is the job itself or a script's child (then the job is the
// script's shell). Taken in turn from the trial's number, so that every run of the soak tries each
// of them.
struct SuspendSetting {
    int columns, rows;
    bool trueColour;
    bool tostop;
    bool direct;

    static SuspendSetting ForTrial(int trial) {
        static const int sizes[][2] = {{Columns, Rows}, {160, 50}, {250, 80}};
        const int* size = sizes[trial % 3];
        return {.columns = size[0],
                .rows = size[1],
                .trueColour = trial / 4 % 2 == 1,
                .tostop = trial / 2 % 2 == 1,
                .direct = trial % 2 == 1};
    }
    TerminalColours Colours() const {
        return trueColour ? TerminalColours::TrueColour : TerminalColours::Standard256;
    }
    std::string Describe() const {
        return std::to_string(columns) + "x" + std::to_string(rows) +
               (trueColour ? " 24-bit" : " 256 colours") + (tostop ? " tostop" : " -tostop") +
               (direct ? " started directly" : " in a script");
    }
};

// The trials of each setting, for the soak's last words.
std::mutex suspendCountsLock;
std::map<std::string, int> suspendCounts;

void CountSuspendTrial(const SuspendSetting& setting) {
    std::lock_guard<std::mutex> lock(suspendCountsLock);
    ++suspendCounts[setting.Describe()];
}

// Below the normal screen's last lines: the shell's notice of the stopped
// job, then its prompt, neither wiped by the program giving the terminal
// back after them.
testing::AssertionResult ShowsStoppedAndThePrompt(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream rows(text);
    for (std::string line; std::getline(rows, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    // The notice names the job, and may wrap.
    bool stopped = false;
    for (size_t i = lines.size() >= 4 ? lines.size() - 4 : 0; i + 1 < lines.size(); ++i) {
        stopped = stopped || lines[i].find("Stopped") != std::string::npos;
    }
    bool shown = stopped && lines.back() == "$";
    return testing::AssertionResult(shown) << "the pane shows:\n" << text;
}

// Ctrl+Z typed to the program started from an interactive shell; then fg,
// or bg and fg. Or the program started in the background, then fg.
void SuspendInTheShell(const TerminalWay& way, int trial) {
    std::string name = TrialName(way.name, trial);
    Draws draws(way.name, trial);
    Moments moments = Moments::Draw(draws);
    bool startedInBackground = way.ending == Ending::StartedInBackground;
    if (startedInBackground) {
        moments.key.clear();  // a key typed now is the shell's
    }
    int inBackground = draws.Between(0, 1000);
    std::string finalKey = Moments::PlainKey(draws);
    SuspendSetting setting = SuspendSetting::ForTrial(trial);
    std::string plan = moments.Describe() + ", " + setting.Describe();
    if (way.ending != Ending::CtrlZThenFg) {
        plan += ", " + std::to_string(inBackground) + " ms of another command in the foreground";
    }
    SCOPED_TRACE(name + ": " + plan);
    CountSuspendTrial(setting);

    TmuxSession shell(setting.columns, setting.rows);
    ASSERT_TRUE(shell.WaitForFormat("#{cursor_x},#{cursor_y}", "2,0"));  // after the prompt
    auto type = [&](const std::string& line) {
        std::string quoted;
        for (char c : line) {
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        shell.Tmux("send-keys -t run -l '" + quoted + "'");
        shell.Tmux("send-keys -t run Enter");
    };
    std::string settings = shell.Path("settings");
    auto settingsNow = [&](const std::string& when) {
        type("stty -g >" + settings + "-" + when);
        return WaitForLine(settings + "-" + when);
    };
    if (setting.tostop) {
        type("stty tostop");
    }
    std::string found = settingsNow("found");
    ASSERT_FALSE(found.empty());
    std::string environment = NoDisplay + (setting.trueColour ? " COLORTERM=truecolor" : "");
    std::string outputFlags = "cp /proc/$$/fdinfo/1 " + shell.Path("output-");
    std::string job = startedInBackground ? " &" : "";
    if (setting.direct) {
        // The same records as the script's, typed around the program: the
        // job is then the program alone.
        type("stty -g >" + shell.Path("before") + "; " + outputFlags + "before; " +
             shell.NotingPid("env -u COLORTERM " + environment + " " DUSKHORIZON_PROGRAM) + job);
    } else {
        std::ofstream(shell.Path("run.sh"))
            << shell.RecordingScript(DUSKHORIZON_PROGRAM, environment);
        type("sh " + shell.Path("run.sh") + job);
    }
    ProgramProcess program;
    if (startedInBackground) {
        ASSERT_TRUE(program.Find(shell));
        if (!setting.direct) {
            // A script in the background records the modes of the shell's
            // own line editing, which it has at its prompt. The terminal as
            // found is what the shell gives its foreground job, the script
            // brought back among them: those the program must leave.
            std::ofstream(shell.Path("before"), std::ios::trunc) << found;
        }
    } else {
        ASSERT_TRUE(WaitForThePicture(shell, setting.columns, setting.rows));
        ASSERT_TRUE(program.Find(shell));
        EXPECT_TRUE(KeysOneByOne(shell));
    }
    auto ended = [&] {
        return setting.direct ? ProcessState(program.pid) == 0
                              : !ReadFile(shell.Path("exit")).empty();
    };
    // Once the run is over: its exit code, once the shell has recorded it.
    auto waitForExit = [&] {
        if (setting.direct) {
            EXPECT_TRUE(
                Eventually("the program gone", [&] { return testing::AssertionResult(ended()); }));
            type("code=$?; stty -g >" + shell.Path("after") + "; " + outputFlags +
                 "after; echo $code >" + shell.Path("exit"));
        }
        return shell.WaitForExit();
    };

    if (!startedInBackground) {
        KeySent key = AwaitTheEnding(
            moments, [&](const std::string& key) { shell.Tmux("send-keys -t run " + key); });
        bool sure = key.Sure();
        shell.Tmux("send-keys -t run C-z");
        bool endedFirst = false;
        EXPECT_TRUE(Eventually("the program stopped", [&] {
            endedFirst = ended();
            return endedFirst ? testing::AssertionSuccess() : Stopped(program.pid);
        }));
        if (endedFirst) {
            // Only a late Ctrl+Z finds the run over.
            EXPECT_FALSE(sure) << "the run ended before its Ctrl+Z";
            NoteLate(name);
            EXPECT_EQ(waitForExit(), 0);
            ExpectTheTerminalAsFound(shell);
            return;
        }
        EXPECT_TRUE(shell.WaitForFormat("#{alternate_on},#{cursor_flag}", "0,1"));
        EXPECT_TRUE(Eventually("the shell's notice and prompt",
                               [&] { return ShowsStoppedAndThePrompt(Text(shell)); }));
        EXPECT_EQ(settingsNow("stopped"), found);
    }

    if (way.ending != Ending::CtrlZThenFg) {
        if (!startedInBackground) {
            type("bg");
        }
        EXPECT_TRUE(Eventually("the program running in the background",
                               [&] { return Running(program.pid); }));
        // Another command in the foreground meanwhile, writing to the
        // terminal more than it holds, with a key typed ahead for the shell:
        // the program leaves the terminal's output blocking for it and
        // the screen as the shell has it, rather than stopping for reading
        // the key (SIGTTIN) with its picture on the screen.
        char seconds[16];
        std::snprintf(seconds, sizeof seconds, "%d.%03d", inBackground / 1000, inBackground % 1000);
        type("seq 1 30000; echo $? >" + shell.Path("seq") + "; sleep " + seconds);
        shell.Tmux("send-keys -t run Space");
        EXPECT_EQ(WaitForLine(shell.Path("seq")), "0\n") << "seq could not write its lines";
        EXPECT_EQ(shell.Format("#{alternate_on}"), "0") << "the picture on the shell's screen";
        // The keyboard stays the shell's while the program is in the background.
        EXPECT_EQ(settingsNow("background"), found);
        if (!moments.key.empty() && !Running(program.pid) && !setting.tostop) {
            // A key came first: the rest of the run may well have gone by
            // in the background, and the run ended there as it ends anywhere.
            EXPECT_TRUE(Eventually("the run's end", [&] {
                return testing::AssertionResult(ended());
            })) << "stopped in the background";
            int code = waitForExit();
            if (!setting.direct) {
                EXPECT_EQ(code, 0);  // typed in, $? would be the last command's
            }
            ExpectTheTerminalAsFound(shell);
            ExpectTheLastWords(shell, 0, setting.Colours());
            return;
        }
        // With tostop, a run that ended in the background waits, stopped,
        // to write its farewell.
        EXPECT_TRUE(Running(program.pid) || (!moments.key.empty() && setting.tostop))
            << "stopped in the background";
    }
    type("fg");
    EXPECT_TRUE(Eventually("the program running in the foreground (or its run ended)", [&] {
        return ended() ? testing::AssertionSuccess() : Running(program.pid);
    }));
    if (moments.key.empty()) {
        EXPECT_TRUE(WaitForThePicture(shell, setting.columns, setting.rows));
        EXPECT_TRUE(Eventually("the keyboard taken again", [&] { return KeysOneByOne(shell); }));
        shell.Tmux("send-keys -t run " + finalKey);
    }
    int code = waitForExit();
    // A run whose key came first may end in the background in the moment
    // between the look above and the `fg`, which then finds no job to bring
    // back ("bash: fg: job has terminated"): typed in, $? is then fg's, not
    // the program's; the shell's notice of the job tells its end instead
    // ("Done" for 0, "Exit N" otherwise).
    std::string shown = Text(shell);
    if (setting.direct && shown.find("bash: fg: ") != std::string::npos) {
        EXPECT_NE(shown.find("Done"), std::string::npos) << shown;
    } else {
        EXPECT_EQ(code, 0);
    }
    ExpectTheTerminalAsFound(shell);
    ExpectTheLastWords(shell, 0, setting.Colours());
}

class InTheTerminal : public testing::TestWithParam<TerminalWay> {};

TEST_P(InTheTerminal, EndsWithItsCodeAndTheTerminalAsFound) {
    const TerminalWay& way = GetParam();
    RunTrials(TrialsPerWay, [&](int trial, int /*worker*/) {
        if (way.ending == Ending::CtrlZThenFg || way.ending == Ending::CtrlZThenBgThenFg ||
            way.ending == Ending::StartedInBackground) {
            SuspendInTheShell(way, trial);
        } else {
            EndInThePane(way, trial);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Soak, InTheTerminal, testing::ValuesIn(TerminalWays),
                         [](const testing::TestParamInfo<TerminalWay>& info) {
                             return std::string(info.param.name);
                         });

// --- Floods into the bare terminal ---------------------------------------------

constexpr size_t FloodBytes = 1 << 20;
constexpr int TerminalFloods = 4;

// A megabyte of random bytes typed into the terminal: whatever keys they
// make, the run ends with its code; then one key ends it with 0. No byte of
// Ctrl+C, Ctrl+Z or Ctrl+\, which the terminal turns into signals.
void FloodThePane(int trial) {
    std::string name = TrialName("TerminalFlood", trial);
    Draws draws("TerminalFlood", trial);
    int beforeFlood = draws.Between(0, 1000);
    std::string finalKey = Moments::PlainKey(draws);
    SCOPED_TRACE(name + ": " + std::to_string(beforeFlood) + " ms after the picture");
    std::string bytes;
    bytes.reserve(FloodBytes);
    while (bytes.size() < FloodBytes) {
        uint8_t byte = draws.Byte();
        if (byte != 0x03 && byte != 0x1A && byte != 0x1C) {
            bytes += static_cast<char>(byte);
        }
    }

    TmuxSession pane(DUSKHORIZON_PROGRAM, NoDisplay, Columns, Rows);
    std::ofstream(pane.Path("flood"), std::ios::binary) << bytes;
    ASSERT_TRUE(WaitForThePicture(pane, Columns, Rows));
    ProgramProcess program;
    ASSERT_TRUE(program.Find(pane));
    ASSERT_TRUE(KeysOneByOne(pane));  // nothing echoed
    Wait(beforeFlood);
    // Typed as a paste types: the bytes as they are, no line ends changed.
    pane.Tmux("load-buffer -b flood " + pane.Path("flood"));
    pane.Tmux("paste-buffer -d -r -b flood -t run");
    pane.Tmux("send-keys -t run " + finalKey);
    EXPECT_EQ(pane.WaitForExit(), 0);
    ExpectTheTerminalAsFound(pane);
}

TEST(TerminalFlood, RandomBytesEndTheRunWithItsCodeAndTheTerminalAsFound) {
    RunTrials(TerminalFloods, [](int trial, int /*worker*/) { FloodThePane(trial); });
}

// --- The window -----------------------------------------------------------------

// One X server a worker, so that each finds its program's window by title.
std::vector<std::unique_ptr<XServer>> Servers;

testing::AssertionResult StartServers() {
    while (static_cast<int>(Servers.size()) < Jobs) {
        auto server = std::make_unique<XServer>();
        std::string why;
        if (!server->Start("800x600x24", why)) {
            return testing::AssertionFailure() << why;
        }
        Servers.push_back(std::move(server));
    }
    return testing::AssertionSuccess();
}

Window ProgramWindow(Display* display) {
    return FindWindow(display, DefaultRootWindow(display), "Dusk Horizon");
}

// On the screen, with something drawn in it.
testing::AssertionResult Shown(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!window || !XGetWindowAttributes(display, window, &attributes) ||
        attributes.map_state != IsViewable) {
        return testing::AssertionFailure() << "not on the screen";
    }
    XImage* image =
        XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) {
        return testing::AssertionFailure() << "no screenshot";
    }
    bool drawn = false;
    for (int y = 0; y < attributes.height && !drawn; y += 4) {
        for (int x = 0; x < attributes.width && !drawn; x += 4) {
            drawn = (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
        }
    }
    XDestroyImage(image);
    return testing::AssertionResult(drawn) << "all black";
}

testing::AssertionResult WaitForTheWindow(Display* display, Window& window) {
    return Eventually("the program's window on the screen, drawn", [&] {
        window = ProgramWindow(display);
        return Shown(display, window);
    });
}

testing::AssertionResult WaitForNoWindow(Display* display) {
    return Eventually("the program's window gone",
                      [&] { return testing::AssertionResult(ProgramWindow(display) == 0); });
}

// Keys (X keysym names, "ctrl+a" and such) pressed in the window; what
// xdotool says.
std::string PressInWindow(const XServer& server, Window window, const std::string& keys) {
    return Shell("DISPLAY=" + server.Name() + " xdotool key --delay 0 --window " +
                 std::to_string(window) + " " + keys + " 2>&1");
}

// A plain key by tmux's name as X names it.
std::string XKey(const std::string& key) {
    return key == "Space" ? "space" : key == "Enter" ? "Return" : key;
}

enum class WindowEnding { Close, Signal, CtrlCInTheTerminal };

struct WindowWay {
    const char* name;
    WindowEnding ending;
    int signal = 0;
    int exitCode = 0;
};

void PrintTo(const WindowWay& way, std::ostream* out) {
    *out << way.name;
}

const WindowWay WindowWays[] = {
    {.name = "WindowClose", .ending = WindowEnding::Close, .exitCode = 255},
    {.name = "Sigint", .ending = WindowEnding::Signal, .signal = SIGINT, .exitCode = 255},
    {.name = "Sigterm",
     .ending = WindowEnding::Signal,
     .signal = SIGTERM,
     .exitCode = 128 + SIGTERM},
    {.name = "CtrlCInTheTerminal", .ending = WindowEnding::CtrlCInTheTerminal, .exitCode = 255},
};

// The program in a window, started from a pane: the launching terminal.
struct WindowRun {
    WindowRun(int worker, const std::string& redirection = {})
        : server(*Servers[static_cast<size_t>(worker)]),
          display(server.Connection()),
          pane(DUSKHORIZON_PROGRAM + redirection, "DISPLAY=" + server.Name(), Columns, Rows) {}
    XServer& server;
    Display* display;
    TmuxSession pane;
    Window window = 0;
    ProgramProcess program;
};

void EndTheWindow(const WindowWay& way, int trial, int worker) {
    std::string name = TrialName(std::string("Window") + way.name, trial);
    Draws draws(std::string("Window") + way.name, trial);
    Moments moments = Moments::Draw(draws);
    SCOPED_TRACE(name + ": " + moments.Describe());

    WindowRun run(worker);
    ASSERT_TRUE(WaitForTheWindow(run.display, run.window));
    ASSERT_TRUE(run.program.Find(run.pane));
    EXPECT_TRUE(KeysOneByOne(run.pane));

    KeySent key = AwaitTheEnding(
        moments, [&](const std::string& key) { PressInWindow(run.server, run.window, XKey(key)); });
    bool sure = key.Sure();
    bool reached = true;
    switch (way.ending) {
        case WindowEnding::Close:
            SendClose(run.display, run.window);
            break;
        case WindowEnding::Signal:
            reached = run.program.Signal(way.signal);
            break;
        case WindowEnding::CtrlCInTheTerminal:
            run.pane.Tmux("send-keys -t run C-c");
            break;
    }

    int code = run.pane.WaitForExit();
    if (sure) {
        EXPECT_TRUE(reached) << "the program had ended before its signal";
        EXPECT_EQ(code, way.exitCode);
    } else {
        NoteLate(name);
        EXPECT_TRUE(code == way.exitCode || code == 0 || code == 128 + SIGINT) << "exit " << code;
    }
    ExpectTheTerminalAsFound(run.pane);
    EXPECT_TRUE(WaitForNoWindow(run.display));
    if (sure) {
        // Nothing typed in the terminal echoes over the console: one ^C, the program's.
        ExpectTheLastWords(run.pane, code);
    }
}

class InAWindow : public testing::TestWithParam<WindowWay> {};

TEST_P(InAWindow, EndsWithItsCodeAndTheTerminalAsFound) {
    ASSERT_TRUE(StartServers());
    const WindowWay& way = GetParam();
    RunTrials(TrialsPerWay, [&](int trial, int worker) { EndTheWindow(way, trial, worker); });
}

INSTANTIATE_TEST_SUITE_P(Soak, InAWindow, testing::ValuesIn(WindowWays),
                         [](const testing::TestParamInfo<WindowWay>& info) {
                             return std::string(info.param.name);
                         });

// Started with its standard output closed, so no terminal: a key ends the
// animation, the farewell stays in the window, and a key then ends the run,
// at once (it used to hang in closing the display).
TEST(WindowOutputClosed, AKeyEndsTheRunWithZero) {
    ASSERT_TRUE(StartServers());
    Draws draws("WindowOutputClosed", 0);
    int beforeKey = draws.Between(0, 2000);
    std::string key = Moments::PlainKey(draws);
    SCOPED_TRACE(TrialName("WindowOutputClosed", 0) + ": key " + key + " " +
                 std::to_string(beforeKey) + " ms after the picture");
    WindowRun run(0, " >&-");
    ASSERT_TRUE(WaitForTheWindow(run.display, run.window));
    Wait(beforeKey);
    PressInWindow(run.server, run.window, XKey(key));
    ASSERT_TRUE(Eventually("the farewell in the window",
                           [&] { return ShowsTheFarewell(run.display, run.window); }));
    PressInWindow(run.server, run.window, XKey(key));
    EXPECT_EQ(run.pane.WaitForExit(), 0);
    EXPECT_TRUE(run.pane.TerminalSettingsKept());
    EXPECT_TRUE(WaitForNoWindow(run.display));
}

// Keys for the window's flood: letters, digits, the named keys, with and
// without modifiers, keys the program takes no key from, characters beyond
// ASCII, and the full-screen toggle. Never a Ctrl-Break, so that the run
// ends with its key's 0: no C, and no Pause either. xdotool's events all
// carry the time 0, and SDL takes a key's release that has another press
// of the same key anywhere behind it in the queue for its auto-repeat: a
// Ctrl pressed twice in one flood may stay held for SDL, and a Pause after
// it would be Ctrl+Pause.
const std::vector<std::string> FloodKeys = [] {
    std::istringstream names(
        "a b m q x z A Z 0 5 9 space Return KP_Enter Escape BackSpace Tab ISO_Left_Tab "
        "Left Right Up Down Home End Prior Next Insert Delete F1 F5 F10 F11 F12 "
        "minus equal comma period slash semicolon apostrophe bracketleft grave backslash "
        "KP_1 KP_Add KP_Multiply shift+a shift+1 ctrl+a ctrl+z ctrl+s ctrl+q ctrl+backslash "
        "ctrl+Left alt+x alt+F4 alt+Return super+a Shift_L Control_L Alt_L Super_L Menu "
        "Print Scroll_Lock eacute adiaeresis ssharp sterling EuroSign Greek_alpha");
    std::vector<std::string> keys;
    for (std::string name; names >> name;) {
        keys.push_back(name);
    }
    return keys;
}();
constexpr int KeysAFlood = 300;

void FloodTheWindow(int trial, int worker) {
    std::string name = TrialName("WindowFlood", trial);
    Draws draws("WindowFlood", trial);
    int beforeFlood = draws.Between(0, 1000);
    std::string keys;
    for (int i = 0; i < KeysAFlood; ++i) {
        keys += " " + draws.Pick(FloodKeys);
    }
    std::string finalKey = XKey(Moments::PlainKey(draws));
    SCOPED_TRACE(name + ": " + std::to_string(beforeFlood) + " ms after the picture:" + keys);

    WindowRun run(worker);
    ASSERT_TRUE(WaitForTheWindow(run.display, run.window));
    Wait(beforeFlood);
    std::string said = PressInWindow(run.server, run.window, keys);
    EXPECT_EQ(said.find("No such key"), std::string::npos) << said;
    // Gone, most likely: then the key goes nowhere.
    PressInWindow(run.server, run.window, finalKey);
    EXPECT_EQ(run.pane.WaitForExit(), 0);
    ExpectTheTerminalAsFound(run.pane);
    EXPECT_TRUE(WaitForNoWindow(run.display));
}

TEST(WindowFlood, RandomKeysEndTheRunWithItsCodeAndTheTerminalAsFound) {
    ASSERT_TRUE(StartServers());
    RunTrials(TrialsPerWay, [](int trial, int worker) { FloodTheWindow(trial, worker); });
}

// --- The display dying ------------------------------------------------------------

// A folder of a trial's own, gone with it.
struct ScratchFolder {
    ScratchFolder() {
        char name[] = "/tmp/duskhorizon-soak-XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~ScratchFolder() {
        if (!path.empty()) {
            std::filesystem::remove_all(path);
        }
    }
    std::string path;
};

constexpr int DisplayLostCode = 128 + SIGHUP;

// The X server ended under the open window, by a shutdown or a crash: the
// run ends as a hang-up ends it, saying so in one line, and the terminal it
// was started from is left as found (Xlib alone would end it with 1 and the
// terminal's modes as the program set them).
void EndTheDisplay(int trial) {
    std::string name = TrialName("WindowDisplayDies", trial);
    Draws draws("WindowDisplayDies", trial);
    Moments moments = Moments::Draw(draws);
    int signal = draws.OneIn(2) ? SIGTERM : SIGKILL;
    SCOPED_TRACE(name + ": " + moments.Describe() + ", then the X server ended by " +
                 (signal == SIGTERM ? "SIGTERM" : "SIGKILL"));
    XServer server;  // its own: this one goes
    std::string why;
    ASSERT_TRUE(server.Start("800x600x24", why)) << why;
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    std::string errors = scratch.path + "/errors";
    TmuxSession pane(std::string(DUSKHORIZON_PROGRAM) + " 2>" + errors, "DISPLAY=" + server.Name(),
                     Columns, Rows);
    Window window = 0;
    ASSERT_TRUE(WaitForTheWindow(server.Connection(), window));
    ProgramProcess program;
    ASSERT_TRUE(program.Find(pane));
    EXPECT_TRUE(KeysOneByOne(pane));

    KeySent key = AwaitTheEnding(
        moments, [&](const std::string& key) { PressInWindow(server, window, XKey(key)); });
    bool sure = key.Sure();
    std::string display = server.Name();
    server.End(signal);
    int code = pane.WaitForExit();
    if (sure) {
        EXPECT_EQ(code, DisplayLostCode);
        EXPECT_EQ(ReadFile(errors),
                  "duskhorizon: the connection to the display " + display + " was lost\n");
    } else {
        NoteLate(name);
        EXPECT_TRUE(code == DisplayLostCode || code == 0) << "exit " << code;
    }
    ExpectTheTerminalAsFound(pane);
}

TEST(WindowDisplayDies, TheRunEndsAsAHangUpWithTheTerminalAsFound) {
    RunTrials(TrialsPerWay, [](int trial, int /*worker*/) { EndTheDisplay(trial); });
}

// The same under the farewell kept in the window (the program's input
// /dev/null, its output a file): a moment after the farewell shows, the X
// server goes.
void EndTheDisplayUnderTheFarewell(int trial) {
    std::string name = TrialName("WindowFarewellDisplayDies", trial);
    Draws draws("WindowFarewellDisplayDies", trial);
    int afterFarewell = draws.Between(0, 2000);
    int signal = draws.OneIn(2) ? SIGTERM : SIGKILL;
    SCOPED_TRACE(name + ": " + std::to_string(afterFarewell) +
                 " ms after the farewell, the X server ended by " +
                 (signal == SIGTERM ? "SIGTERM" : "SIGKILL"));
    XServer server;
    std::string why;
    ASSERT_TRUE(server.Start("800x600x24", why)) << why;
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    std::string errors = scratch.path + "/errors";
    TmuxSession pane(
        std::string(DUSKHORIZON_PROGRAM) + " </dev/null >" + scratch.path + "/output 2>" + errors,
        "DISPLAY=" + server.Name(), Columns, Rows);
    Window window = 0;
    ASSERT_TRUE(WaitForTheWindow(server.Connection(), window));
    PressInWindow(server, window, "a");
    ASSERT_TRUE(Eventually("the farewell in the window",
                           [&] { return ShowsTheFarewell(server.Connection(), window); }));
    Wait(afterFarewell);
    std::string display = server.Name();
    server.End(signal);
    EXPECT_EQ(pane.WaitForExit(), DisplayLostCode);
    EXPECT_EQ(ReadFile(errors),
              "duskhorizon: the connection to the display " + display + " was lost\n");
    ExpectTheTerminalAsFound(pane);
}

TEST(WindowFarewellDisplayDies, TheRunEndsAsAHangUpWithTheTerminalAsFound) {
    RunTrials(TrialsPerWay,
              [](int trial, int /*worker*/) { EndTheDisplayUnderTheFarewell(trial); });
}

// --- The compositor ending ----------------------------------------------------------

// Weston (nested in an X server of the trial's own) ended by SIGTERM at a
// moment drawn after the program's window shows there: the run ends as a
// hang-up ends it, saying so in one line, the terminal as found, whatever
// the program was doing inside its libraries.
void EndTheCompositor(int trial) {
    std::string name = TrialName("WaylandCompositorEnds", trial);
    Draws draws("WaylandCompositorEnds", trial);
    int afterPicture = draws.Between(0, 2000);
    SCOPED_TRACE(name + ": weston ended by SIGTERM " + std::to_string(afterPicture) +
                 " ms after the picture");
    XServer server;
    std::string why;
    ASSERT_TRUE(server.Start("1280x1024x24", why)) << why;
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    std::string socket = "soak-" + std::to_string(trial);
    Weston weston;
    ASSERT_TRUE(weston.Start(server, scratch.path, socket, 1200, 900, why)) << why;
    std::string errors = scratch.path + "/errors";
    // No leaks looked for: the libraries of a Wayland window keep theirs to
    // the end (docs/TESTING.md).
    TmuxSession pane(std::string(DUSKHORIZON_PROGRAM) + " 2>" + errors,
                     "-u DISPLAY WAYLAND_DISPLAY=" + socket + " XDG_RUNTIME_DIR=" + scratch.path +
                         " ASAN_OPTIONS=detect_leaks=0",
                     Columns, Rows);
    ASSERT_TRUE(Eventually("the picture in weston's output", [&] {
        WindowImage image = TakeImage(server.Connection(), weston.Output());
        return testing::AssertionResult(image && FindThePicture(image.get(), 960, 720));
    }));
    Wait(afterPicture);
    weston.End(SIGTERM);
    EXPECT_EQ(pane.WaitForExit(), DisplayLostCode);
    EXPECT_EQ(ReadFile(errors),
              "duskhorizon: the connection to the display " + socket + " was lost\n");
    ExpectTheTerminalAsFound(pane);
}

TEST(WaylandCompositorEnds, TheRunEndsAsAHangUpWithTheTerminalAsFound) {
    RunTrials(TrialsPerWay, [](int trial, int /*worker*/) { EndTheCompositor(trial); });
}

// --- Settings -----------------------------------------------------------------

// A whole number from --name=N on the command line, else from the
// environment variable, else `otherwise`; false when either is not a number.
bool Setting(int argc, char** argv, const std::string& flag, const char* variable,
             uint64_t& value) {
    const char* text = std::getenv(variable);
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]).rfind(flag + "=", 0) == 0) {
            text = argv[i] + flag.size() + 1;
        }
    }
    if (!text) {
        return true;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    if (*text == 0 || *end != 0 || errno != 0) {
        std::cerr << flag << " / " << variable << ": not a whole number: " << text << "\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    XInitThreads();  // one connection a worker, each on its own thread
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument.rfind("--seed=", 0) != 0 && argument.rfind("--trials=", 0) != 0 &&
            argument.rfind("--jobs=", 0) != 0) {
            std::cerr << "unknown argument " << argument
                      << " (besides GoogleTest's: --seed=N --trials=N --jobs=N)\n";
            return 2;
        }
    }
    uint64_t seed = std::random_device{}();
    seed = seed << 32 | std::random_device{}();
    uint64_t trials = 10;
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    uint64_t jobs = std::clamp(cores / 2, 2u, 10u);
    if (!Setting(argc, argv, "--seed", "DUSKHORIZON_SOAK_SEED", seed) ||
        !Setting(argc, argv, "--trials", "DUSKHORIZON_SOAK_TRIALS", trials) ||
        !Setting(argc, argv, "--jobs", "DUSKHORIZON_SOAK_JOBS", jobs) || trials < 1 || jobs < 1) {
        return 2;
    }
    Seed = seed;
    TrialsPerWay = static_cast<int>(std::min<uint64_t>(trials, 1000));
    Jobs = static_cast<int>(std::min<uint64_t>(jobs, 64));
    std::cout << "Soak seed " << Seed << ": DUSKHORIZON_SOAK_SEED=" << Seed
              << " runs these trials again. " << TrialsPerWay << " trials a way, " << Jobs
              << " at a time." << std::endl;
    int result = RUN_ALL_TESTS();
    Servers.clear();
    std::cout << "Job-control trials (Ctrl+Z, the background) by terminal:\n";
    for (const auto& [setting, count] : suspendCounts) {
        std::cout << "  " << setting << ": " << count << "\n";
    }
    if (lateTrials > 0) {
        std::cout << lateTrials << " trials sent their ending too late to be sure of it\n";
    }
    if (result != 0) {
        std::cout << "Soak seed " << Seed << " failed: DUSKHORIZON_SOAK_SEED=" << Seed
                  << " to run it again\n";
    }
    return result;
}
