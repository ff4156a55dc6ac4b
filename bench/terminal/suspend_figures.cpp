// How soon Ctrl+Z is acted on in the bare terminal: from the moment its byte
// reaches the terminal until the program is stopped, having left the
// alternate screen first. Each program named runs in turn in an interactive
// bash on a pseudo-terminal of this program's own (100 x 30, 256 colours),
// started directly or from a script, and is stopped and brought back with
// fg again and again; the medians and the largest times are printed side
// by side, so that two builds compare on the same machine in one run. (The
// stop is watched in /proc, a few microseconds apart.)
//
//   duskhorizon-suspend-figures [--script] [--trials=N] PROGRAM...
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr char EnterPicture[] = "\x1b[?1049h";
constexpr char LeavePicture[] = "\x1b[?1049l";
constexpr auto Patience = 30s;

// The terminal's side of the pty: what the shell and the program wrote.
struct Terminal {
    int fd = -1;
    pid_t shell = -1;
    std::string shown;

    // Reads until `marker` has come after `from`; the moment it came, or
    // the epoch where it did not within Patience.
    Clock::time_point WaitFor(const char* marker, size_t& from) {
        auto until = Clock::now() + Patience;
        while (Clock::now() < until) {
            size_t at = shown.find(marker, from);
            if (at != std::string::npos) {
                from = at + std::strlen(marker);
                return Clock::now();
            }
            Read(1);
        }
        return {};
    }
    void Read(int milliseconds) {
        pollfd ready{fd, POLLIN, 0};
        char bytes[65536];
        while (poll(&ready, 1, milliseconds) > 0) {
            ssize_t n = read(fd, bytes, sizeof bytes);
            if (n <= 0) {
                return;
            }
            shown.append(bytes, static_cast<size_t>(n));
            milliseconds = 0;
        }
    }
    // Reads all that comes for `milliseconds`.
    void ReadFor(int milliseconds) {
        auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
        while (Clock::now() < until) {
            Read(1);
        }
    }
    void Type(const std::string& text) const {
        ssize_t written = write(fd, text.data(), text.size());
        (void)written;
    }
};

char ProcessState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t end = text.rfind(')');
    return end == std::string::npos || end + 2 >= text.size() ? 0 : text[end + 2];
}

// The program the shell started: the process of the shell's session that
// runs `program`.
pid_t FindProgram(pid_t session, const std::filesystem::path& program) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        pid_t pid = std::stoi(name);
        std::error_code error;
        if (getsid(pid) == session &&
            std::filesystem::equivalent(entry.path() / "exe", program, error)) {
            return pid;
        }
    }
    return -1;
}

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// False, having said why, where the program could not be measured.
bool Measure(const std::string& program, bool script, int trials, std::vector<double>& times) {
    Terminal terminal;
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 30;
    terminal.shell = forkpty(&terminal.fd, nullptr, nullptr, &size);
    if (terminal.shell == 0) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("COLORTERM");
        setenv("TERM", "xterm-256color", 1);
        setenv("PS1", "$ ", 1);
        execlp("bash", "bash", "--norc", "--noprofile", "-i", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string scriptPath = std::filesystem::temp_directory_path() /
                             ("duskhorizon-suspend-" + std::to_string(getpid()) + ".sh");
    std::ofstream(scriptPath) << program << "\n";
    terminal.ReadFor(300);
    terminal.Type((script ? "sh " + scriptPath : program) + "\n");
    size_t from = terminal.shown.size();
    bool ok = terminal.WaitFor(EnterPicture, from) != Clock::time_point{};
    pid_t pid = ok ? FindProgram(terminal.shell, std::filesystem::canonical(program)) : -1;
    const char* failure = !ok ? "no picture" : pid < 0 ? "no process" : nullptr;
    std::mt19937 random(12345);
    for (int trial = 0; ok && pid > 0 && trial < trials; ++trial) {
        terminal.ReadFor(std::uniform_int_distribution<int>(300, 800)(random));
        from = terminal.shown.size();
        Clock::time_point typed = Clock::now();
        terminal.Type("\x1a");
        // Reading all the while, as a terminal does: the program's last
        // bytes must get through before it can stop.
        while (ProcessState(pid) != 'T' && Clock::now() - typed < Patience) {
            terminal.Read(0);
        }
        Clock::time_point stopped = Clock::now();
        ok = stopped - typed < Patience &&
             terminal.WaitFor(LeavePicture, from) != Clock::time_point{};
        failure = ok ? nullptr : "no stop with the terminal given back";
        times.push_back(Milliseconds(stopped - typed));
        terminal.Type("fg\n");
        if (ok && terminal.WaitFor(EnterPicture, from) == Clock::time_point{}) {
            ok = false;
            failure = "no picture after fg";
        }
    }
    if (failure) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), failure);
    }
    terminal.Type("a");
    terminal.ReadFor(3000);
    terminal.Type("exit\n");
    terminal.ReadFor(300);
    kill(terminal.shell, SIGKILL);
    waitpid(terminal.shell, nullptr, 0);
    close(terminal.fd);
    std::filesystem::remove(scriptPath);
    return !failure;
}

std::string Summary(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    char text[64];
    std::snprintf(text, sizeof text, "median %.2f ms, largest %.2f ms", values[values.size() / 2],
                  values.back());
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    bool script = false;
    int trials = 30;
    std::vector<std::string> programs;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--script") {
            script = true;
        } else if (argument.rfind("--trials=", 0) == 0) {
            trials = std::max(1, std::atoi(argument.c_str() + 9));
        } else {
            programs.push_back(argument);
        }
    }
    if (programs.empty()) {
        std::fprintf(stderr,
                     "usage: duskhorizon-suspend-figures [--script] [--trials=N] PROGRAM...\n");
        return 2;
    }
    for (const std::string& program : programs) {
        std::vector<double> times;
        if (!Measure(program, script, trials, times)) {
            return 1;
        }
        std::printf("%s%s, %d Ctrl+Z: the terminal given back and stopped: %s\n", program.c_str(),
                    script ? " (from a script)" : "", trials, Summary(times).c_str());
        std::fflush(stdout);
    }
    return 0;
}
