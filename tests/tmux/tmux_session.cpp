/*
 * Runs a program in a pane of a private tmux server and checks what it left behind and what it
 * drew. A session first makes its own folder and socket, then starts the pane; the pane's script
 * leaves its records as files in that folder, and the waiting methods poll those files. Drawn
 * output takes another way: the pane is captured as text with colour sequences, parsed into cells,
 * and compared with a full picture or with the farewell screen. The exit file is written last, so
 * checks on the other records belong after the wait for the exit.
 */
#include "tmux_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <thread>

#include "artwork/artwork.h"
#include "platform/core/console_text.h"
#include "platform/host/host_console.h"
#include "platform/shared/text_encoding.h"
#include "platform/shared/vga_colour.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Returns what the command wrote to its standard output. The exit status is dropped, and a pipe
// that cannot be opened gives an empty string, so callers judge by the text alone.
std::string Shell(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, n);
        }
        pclose(pipe);
    }
    return output;
}

// A file that cannot be opened reads as empty, which the callers take as "not there yet". Reading
// to the end of the stream, not by file size, also suits /proc files, whose size is given as 0.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The check runs at least once, even with a limit of 0, and the clock is looked at only after a
// failure. A check that succeeds late therefore still counts, and a slow check can stretch the
// wait beyond the limit.
testing::AssertionResult Eventually(const std::string& what,
                                    const std::function<testing::AssertionResult()>& check,
                                    std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        testing::AssertionResult result = check();
        if (result) {
            return result;
        }
        if (std::chrono::steady_clock::now() >= until) {
            std::string last = result.message();
            return testing::AssertionFailure() << what << ": not within " << limit.count() << " ms"
                                               << (last.empty() ? "" : "; " + last);
        }
        std::this_thread::sleep_for(20ms);
    }
}

// The closing newline is the sign that the writer is done: "12" caught halfway through writing
// "123\n" is not accepted. The text comes back with its newline, and an empty string means the
// time ran out, which is why the result of Eventually is not needed.
std::string WaitForLine(const std::string& path, std::chrono::milliseconds limit) {
    std::string line;
    Eventually(
        "a line in " + path,
        [&] {
            line = ReadFile(path);
            if (line.empty() || line.back() != '\n') {
                // The lambda writes to the caller's variable, so a half-written line must be
                // cleared or it would be returned after the last try.
                line.clear();
            }
            return testing::AssertionResult(!line.empty());
        },
        limit);
    return line;
}

// Compares the files themselves, not their paths, so a program reached through a symbolic link
// still matches. The error code turns a process that has already gone into a plain failure instead
// of an exception, and a pid of 0, ProgramPid's answer on a timeout, fails at once.
testing::AssertionResult RunsProgram(int pid, const std::string& program) {
    std::error_code error;
    if (pid > 0 && fs::equivalent("/proc/" + std::to_string(pid) + "/exe", program, error)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "process " << pid << " does not run " << program;
}

// For "42 (a) b) S 1" the last bracket is the one after b, and two characters on stands the S. A
// process that no longer exists has an empty stat text and gives 0.
char ProcessState(int pid) {
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The name in brackets may hold anything, the state follows the last one.
    size_t end = stat.rfind(')');
    return end == std::string::npos || end + 2 >= stat.size() ? 0 : stat[end + 2];
}

namespace {

// Sessions may be made on several threads at once (the soak's trials).
std::atomic<int> sessions = 0;

// Nothing inside is escaped, so the text must not hold a single quote itself.
std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

// The prompt is fixed and no startup files are read, so the pane looks the same for every user.
// The inner quotes are double because Start wraps the whole command in single ones.
const std::string InteractiveShell =
    "env -u DISPLAY -u WAYLAND_DISPLAY -u COLORTERM PS1=\"$ \" bash --norc --noprofile -i";

// The file status flags in a /proc fdinfo file (a line "flags:\t0102002"),
// or -1.
long StatusFlags(const std::string& fdinfo) {
    std::istringstream lines(fdinfo);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("flags:", 0) == 0) {
            // The 6 steps over "flags:" and strtol skips the tab. The digits are octal: 0102002
            // gives 33794.
            return std::strtol(line.c_str() + 6, nullptr, 8);
        }
    }
    return -1;
}

}  // namespace

// This constructor writes no script, so the files that WaitForExit and ProgramPid wait for appear
// only if something run in the shell makes them.
TmuxSession::TmuxSession(int columns, int rows) {
    Prepare();
    Start(columns, rows, InteractiveShell);
}

