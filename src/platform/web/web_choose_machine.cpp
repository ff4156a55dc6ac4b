// In a browser the page is the only machine there is.
#include "platform/chooser/choose_machine.h"
#include "web_machine.h"

std::unique_ptr<Machine> ChooseMachine(const DisplayChoice& /*choice*/) {
    return MakeWebMachine();
}
