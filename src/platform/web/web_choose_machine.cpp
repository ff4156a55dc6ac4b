// In a browser the page is the only machine there is.
#include "platform/chooser/choose_machine.h"
#include "web_machine.h"

const char HowTheDisplayIsChosen[] =
    "In a browser it draws in the page, which it fills at 4:3; the options\n"
    "that choose a display do nothing there.\n";

std::unique_ptr<Machine> ChooseMachine(const DisplayChoice& /*choice*/) {
    return MakeWebMachine();
}