// With shellIgnoresHangUp the program starts with the hang-up signal ignored as well, since an
// ignored signal, unlike a trapped one, is inherited. That variant also has no closing sleep, so
// its pane ends with the script.
TmuxSession::TmuxSession(const std::string& command, const std::string& environment, int columns,
                         int rows, bool shellIgnoresHangUp) {
    Prepare();
    // The pane stays open, without a prompt, once the program has ended.
    std::ofstream(Path("pane.sh"))
        << (shellIgnoresHangUp ? "trap '' HUP\n" : "") << RecordingScript(command, environment)
        << (shellIgnoresHangUp ? "" : "exec sleep 600\n");
    Start(columns, rows, "sh " + Path("pane.sh"));
}

std::string TmuxSession::RecordingScript(const std::string& command,
                                         const std::string& environment) const {
    // A Ctrl+C or Ctrl+\ typed for the program reaches this shell too: the
    // trap keeps it going (the program starts with the signals' default
    // handling all the same: a trap is not handed on to a command). No core
    // file of a program ended by a signal in the working folder. The output's
    // flags are those of the pane's terminal, shared with the program (read
    // with this shell's output left where it is). The colours the program
    // finds are tmux's (its TERM), not those of whatever terminal the tests
    // were started from, unless `environment` says otherwise. The exit code
    // goes last: once it is there, all else is.
    std::string outputFlags = "cp /proc/$$/fdinfo/1 ";
    std::ostringstream script;
    // The exit code has to be saved on the line right after the program, because the stty that
    // follows would replace $? with its own.
    script << "trap : INT QUIT\n"
           << "ulimit -c 0\n"
           << "stty -g >" << Path("before") << "\n"
           << outputFlags << Path("output-before") << "\n"
           << NotingPid("env -u COLORTERM " + environment + " " + command) << "\n"
           << "code=$?\n"
           << "stty -g >" << Path("after") << "\n"
           << outputFlags << Path("output-after") << "\n"
           << "echo $code >" << Path("exit") << "\n";
    return script.str();
}

// Must run before anything calls Path or Tmux, which need the folder and the socket. The process
// id keeps test processes apart and the counter keeps sessions within one apart: process 4711 gets
// 4711-1, then 4711-2. The increment is atomic, so two threads cannot draw the same number.
void TmuxSession::Prepare() {
    std::string id = std::to_string(getpid()) + "-" + std::to_string(++sessions);
    folder_ = fs::temp_directory_path() / ("duskhorizon-tmux-" + id);
    fs::create_directories(folder_);
    // The server's socket in the session's own folder, which goes with it:
    // tmux leaves its socket file behind when its server is killed.
    socket_ = Path("tmux-socket");
}

// The session starts detached with a fixed size, under the name "run" that Format and Capture
// address. The script travels as one single-quoted argument. The reply is not looked at, so a
// failed start first shows as a later wait running out.
void TmuxSession::Start(int columns, int rows, const std::string& script) {
    Tmux("new-session -d -s run -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
         " " + Quote(script));
}

// The server goes first: the client reaches it through the socket in this folder, and could not
// once the folder is removed.
TmuxSession::~TmuxSession() {
    Tmux("kill-server");
    fs::remove_all(folder_);
}

// The own socket keeps this server apart from any other tmux of the user, and the empty
// configuration keeps personal settings out. Error messages are merged into the returned text. The
// arguments pass through a shell, so callers quote what needs it.
std::string TmuxSession::Tmux(const std::string& arguments) {
    return Shell("tmux -S " + socket_ + " -f /dev/null " + arguments + " 2>&1");
}

std::string TmuxSession::Path(const std::string& name) const {
    return (folder_ / name).string();
}

std::string TmuxSession::Format(const std::string& format) {
    std::string value = Tmux("display -p -t run " + Quote(format));
    if (!value.empty() && value.back() == '\n') {
        value.pop_back();
    }
    return value;
}

// The value must match exactly. An error text from tmux simply does not match, and turns up in the
// failure message as what was seen.
testing::AssertionResult TmuxSession::WaitForFormat(const std::string& format,
                                                    const std::string& value,
                                                    std::chrono::milliseconds limit) {
    return Eventually(
        "the pane's " + format + " to be " + value,
        [&]() -> testing::AssertionResult {
            std::string shown = Format(format);
            if (shown == value) {
                return testing::AssertionSuccess();
            }
            return testing::AssertionFailure() << "seen: " << shown;
        },
        limit);
}

// -e writes the colours as escape sequences, which ParseCapture turns back into cells, and -p
// sends the capture to standard output for Shell to collect.
std::string TmuxSession::Capture() {
    // -N keeps trailing blanks: they show the colour of their background.
    return Tmux("capture-pane -e -p -N -t run");
}

