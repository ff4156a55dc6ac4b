#include "console_session.h"

#include <atomic>

#include "platform/core/machine.h"
#include "windows_keys.h"

namespace {

constexpr DWORD KeysOneByOne = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
// The console is going (its window closed, a log-off): this long is left
// for the run to end and give it back before Windows ends the process.
constexpr DWORD ClosingGrace = 3000;

bool ModeOf(HANDLE handle, DWORD& mode) {
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

std::atomic<int> breaksWaiting{0};
std::atomic<bool> consoleClosed{false};
HANDLE breakEvent = nullptr;
HANDLE runEnded = nullptr;

BOOL WINAPI OnConsoleControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            ++breaksWaiting;
            SetEvent(breakEvent);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            consoleClosed = true;
            ++breaksWaiting;
            SetEvent(breakEvent);
            WaitForSingleObject(runEnded, ClosingGrace);
            return TRUE;
        default:
            return FALSE;
    }
}

KeyModifiers ModifiersOf(DWORD state) {
    return {(state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0,
            (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0};
}

void PushKeys(const KEY_EVENT_RECORD& key) {
    KeyModifiers modifiers = ModifiersOf(key.dwControlKeyState);
    if (IsBreakKey(key.wVirtualKeyCode, modifiers)) {
        return;  // the console's handler reports it
    }
    for (WORD repeat = 0; repeat < std::max<WORD>(key.wRepeatCount, 1); ++repeat) {
        if (std::optional<BiosKey> bios = BiosKeyForVirtualKey(key.wVirtualKeyCode, modifiers)) {
            PushKeystroke(bios->character, bios->scanCode);
        } else {
            for (const BiosKey& typed : BiosKeysForCharacter(key.uChar.UnicodeChar)) {
                PushKeystroke(typed.character, typed.scanCode);
            }
        }
    }
}

}  // namespace

bool LetGoOfAConsoleOfOurOwn() {
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) != 1) {
        return false;
    }
    return FreeConsole() != 0;
}

ConsoleSession::ConsoleSession()
    : input_(GetStdHandle(STD_INPUT_HANDLE)), output_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    if (ModeOf(output_, outputMode_)) {
        outputTaken_ = true;
        outputCodePage_ = GetConsoleOutputCP();
        SetConsoleOutputCP(CP_UTF8);
        escapes_ = SetConsoleMode(output_, outputMode_ | ENABLE_PROCESSED_OUTPUT |
                                               ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    }
    if (ModeOf(input_, inputMode_)) {
        inputTaken_ = true;
        inputCodePage_ = GetConsoleCP();
        SetConsoleCP(CP_UTF8);
        SetConsoleMode(input_, (inputMode_ & ~KeysOneByOne) | ENABLE_PROCESSED_INPUT);
    }
}

ConsoleSession::~ConsoleSession() {
    if (inputTaken_) {
        SetConsoleMode(input_, inputMode_);
        SetConsoleCP(inputCodePage_);
    }
    if (outputTaken_) {
        SetConsoleMode(output_, outputMode_);
        SetConsoleOutputCP(outputCodePage_);
    }
}

void ConsoleSession::ReadKeys() {
    if (!inputTaken_) {
        return;
    }
    DWORD waiting = 0;
    while (GetNumberOfConsoleInputEvents(input_, &waiting) && waiting > 0) {
        INPUT_RECORD records[16];
        DWORD read = 0;
        if (!ReadConsoleInputW(input_, records, 16, &read) || read == 0) {
            return;
        }
        for (DWORD i = 0; i < read; ++i) {
            if (records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown) {
                PushKeys(records[i].Event.KeyEvent);
            }
        }
    }
}

void ConsoleSession::DiscardTyped() {
    if (inputTaken_) {
        FlushConsoleInputBuffer(input_);
    }
}

ConsoleBreaks::ConsoleBreaks() {
    breakEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    runEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

ConsoleBreaks::~ConsoleBreaks() {
    SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    SetEvent(runEnded);  // a closing console's handler lets Windows end the process
}

HANDLE ConsoleBreaks::Event() const {
    return breakEvent;
}

void ConsoleBreaks::ActOn() {
    ResetEvent(breakEvent);
    for (int breaks = breaksWaiting.exchange(0); breaks > 0; --breaks) {
        NoteBreak();
    }
}

bool ConsoleBreaks::Closed() const {
    return consoleClosed;
}
