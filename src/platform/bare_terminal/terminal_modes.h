// The modes the bare terminal sets on the terminal, each put back as it was
// found on every path out: the keyboard's line discipline, the output's
// blocking flag, the alternate screen with its hidden cursor.
#pragma once

#include <string_view>

#include "platform/host/host_signals.h"
#include "platform/host/terminal_keyboard.h"

class TerminalModes {
  public:
    TerminalModes();  // notes the modes as found
    ~TerminalModes();
    TerminalModes(const TerminalModes&) = delete;
    TerminalModes& operator=(const TerminalModes&) = delete;

    // Keys one by one, unechoed (TerminalKeyboard::Take). Only in the
    // foreground; call again when continued.
    void TakeKeyboard() { keyboard_.Take(); }
    void GiveKeyboardBack() { keyboard_.GiveBack(); }
    bool KeyboardTaken() const { return keyboard_.Taken(); }
    // What was typed and not read yet goes (TerminalKeyboard::DiscardTyped).
    void DiscardTyped() { keyboard_.DiscardTyped(); }

    // The alternate screen, cleared, cursor hidden; output that never waits
    // (a frame the terminal cannot take is skipped).
    void EnterPicture();
    // Output that waits again: `unsent` goes out, then the normal screen
    // comes back with its cursor.
    void LeavePicture(std::string_view unsent);
    // A clear screen for drawing anew (after a resize), `unsent` sent first.
    void ClearPicture(std::string_view unsent);
    bool InPicture() const { return inPicture_; }

  private:
    void SetNonBlocking(bool nonBlocking);

    TerminalKeyboard keyboard_;
    int foundOutputFlags_ = 0;
    bool inPicture_ = false;
    EmergencyRestore emergency_;
};