// Gives -1 on a timeout, which no exit code can be, as the shell's run from 0 to 255. A program
// ended by a signal shows as 128 plus its number, so 130 for an interrupt.
int TmuxSession::WaitForExit(std::chrono::milliseconds limit) {
    std::string line = WaitForLine(Path("exit"), limit);
    return line.empty() ? -1 : std::stoi(line);
}

// Call it after WaitForExit, or "after" may not be written yet. An empty "before" means nothing
// was recorded and must not pass as equal to an equally empty "after".
bool TmuxSession::TerminalSettingsKept() {
    std::string before = ReadFile(Path("before"));
    return !before.empty() && before == ReadFile(Path("after"));
}

testing::AssertionResult TmuxSession::OutputFlagsKept() {
    long before = StatusFlags(ReadFile(Path("output-before")));
    long after = StatusFlags(ReadFile(Path("output-after")));
    if (before < 0 || after < 0) {
        return testing::AssertionFailure() << "the output's flags were not recorded";
    }
    // O_NONBLOCK is tested on its own too, so a terminal that already had it on before the program
    // fails even though nothing changed.
    if (after != before || (after & O_NONBLOCK)) {
        auto octal = [](long flags) {
            std::ostringstream text;
            text << "0" << std::oct << flags;
            return text.str();
        };
        return testing::AssertionFailure()
               << "the output's flags were " << octal(before) << ", are " << octal(after)
               << ((after & O_NONBLOCK) ? " (O_NONBLOCK still on)" : "");
    }
    return testing::AssertionSuccess();
}

// The single quotes leave $$ to the inner shell, and exec then puts the command in that shell's
// place, so the number written is the command's own pid. An env in front keeps it as well, since
// env also replaces itself. The command must hold no single quote.
std::string TmuxSession::NotingPid(const std::string& command) const {
    return "sh -c 'echo $$ >" + Path("pid") + "; exec " + command + "'";
}

int TmuxSession::ProgramPid(std::chrono::milliseconds limit) {
    std::string line = WaitForLine(Path("pid"), limit);
    return line.empty() ? 0 : std::stoi(line);
}

// Splits a cell into the two pixels it stands for. With foreground 4 and background 1, an upper
// half block gives 4 over 1, a lower one 1 over 4, a full block 4 twice and a blank 1 twice. A
// 24-bit colour takes precedence over a number.
void HalvesOf(const ShownCell& cell, int& top, int& bottom) {
    bool upper = cell.glyph == U'\u2580';
    bool lower = cell.glyph == U'\u2584';
    bool full = cell.glyph == U'\u2588';
    int foreground =
        cell.red >= 0 ? TrueColourNumber(cell.red, cell.green, cell.blue) : cell.foreground;
    int background = cell.backRed >= 0
                         ? TrueColourNumber(cell.backRed, cell.backGreen, cell.backBlue)
                         : cell.background;
    top = upper || full ? foreground : background;
    bottom = lower || full ? foreground : background;
    // Any other glyph is text, not picture, and is marked by -1 in both halves.
    if (!upper && !lower && !full && cell.glyph != U' ') {
        top = bottom = -1;
    }
}

// A cell missing from a short row or a short capture keeps the -1 it starts with, and so fails
// like a text glyph or a half in the terminal's default colour. Rows and columns beyond the given
// size are not looked at.
testing::AssertionResult AWholeFrame(const std::vector<std::vector<ShownCell>>& shown, int columns,
                                     int rows) {
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            int top = -1, bottom = -1;
            if (row < static_cast<int>(shown.size()) &&
                column < static_cast<int>(shown[row].size())) {
                HalvesOf(shown[row][column], top, bottom);
            }
            if (top < 0 || bottom < 0) {
                return testing::AssertionFailure()
                       << "no picture cell at row " << row + 1 << ", column " << column + 1;
            }
        }
    }
    return testing::AssertionSuccess();
}

