// The keys typed into the terminal the program was started from, for every
// machine whose keyboard it is: the bare terminal's, and the window's
// alongside its own. Read through the host (terminal_host.h) while the
// terminal gives keys one by one; the terminal's answers to questions come
// on the same input, and are kept apart.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal_host.h"
#include "terminal_keys.h"

class TypedKeys {
  public:
    // A key into the BIOS keyboard queue, where keys go by default.
    static void PushTypedKey(BiosKey key);

    // Each key goes to `typed` (by default, the BIOS keyboard queue).
    explicit TypedKeys(TerminalHost& host, std::function<void(BiosKey)> typed = PushTypedKey);

    // Hands over a keystroke for each key in what the terminal has sent by now
    // (waiting for none); a lone ESC becomes the Esc key once nothing more
    // came within the Esc timeout. Reads nothing from the background, where
    // a read would stop the program and what is typed is the shell's.
    // True where the byte `suspendKey` (-1: none) was typed: the keys
    // before it are pushed, those after it wait for the next Read.
    bool Read(int suspendKey = -1);

    // While answers are on their way, a sequence cut short by a pause that
    // could be the start of one waits for its rest past the Esc timeout (up
    // to a pause of five seconds): otherwise the answer would be lost, and
    // an Alt key (ESC [) taken from its start.
    void HoldUnfinished(bool hold) { holdUnfinished_ = hold; }

    // The terminal's answers that came with the keys since the last call, in
    // the order they came (the latest few, where nobody takes them).
    std::vector<TerminalAnswer> TakeAnswers();

  private:
    using Clock = TerminalHost::Clock;

    bool Parse(std::string_view bytes, int suspendKey, std::vector<BiosKey>& keys);

    TerminalHost& host_;
    std::function<void(BiosKey)> typed_;
    TerminalKeyParser parser_;
    std::string afterSuspend_;
    Clock::time_point lastInput_ = host_.Now();
    bool holdUnfinished_ = false;
};
