// The modes the bare terminal sets on the terminal, each put back as it was
// found on every path out: the keyboard's line discipline, the alternate
// screen with its hidden cursor.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

#include "platform/host/host_signals.h"
#include "platform/host/terminal_keyboard.h"

// In an emergency's end (a fault), how long the answers on their way are
// waited for before the keyboard goes back, so that they reach the program
// and not the shell: a dying program waits no longer than a second.
inline constexpr std::chrono::milliseconds EmergencyAnswerPatience{1000};

// The most bytes PrepareEmergency keeps of the picture's leave.
inline constexpr size_t LongestEmergencyLeave = 128;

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
    // What the way of drawing sends to take the picture off the screen (an
    // image's delete, a mode put back), and whether the terminal answers
    // questions: where the program ends in an emergency (a fault, a signal
    // during the ending), the handler sends the former and, for the latter,
    // reads the answers on their way (up to that of one more question, at
    // most EmergencyAnswerPatience) before the keyboard goes back, as every
    // other ending does.
    void PrepareEmergency(std::string_view pictureLeave, bool terminalAnswers);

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