// The pen holds the current colours and carries over line ends, changing only when a sequence says
// so. A newline always opens a new row, so a capture of "a\nb\n" gives three rows, the last one
// empty.
std::vector<std::vector<ShownCell>> ParseCapture(const std::string& capture) {
    std::vector<std::vector<ShownCell>> rows(1);
    ShownCell pen;
    for (size_t i = 0; i < capture.size();) {
        unsigned char byte = static_cast<unsigned char>(capture[i]);
        if (byte == 0x1b && i + 1 < capture.size() && capture[i + 1] == '[') {
            // Finds the letter that ends the sequence. Only "m" sets colours; the others are
            // skipped whole, and if no ending letter follows, the rest of the capture is dropped.
            size_t end = capture.find_first_of("ABCDEFGHJKSTfmsu", i + 2);
            if (end != std::string::npos && capture[end] == 'm') {
                std::vector<int> codes;
                std::stringstream parameters(capture.substr(i + 2, end - i - 2));
                for (std::string code; std::getline(parameters, code, ';');) {
                    // A parameter left out counts as 0, so ";31" resets the pen and then sets
                    // colour 1. A bare "m" has no parameters at all and gets its 0 below.
                    codes.push_back(code.empty() ? 0 : std::stoi(code));
                }
                if (codes.empty()) {
                    codes.push_back(0);
                }
                // A layer holds a colour number or a 24-bit colour, whichever came last.
                auto setLayer = [&pen](bool foreground, int number, int red, int green, int blue) {
                    if (foreground) {
                        pen.foreground = number;
                        pen.red = red, pen.green = green, pen.blue = blue;
                    } else {
                        pen.background = number;
                        pen.backRed = red, pen.backGreen = green, pen.backBlue = blue;
                    }
                };
                for (size_t k = 0; k < codes.size(); ++k) {
                    int value = codes[k];
                    if (value == 0) {
                        pen = ShownCell{};
                    } else if (value >= 30 && value <= 37) {
                        setLayer(true, value - 30, -1, -1, -1);
                    } else if (value >= 90 && value <= 97) {
                        // The bright codes map to 8 to 15: 91 becomes 9.
                        setLayer(true, value - 90 + 8, -1, -1, -1);
                    } else if (value == 39) {
                        setLayer(true, -1, -1, -1, -1);
                    } else if (value >= 40 && value <= 47) {
                        setLayer(false, value - 40, -1, -1, -1);
                    } else if (value == 49) {
                        setLayer(false, -1, -1, -1, -1);
                    } else if ((value == 38 || value == 48) && k + 2 < codes.size() &&
                               codes[k + 1] == 5) {
                        setLayer(value == 38, codes[k + 2], -1, -1, -1);
                        // The operands must be stepped over, or they would be read as codes
                        // themselves: in 38;5;31 the 31 would then set colour 1.
                        k += 2;
                    } else if ((value == 38 || value == 48) && k + 4 < codes.size() &&
                               codes[k + 1] == 2) {
                        setLayer(value == 38, -1, codes[k + 2], codes[k + 3], codes[k + 4]);
                        // Here a colour part of 0 would otherwise reset the whole pen.
                        k += 4;
                    }
                }
            }
            i = end == std::string::npos ? capture.size() : end + 1;
            continue;
        }
        if (byte == '\n') {
            rows.emplace_back();
            ++i;
            continue;
        }
        // tmux sends whole characters; anything else shows as one broken cell.
        Utf8Character decoded = DecodeUtf8(std::string_view(capture).substr(i));
        ShownCell cell = pen;
        cell.glyph = decoded.kind == Utf8Character::Complete ? decoded.character : U'\uFFFD';
        rows.back().push_back(cell);
        i += decoded.length;
    }
    return rows;
}

