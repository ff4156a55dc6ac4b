// The line discipline of the terminal the program was started from: taken
// while a machine reads keys from it or keeps it quiet, put back as found on
// every path out (the destructor, a fault, a signal during the ending).
#pragma once

#include <termios.h>

#include "host_signals.h"

class TerminalKeyboard {
  public:
    // Notes the modes, if standard input is a terminal. With
    // `suspendTyped`, the terminal's suspend key (Ctrl+Z) comes in as its
    // byte (SuspendKey) while taken, for the program to give the terminal
    // back before it stops itself and its job: left to the terminal, the
    // stop would reach a script's shell at the same moment as the program,
    // and the shell would draw its prompt on the picture.
    explicit TerminalKeyboard(bool suspendTyped = false);
    ~TerminalKeyboard();
    TerminalKeyboard(const TerminalKeyboard&) = delete;
    TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

    // Keys one by one as they are typed, unechoed, Ctrl+S and Ctrl+Q keys
    // like the others; Ctrl+C still a SIGINT, which is a Ctrl-Break. Only in
    // the foreground: from the background the terminal would stop the
    // program. Call again when the program is continued.
    void Take();
    // Wherever the program is: giving the terminal back never stops it.
    void GiveBack();
    bool Taken() const { return taken_; }
    // The byte of the suspend key while taken with `suspendTyped`, else -1.
    int SuspendKey() const { return taken_ ? suspendKey_ : -1; }

  private:
    // The modes to give back, and the suspend key among them.
    void NoteFound(const termios& modes);

    bool suspendTyped_;
    bool isTerminal_ = false;
    int suspendKey_ = -1;
    termios found_{};
    bool taken_ = false;
    EmergencyRestore emergency_;
};
