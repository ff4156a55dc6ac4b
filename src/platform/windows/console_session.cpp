/*
 * Takes over the process's console for a run and gives it back afterwards. ConsoleSession saves
 * modes, code pages and colours, changes them, and restores them in its destructor; ReadKeys
 * drains waiting key events into PushKeystroke. Breaks take another path: the control handler
 * counts them and signals an event, and ConsoleBreaks::ActOn later passes them to NoteBreak. Where
 * the console does not carry out escape sequences, the session sets up a painter that
 * WriteToConsole reaches through file-level pointers.
 */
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

// Windows calls the control handler on a thread of its own, so what it shares with the rest of the
// program is atomic or an event.
std::atomic<int> breaksWaiting{0};
std::atomic<bool> consoleClosed{false};
HANDLE breakEvent = nullptr;
HANDLE paintedConsole = nullptr;
ConsolePainter* painter = nullptr;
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
            // Windows may end the process as soon as the handler returns from these events, so it
            // waits here until ConsoleBreaks is destroyed or the grace runs out. The break counted
            // above is what tells the run to stop.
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
    // A held key can arrive as one record with a repeat count: a count of 3 pushes the keystroke
    // three times, and a count of 0 is taken as 1.
    for (WORD repeat = 0; repeat < std::max<WORD>(key.wRepeatCount, 1); ++repeat) {
        // Keys with a BIOS code of their own come first; the others go by the character typed,
        // which may give several keystrokes or none.
        if (std::optional<BiosKey> bios = BiosKeyForVirtualKey(key.wVirtualKeyCode, modifiers)) {
            PushKeystroke(bios->character, bios->scanCode);
        } else {
            for (const BiosKey& typed : BiosKeysForCharacter(key.uChar.UnicodeChar)) {
                PushKeystroke(typed.character, typed.scanCode);
            }
        }
    }
}

// Wine gives a program started from a Unix terminal a console of its own
// too, but that console is the terminal it was started from.
bool UnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

bool LetGoOfAConsoleOfOurOwn() {
    // Room for two is enough to tell "only this process" from "others too": the call returns the
    // full number attached even when the list is too small. A count of 1 means nobody else, such
    // as a shell, is using the console; 0 is a failure, and the console is kept.
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) != 1 || UnderWine()) {
        return false;
    }
    return FreeConsole() != 0;
}

ConsoleSession::ConsoleSession()
    : input_(GetStdHandle(STD_INPUT_HANDLE)), output_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    if (ModeOf(output_, outputMode_)) {
        outputTaken_ = true;
        outputCodePage_ = GetConsoleOutputCP();
        CONSOLE_SCREEN_BUFFER_INFO info;
        outputAttributes_ = GetConsoleScreenBufferInfo(output_, &info) ? info.wAttributes : 0x07;
        SetConsoleOutputCP(CP_UTF8);
        escapes_ = CarriesOutEscapes();
        if (!escapes_) {
            // Sets the mode again without virtual-terminal processing, which the test in
            // CarriesOutEscapes may have left on.
            SetConsoleMode(output_, outputMode_ | ENABLE_PROCESSED_OUTPUT);
            painter_ = std::make_unique<ConsolePainter>(output_);
            painter = painter_.get();
            paintedConsole = output_;
        }
    }
    if (ModeOf(input_, inputMode_)) {
        inputTaken_ = true;
        inputCodePage_ = GetConsoleCP();
        SetConsoleCP(CP_UTF8);
        // Processed input stays on so that Ctrl+C reaches the control handler instead of arriving
        // as a key.
        SetConsoleMode(input_, (inputMode_ & ~KeysOneByOne) | ENABLE_PROCESSED_INPUT);
    }
}

ConsoleSession::~ConsoleSession() {
    if (inputTaken_) {
        SetConsoleMode(input_, inputMode_);
        SetConsoleCP(inputCodePage_);
    }
    if (outputTaken_) {
        // Cleared first, so that WriteToConsole no longer finds a painter that is about to be
        // destroyed with the session.
        painter = nullptr;
        paintedConsole = nullptr;
        SetConsoleTextAttribute(output_, outputAttributes_);
        SetConsoleMode(output_, outputMode_);
        SetConsoleOutputCP(outputCodePage_);
    }
}

// Wine's console takes the virtual-terminal mode and still shows the
// sequences as text: a reset of the colours, which moves no cursor where it
// is carried out, tells. Where it moved the cursor, it is rubbed out again.
bool ConsoleSession::CarriesOutEscapes() {
    CONSOLE_SCREEN_BUFFER_INFO before, after;
    if (!SetConsoleMode(
            output_, outputMode_ | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
        !GetConsoleScreenBufferInfo(output_, &before)) {
        return false;
    }
    constexpr char Reset[] = "\x1b[m";
    DWORD written = 0;
    // sizeof counts the closing zero, so 3 bytes go out. A console that shows them as text moves
    // its cursor, and the same count of cells is blanked below.
    WriteFile(output_, Reset, sizeof Reset - 1, &written, nullptr);
    GetConsoleScreenBufferInfo(output_, &after);
    if (after.dwCursorPosition.X == before.dwCursorPosition.X &&
        after.dwCursorPosition.Y == before.dwCursorPosition.Y) {
        return true;
    }
    DWORD blanked = 0;
    FillConsoleOutputCharacterW(output_, L' ', sizeof Reset - 1, before.dwCursorPosition, &blanked);
    SetConsoleCursorPosition(output_, before.dwCursorPosition);
    return false;
}

void ConsoleSession::ReadKeys() {
    if (!inputTaken_) {
        return;
    }
    DWORD waiting = 0;
    // Asking for the count first keeps this from blocking, as ReadConsoleInputW waits when the
    // queue is empty.
    while (GetNumberOfConsoleInputEvents(input_, &waiting) && waiting > 0) {
        INPUT_RECORD records[16];
        DWORD read = 0;
        if (!ReadConsoleInputW(input_, records, 16, &read) || read == 0) {
            return;
        }
        for (DWORD i = 0; i < read; ++i) {
            // Key releases, and mouse, focus and resize records, are taken off the queue and
            // dropped.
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
    // Both events are manual-reset: once set, they stay so for every waiter. breakEvent is cleared
    // only in ActOn, runEnded never.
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
    // Reset before the count is taken. A break that arrives in between sets the event again, at
    // worst causing a wake with nothing to do; the other way round its signal could be wiped while
    // its count still waited.
    ResetEvent(breakEvent);
    for (int breaks = breaksWaiting.exchange(0); breaks > 0; --breaks) {
        NoteBreak();
    }
}

// Stays true once set, as nothing here clears it.
bool ConsoleBreaks::Closed() const {
    return consoleClosed;
}

// False means nothing was written: there is no painter, or the handle is not the console it
// paints.
bool WriteToConsole(HANDLE handle, std::string_view bytes) {
    if (!painter || handle != paintedConsole) {
        return false;
    }
    painter->Write(bytes);
    return true;
}