namespace {

// One layer of a cell as the pane shows it: the terminal's own colour (-1
// for its default, else 0 to 255) or a 24-bit colour.
struct LayerColour {
    // Either the number or the three levels are in use, and the unused side stays at -1. Equality
    // compares all four fields, so whoever builds one must keep to this or equal colours would
    // differ.
    int number = -1;
    int red = -1, green = -1, blue = -1;
    bool operator==(const LayerColour&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LayerColour& colour) {
    if (colour.red >= 0) {
        return out << "rgb(" << colour.red << "," << colour.green << "," << colour.blue << ")";
    }
    return out << colour.number;
}

LayerColour ForegroundOf(const ShownCell& cell) {
    return cell.red >= 0 ? LayerColour{-1, cell.red, cell.green, cell.blue}
                         : LayerColour{cell.foreground};
}

LayerColour BackgroundOf(const ShownCell& cell) {
    return cell.backRed >= 0 ? LayerColour{-1, cell.backRed, cell.backGreen, cell.backBlue}
                             : LayerColour{cell.background};
}

// Text colour `colour` as the program should show it where the terminal
// shows `colours`: the terminal's own colour by its number, or a VGA's
// colour exactly, or the standard colour (16 to 255) nearest it, looked for
// the slow way.
LayerColour WantedColour(int colour, bool bright, TerminalColours colours) {
    const uint8_t* vga = VgaTextColours[colour];
    int red = EightBitLevel(vga[0]), green = EightBitLevel(vga[1]), blue = EightBitLevel(vga[2]);
    switch (colours) {
        case TerminalColours::TrueColour:
            return {-1, red, green, blue};
        case TerminalColours::Standard256: {
            static const int levels[6] = {0, 95, 135, 175, 215, 255};
            int best = -1, bestDistance = 0;
            // Starts at 16 because the first sixteen colours are the terminal's own and have no
            // fixed value.
            for (int number = 16; number < 256; ++number) {
                int r, g, b;
                if (number < 232) {
                    // The colour cube counts blue fastest. For 214, 198 remains after the 16: 198
                    // / 36 is 5, 33 % 6 is 3 and 198 % 6 is 0, which gives 255, 175, 0.
                    r = levels[(number - 16) / 36], g = levels[(number - 16) / 6 % 6],
                    b = levels[(number - 16) % 6];
                } else {
                    // The grey ramp runs from 8 at 232 to 238 at 255.
                    r = g = b = 8 + 10 * (number - 232);
                }
                int distance =
                    (r - red) * (r - red) + (g - green) * (g - green) + (b - blue) * (b - blue);
                // On a tie the lower number stays, so a cube colour wins over a grey that is
                // equally near.
                if (best < 0 || distance < bestDistance) {
                    best = number, bestDistance = distance;
                }
            }
            return {best};
        }
        default:
            // Only a foreground may take the upper eight colours; ShowsFarewell asks for
            // backgrounds with bright off.
            return {AnsiColour(colour) + (bright && colour >= 8 ? 8 : 0)};
    }
}

}  // namespace

std::string PlainFarewell() {
    std::vector<uint8_t> text(2 * TextColumns * TextRows);
    for (size_t i = 0; i < text.size(); i += 2) {
        text[i] = ' ';
        text[i + 1] = 0x07;
    }
    // The copy has no bounds check, so the farewell must fit into one full screen. Cells it does
    // not cover stay grey blanks.
    std::copy(FarewellScreen, FarewellScreen + FarewellScreenBytes, text.begin());
    return TextScreenAsPlainText(text.data(), TextColumns, TextRows, FarewellRows + 1);
}

// The pane's top row is held against the farewell's row firstRow. With firstRow 2, row 1 and
// column 5 the cell is 245, its glyph at byte 490 and its attribute at 491. More than 80 columns
// would run into the next row's cells.
testing::AssertionResult ShowsFarewell(const std::vector<std::vector<ShownCell>>& shown,
                                       TerminalColours colours, int columns, int rows,
                                       int firstRow) {
    if (static_cast<int>(shown.size()) < rows) {
        return testing::AssertionFailure() << "only " << shown.size() << " rows";
    }
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            int cell = (firstRow + row) * 80 + column;
            uint8_t glyph = FarewellScreen[2 * cell];
            uint8_t attribute = FarewellScreen[2 * cell + 1];
            int foreground = attribute & 15;
            // Bit 7 is the blink and not part of the background: 0x8C is foreground 12 on
            // background 0.
            int background = (attribute >> 4) & 7;
            // Every cell in its own colours, black too; a full block as a
            // blank on its colour where that colour can be a background.
            if (glyph == 219 && (attribute & 0x80) == 0 &&
                (colours != TerminalColours::Sixteen || foreground < 8)) {
                glyph = ' ';
                background = foreground;
            }
            LayerColour wantForeground = WantedColour(foreground, true, colours);
            LayerColour wantBackground = WantedColour(background, false, colours);
            ShownCell got =
                column < static_cast<int>(shown[row].size()) ? shown[row][column] : ShownCell{};
            // A blank shows nothing of its foreground, so that colour is left out of the
            // comparison.
            bool blank = glyph == ' ';
            if (got.glyph != Cp437ToUnicode(glyph) || BackgroundOf(got) != wantBackground ||
                (!blank && ForegroundOf(got) != wantForeground)) {
                return testing::AssertionFailure()
                       << "row " << row + 1 << ", column " << column + 1 << " (the farewell's row "
                       << firstRow + row + 1 << "): glyph U+" << std::hex
                       << static_cast<unsigned>(got.glyph) << std::dec << " colours "
                       << ForegroundOf(got) << "/" << BackgroundOf(got) << ", want U+" << std::hex
                       << static_cast<unsigned>(Cp437ToUnicode(glyph)) << std::dec << " "
                       << wantForeground << "/" << wantBackground;
            }
        }
    }
    return testing::AssertionSuccess();
}
