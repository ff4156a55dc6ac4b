// The modes the bare terminal sets on the terminal, each put back as it was
// found on every path out: the keyboard's line discipline (the host's), the
// alternate screen with its hidden cursor.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/terminal/terminal_host.h"

// The most bytes PrepareEmergency keeps of the picture's leave.
inline constexpr size_t LongestEmergencyLeave = 128;

class TerminalModes {
  public:
    explicit TerminalModes(TerminalHost& host) : host_(host) {}
    ~TerminalModes();
    TerminalModes(const TerminalModes&) = delete;
    TerminalModes& operator=(const TerminalModes&) = delete;

    // Keys one by one, unechoed, Ctrl+Z a key (TerminalHost::TakeKeyboard).
    // Only in the foreground; call again when continued.
    void TakeKeyboard() { host_.TakeKeyboard(); }
    void GiveKeyboardBack() { host_.GiveKeyboardBack(); }
    bool KeyboardTaken() const { return host_.KeyboardTaken(); }
    int SuspendKey() const { return host_.SuspendKey(); }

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
    // during the ending), the host sends the former and, for the latter,
    // reads the answers on their way before the keyboard goes back, as every
    // other ending does (TerminalHost::PutBackInAnEmergency).
    void PrepareEmergency(std::string_view pictureLeave, bool terminalAnswers);

  private:
    // The host told what puts the screen back now.
    void PutBackInAnEmergency();

    TerminalHost& host_;
    bool inPicture_ = false;
    std::string pictureLeave_;
    bool terminalAnswers_ = false;
};
