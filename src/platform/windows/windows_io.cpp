// host_io.h (and terminfo_colours.h) for Windows: what the host console
// needs of them, writing to the console (or the file or pipe) behind a C
// runtime descriptor.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <chrono>

#include "console_session.h"
#include "platform/host/host_io.h"
#include "platform/host/terminfo_colours.h"

namespace {

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace

void WriteAll(int fd, std::string_view bytes) {
    HANDLE handle = HandleOf(fd);
    if (WriteToConsole(handle, bytes)) {
        return;
    }
    while (!bytes.empty() && handle != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written == 0) {
            return;  // the console never fails the program
        }
        bytes.remove_prefix(written);
    }
}

bool TerminalSize(int fd, int& columns, int& rows) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(HandleOf(fd), &info)) {
        return false;
    }
    int width = info.srWindow.Right - info.srWindow.Left + 1;
    int height = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (width <= 0 || height <= 0) {
        return false;
    }
    columns = std::min(width, LargestTerminalColumns);
    rows = std::min(height, LargestTerminalRows);
    return true;
}

uint64_t HostMilliseconds() {
    static const auto start = std::chrono::steady_clock::now();
    auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// Windows has neither TERM nor terminfo: what the console shows is the
// console session's to find (ConsoleSession::TakesEscapes), and the machine
// tells the host console; until then, no escape sequences.
TerminalColours TerminalColoursHere() {
    return TerminalColours::NoEscapes;
}
