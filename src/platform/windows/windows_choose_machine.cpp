// The chooser of the Windows build: its one machine, as the command line
// chose it. The console is let go of first where it was the program's own
// (started from Explorer), before anything reads it.
#include "console_session.h"
#include "platform/chooser/choose_machine.h"
#include "windows_machine.h"

std::unique_ptr<Machine> ChooseMachine(const DisplayChoice& choice) {
    LetGoOfAConsoleOfOurOwn();
    return MakeWindowsMachine(
        {choice.display != DisplayChoice::Display::Terminal, choice.fullScreen});
}
