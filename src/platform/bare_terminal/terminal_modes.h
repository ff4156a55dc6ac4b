// The modes the bare terminal sets on the terminal, each put back as it was
// found on every path out: the keyboard's line discipline, the alternate
// screen with its hidden cursor.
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

    // Keys one by one, unechoed, Ctrl+Z a key (TerminalKeyboard::Take).
    // Only in the foreground; call again when continued.
    void TakeKeyboard() { keyboard_.Take(); }
    void GiveKeyboardBack() { keyboard_.GiveBack(); }
    bool KeyboardTaken() const { return keyboard_.Taken(); }
    int SuspendKey() const { return keyboard_.SuspendKey(); }

    // The alternate screen, cleared, cursor hidden.
    void EnterPicture();
    // `unsent` goes out, then the normal screen comes back with its cursor.
    void LeavePicture(std::string_view unsent);
    // A clear screen for drawing anew (after a resize), `unsent` sent first.
    void ClearPicture(std::string_view unsent);
    bool InPicture() const { return inPicture_; }

    // Where the picture's frames go: a description of the terminal of the
    // program's own that never waits (a frame the terminal cannot take is
    // skipped). Standard output's is shared with the shell and every other
    // program on the terminal: made non-blocking, their writes would fail.
    // Where the terminal cannot be opened again, standard output itself,
    // which waits.
    int PictureOutput() const { return pictureOutput_; }

  private:
    TerminalKeyboard keyboard_{true};
    int pictureOutput_;
    bool inPicture_ = false;
    EmergencyRestore emergency_;
};
