/*
 * Splits a byte stream into plain text and escape sequences and carries both out with console API
 * calls. Write does the cutting: text goes to Text, which converts it to UTF-16, and a sequence
 * goes to Sequence, which acts on H (cursor) and m (colours) and drops other commands. The colours
 * in force live in attributes_ from one call to the next, while start_ keeps those found at
 * construction for the codes that return to the defaults.
 */
#include "console_painter.h"

#include <charconv>
#include <vector>

namespace {

constexpr WORD Foreground = 0x0F;
constexpr WORD Background = 0xF0;

// An ANSI colour number (red 1, green 2, blue 4) as the console's bits
// (blue 1, green 2, red 4).
WORD ConsoleColour(int ansi) {
    return static_cast<WORD>(((ansi & 1) ? FOREGROUND_RED : 0) |
                             ((ansi & 2) ? FOREGROUND_GREEN : 0) |
                             ((ansi & 4) ? FOREGROUND_BLUE : 0));
}

// Splits at semicolons; a field that is empty or does not start with a number counts as 0. So
// "1;31" gives {1, 31} and "" gives {0}: the result is never empty, and Sequence relies on that
// when it reads place[0].
std::vector<int> Numbers(std::string_view parameters) {
    std::vector<int> numbers;
    size_t start = 0;
    while (start <= parameters.size()) {
        size_t end = std::min(parameters.find(';', start), parameters.size());
        int number = 0;
        std::from_chars(parameters.data() + start, parameters.data() + end, number);
        numbers.push_back(number);
        start = end + 1;
    }
    return numbers;
}

}  // namespace

ConsolePainter::ConsolePainter(HANDLE output) : output_(output) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    start_ = GetConsoleScreenBufferInfo(output, &info) ? info.wAttributes : 0x07;
    attributes_ = start_;
}

void ConsolePainter::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        size_t escape = bytes.find("\x1b[");
        Text(bytes.substr(0, escape));
        if (escape == std::string_view::npos) {
            return;
        }
        bytes.remove_prefix(escape + 2);
        // The final byte is the first one that is no digit, semicolon or question mark, so "?25l"
        // is taken whole with command l and none of it reaches the screen as text.
        size_t command = bytes.find_first_not_of("0123456789;?");
        if (command == std::string_view::npos) {
            return;  // cut short: the host console never sends one
        }
        Sequence(bytes.substr(0, command), bytes[command]);
        bytes.remove_prefix(command + 1);
    }
}

void ConsolePainter::Text(std::string_view utf8) {
    if (utf8.empty()) {
        return;
    }
    // The first call only measures, in UTF-16 units; the second fills the buffer, which is kept
    // between calls to spare allocations.
    int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    wide_.resize(static_cast<size_t>(length));
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide_.data(),
                        length);
    DWORD written = 0;
    WriteConsoleW(output_, wide_.data(), static_cast<DWORD>(wide_.size()), &written, nullptr);
}

void ConsolePainter::Sequence(std::string_view parameters, char command) {
    if (command == 'H') {
        std::vector<int> place = Numbers(parameters);
        // The row comes first in the sequence: "5;10H" is row 5, column 10. A missing column means
        // 1.
        MoveTo(place.size() > 1 ? place[1] : 1, place[0]);
    } else if (command == 'm') {
        SetColours(parameters);
    }
}

void ConsolePainter::MoveTo(int column, int row) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(output_, &info)) {
        return;
    }
    SHORT top = info.srWindow.Top;
    SHORT left = info.srWindow.Left;
    // Rows and columns count from 1 within the visible window, buffer cells from 0: with the
    // window's top at 100, row 5 is buffer row 104. A 0 is taken as 1.
    COORD at{static_cast<SHORT>(left + std::max(column, 1) - 1),
             static_cast<SHORT>(top + std::max(row, 1) - 1)};
    SetConsoleCursorPosition(output_, at);
}

void ConsolePainter::SetColours(std::string_view parameters) {
    for (int code : Numbers(parameters)) {
        if (code == 0) {
            attributes_ = start_;
        } else if (code == 39) {
            attributes_ = static_cast<WORD>((attributes_ & ~Foreground) | (start_ & Foreground));
        } else if (code == 49) {
            attributes_ = static_cast<WORD>((attributes_ & ~Background) | (start_ & Background));
        } else if (code >= 30 && code <= 37) {
            attributes_ = static_cast<WORD>((attributes_ & ~Foreground) | ConsoleColour(code - 30));
        } else if (code >= 90 && code <= 97) {
            // Code 91 is ANSI red, 1, which becomes 0x04 and with the intensity bit 0x0C; the
            // background bits stay.
            attributes_ = static_cast<WORD>((attributes_ & ~Foreground) | ConsoleColour(code - 90) |
                                            FOREGROUND_INTENSITY);
        } else if (code >= 40 && code <= 47) {
            // The background sits four bits above the foreground: code 44 gives blue, 0x01,
            // shifted to 0x10.
            attributes_ =
                static_cast<WORD>((attributes_ & ~Background) | ConsoleColour(code - 40) << 4);
        }
        // 5, blink: the console API has none; the cells stay as they are.
    }
    SetConsoleTextAttribute(output_, attributes_);
}
