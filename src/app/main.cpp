// duskhorizon: the title intro on the best machine this host offers.
#include "app/program.h"
#include "platform/chooser/choose_machine.h"
#include "platform/core/machine.h"

int main() {
    std::unique_ptr<Machine> machine = ChooseMachine();
    return RunProgram(*machine, ShippedPoolBytes, MainRoutine);
}
