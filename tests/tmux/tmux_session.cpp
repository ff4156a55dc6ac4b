#include "tmux_session.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

#include "artwork/artwork.h"
#include "platform/host/host_console.h"
#include "platform/shared/text_encoding.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

int sessions = 0;

std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

const std::string InteractiveShell =
    "env -u DISPLAY -u WAYLAND_DISPLAY PS1=\"$ \" bash --norc --noprofile -i";

}  // namespace

TmuxSession::TmuxSession(int columns, int rows) {
    Prepare();
    Start(columns, rows, InteractiveShell);
}

TmuxSession::TmuxSession(const std::string& command, const std::string& environment, int columns,
                         int rows) {
    Prepare();
    // The pane stays open, without a prompt, once the program has ended.
    Start(columns, rows,
          "stty -g >" + Path("before") + "; env " + environment + " " + command + "; echo $? >" +
              Path("exit") + "; stty -g >" + Path("after") + "; sleep 600");
}

void TmuxSession::Prepare() {
    std::string id = std::to_string(getpid()) + "-" + std::to_string(++sessions);
    folder_ = fs::temp_directory_path() / ("duskhorizon-tmux-" + id);
    fs::create_directories(folder_);
    socket_ = "duskhorizon-test-" + id;
}

void TmuxSession::Start(int columns, int rows, const std::string& script) {
    Tmux("new-session -d -s run -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
         " " + Quote(script));
}

TmuxSession::~TmuxSession() {
    Tmux("kill-server");
    fs::remove_all(folder_);
}

std::string TmuxSession::Tmux(const std::string& arguments) {
    return Shell("tmux -L " + socket_ + " -f /dev/null " + arguments + " 2>&1");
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

std::string TmuxSession::Capture() {
    return Tmux("capture-pane -e -p -t run");
}

int TmuxSession::WaitForExit(std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        std::string code = ReadFile(Path("exit"));
        if (!code.empty() && !ReadFile(Path("after")).empty()) {
            return std::stoi(code);
        }
        std::this_thread::sleep_for(50ms);
    }
    return -1;
}

bool TmuxSession::TerminalSettingsKept() {
    std::string before = ReadFile(Path("before"));
    return !before.empty() && before == ReadFile(Path("after"));
}

int TmuxSession::ProgramPid(const std::string& name) {
    std::string pid = Shell("pgrep -n -x " + name.substr(0, 15) + " 2>/dev/null");
    return pid.empty() ? 0 : std::stoi(pid);
}

std::vector<std::vector<ShownCell>> ParseCapture(const std::string& capture) {
    std::vector<std::vector<ShownCell>> rows(1);
    ShownCell pen;
    for (size_t i = 0; i < capture.size();) {
        unsigned char byte = static_cast<unsigned char>(capture[i]);
        if (byte == 0x1b && i + 1 < capture.size() && capture[i + 1] == '[') {
            size_t end = capture.find_first_of("ABCDEFGHJKSTfmsu", i + 2);
            if (end != std::string::npos && capture[end] == 'm') {
                std::vector<int> codes;
                std::stringstream parameters(capture.substr(i + 2, end - i - 2));
                for (std::string code; std::getline(parameters, code, ';');) {
                    codes.push_back(code.empty() ? 0 : std::stoi(code));
                }
                if (codes.empty()) {
                    codes.push_back(0);
                }
                for (size_t k = 0; k < codes.size(); ++k) {
                    int value = codes[k];
                    if (value == 0) {
                        pen = ShownCell{};
                    } else if (value >= 30 && value <= 37) {
                        pen.foreground = value - 30;
                    } else if (value >= 90 && value <= 97) {
                        pen.foreground = value - 90 + 8;
                    } else if (value == 39) {
                        pen.foreground = -1;
                    } else if (value >= 40 && value <= 47) {
                        pen.background = value - 40;
                    } else if (value == 49) {
                        pen.background = -1;
                    } else if ((value == 38 || value == 48) && k + 2 < codes.size() &&
                               codes[k + 1] == 5) {
                        (value == 38 ? pen.foreground : pen.background) = codes[k + 2];
                        k += 2;
                    } else if ((value == 38 || value == 48) && k + 4 < codes.size() &&
                               codes[k + 1] == 2) {
                        if (value == 38) {
                            pen.red = codes[k + 2], pen.green = codes[k + 3],
                            pen.blue = codes[k + 4];
                        } else {
                            pen.backRed = codes[k + 2], pen.backGreen = codes[k + 3],
                            pen.backBlue = codes[k + 4];
                        }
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

testing::AssertionResult ShowsFarewell(const std::vector<std::vector<ShownCell>>& shown) {
    if (shown.size() < 16) {
        return testing::AssertionFailure() << "only " << shown.size() << " rows";
    }
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 80; ++column) {
            uint8_t glyph = FarewellScreen[2 * (row * 80 + column)];
            uint8_t attribute = FarewellScreen[2 * (row * 80 + column) + 1];
            int foreground = attribute & 15;
            int background = (attribute >> 4) & 7;
            int wantForeground =
                foreground == 7 ? -1 : AnsiColour(foreground) + (foreground >= 8 ? 8 : 0);
            int wantBackground = background == 0 ? -1 : AnsiColour(background);
            ShownCell got =
                column < static_cast<int>(shown[row].size()) ? shown[row][column] : ShownCell{};
            bool blank = glyph == ' ';
            if (got.glyph != Cp437ToUnicode(glyph) || got.background != wantBackground ||
                (!blank && got.foreground != wantForeground)) {
                return testing::AssertionFailure()
                       << "row " << row + 1 << ", column " << column + 1 << ": glyph U+" << std::hex
                       << static_cast<unsigned>(got.glyph) << std::dec << " colours "
                       << got.foreground << "/" << got.background << ", want U+" << std::hex
                       << static_cast<unsigned>(Cp437ToUnicode(glyph)) << std::dec << " "
                       << wantForeground << "/" << wantBackground;
            }
        }
    }
    return testing::AssertionSuccess();
}
