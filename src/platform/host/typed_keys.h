// The keys typed into the terminal the program was started from, for every
// machine whose keyboard it is: the bare terminal's, and the window's
// alongside its own. Read while the terminal gives keys one by one
// (TerminalKeyboard::Take).
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "terminal_keys.h"

class TypedKeys {
  public:
    // Pushes a keystroke for each key in what standard input holds now,
    // after `early` (bytes read meanwhile for something else); a lone ESC
    // becomes the Esc key once nothing more came within the Esc timeout.
    // Reads nothing from the background, where a read would stop the
    // program and what is typed is the shell's. The end of input is the
    // terminal's hang-up (NoteHangUp): no key can come any more.
    // True where the byte `suspendKey` (-1: none) was typed: the keys
    // before it are pushed, those after it wait for the next Read.
    bool Read(std::string_view early = {}, int suspendKey = -1);

    // The terminal's answers that came with the keys since the last call, in
    // the order they came (the latest few, where nobody takes them).
    std::vector<TerminalAnswer> TakeAnswers();

    // Waits up to `milliseconds` for something to be typed (while the
    // keyboard is taken) or a signal.
    static void Wait(int milliseconds);

  private:
    using Clock = std::chrono::steady_clock;

    bool Parse(std::string_view bytes, int suspendKey, std::vector<BiosKey>& keys);

    TerminalKeyParser parser_;
    std::string afterSuspend_;
    Clock::time_point lastInput_ = Clock::now();
    bool inputEnded_ = false;
};

// Waits a little for a key typed into the terminal, line by line (the
// console's keyboard while no display reads keys).
void WaitForTypedKey();
