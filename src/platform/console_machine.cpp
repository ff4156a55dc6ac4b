/*
 * Shows the text console on standard output through `console_` and takes keystrokes from standard
 * input. The output calls hand on the text memory, cursor or attribute as the platform core holds
 * them at that moment, so no copy of the screen is kept here. PollInput, WaitForInput and Sleep
 * each act on host signals, from the constructor's installing of the handlers until Ending removes
 * them.
 */
#include "console_machine.h"

#include <poll.h>
#include <unistd.h>

#include <thread>

#include "host_signals.h"
#include "keys.h"
#include "platform.h"

ConsoleMachine::ConsoleMachine() : console_(STDOUT_FILENO) {
    InstallHostSignals();
}

void ConsoleMachine::StartScreen(uint8_t* textMemory, int& column, int& row, int& columns,
                                 int& rows) {
    Machine::StartScreen(textMemory, column, row, columns, rows);
    console_.Size(columns, rows);
    console_.SetStartAttribute(0x07);
}

bool ConsoleMachine::TakesMode(uint8_t mode) {
    return mode != GraphicsMode;
}

void ConsoleMachine::ConsoleWritten(std::string_view bytes) {
    console_.Written(bytes, CurrentAttribute());
}

void ConsoleMachine::Bell() {
    console_.Bell();
}

void ConsoleMachine::TextCleared() {
    console_.Cleared(CurrentAttribute());
}

void ConsoleMachine::TextWritten(int offset, int count) {
    console_.TextWritten(TextMemoryView(), offset, count);
}

void ConsoleMachine::CursorPlaced() {
    console_.CursorPlaced(TextMemoryView(), CursorColumn(), CursorRow());
}

void ConsoleMachine::PollInput() {
    ActOnHostSignals();
}

void ConsoleMachine::WaitForInput() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    // At most 50 ms, so that signals are still served while nothing is typed. A poll that a signal
    // interrupts returns -1 and goes the same way.
    if (poll(&input, 1, 50) <= 0) {
        ActOnHostSignals();
        return;
    }
    char byte;
    if (read(STDIN_FILENO, &byte, 1) != 1) {
        NoteBreak();  // the end of input: nothing more can come
        return;
    }
    // A typed line ends in '\n', which is passed on as the Enter key; a byte that has no key is
    // dropped.
    std::optional<BiosKey> key = byte == '\n' ? KeyForName("enter") : KeyForCharacter(byte);
    if (key) {
        PushKeystroke(key->character, key->scanCode);
    }
}

void ConsoleMachine::Sleep(uint16_t milliseconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
        ActOnHostSignals();
        // Slices of at most 20 ms: a wait of 50 ms sleeps about 20, 20 and 10, with signals acted
        // on before each.
        std::this_thread::sleep_until(
            std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)));
    }
}

uint64_t ConsoleMachine::Milliseconds() {
    auto elapsed = std::chrono::steady_clock::now() - start_;
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void ConsoleMachine::Ending(int /*code*/) {
    console_.Finish(TextMemoryView(), CursorRow());
    RemoveHostSignals();
}

std::unique_ptr<Machine> MakeConsoleMachine() {
    return std::make_unique<ConsoleMachine>();
}
