// The chooser of the Windows build: its one machine, as the command line
// chose it. The console is let go of first where it was the program's own
// (started from Explorer), before anything reads it.
#include "console_session.h"
#include "platform/chooser/choose_machine.h"
#include "windows_machine.h"

const char HowTheDisplayIsChosen[] =
    "It opens a window; with --terminal it draws in the console itself instead,\n"
    "in half blocks (a console that takes escape sequences: Windows 10 and later).\n"
    "Started from a console, the farewell is left there with the prompt below it;\n"
    "started from Explorer, it stays in the window until a key.\n";

std::unique_ptr<Machine> ChooseMachine(const DisplayChoice& choice) {
    LetGoOfAConsoleOfOurOwn();
    return MakeWindowsMachine(
        {choice.display != DisplayChoice::Display::Terminal, choice.fullScreen});
}
