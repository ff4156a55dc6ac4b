// duskhorizon-throwing-program [--exit|--stuck FILE]: the program's start-up and
// its frames on the bare-terminal machine, until a key is waiting; then the
// main routine throws, as a host library might in the middle of the
// animation. Nothing catches it: it goes on up past RunProgram and ends the
// process, which must still leave the terminal as it was found. With --exit
// it calls exit(7) instead, as a library that gives up ends the process
// (Xlib does), past every destructor. With --stuck it makes FILE, then
// waits for ever on a lock it holds itself, as a library may after its
// display went away: no poll, no wait of the program's is reached again,
// and only the signals' own path can end it.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "animation/animation.h"
#include "app/program.h"
#include "artwork/scene_buffers.h"
#include "platform/bare_terminal/bare_terminal_machine.h"
#include "platform/core/machine.h"
#include "platform/core/platform.h"

namespace {

enum class Failure { Throw, Exit, Stuck };
Failure failure = Failure::Throw;
const char* stuckFile = nullptr;

void ThrowingMain() {
    StartUp();
    while (!KeyWaiting()) {
        ScrollBands();
        ComposeFrame();
        GraphicsWrite(0, WorkBuffer, PixelBufferBytes);
    }
    if (failure == Failure::Exit) {
        std::exit(7);
    }
    if (failure == Failure::Stuck) {
        std::fclose(std::fopen(stuckFile, "w"));
        pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;  // a normal mutex: never taken twice
        pthread_mutex_lock(&lock);
        pthread_mutex_lock(&lock);
    }
    throw std::runtime_error("injected");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--exit") == 0) {
        failure = Failure::Exit;
    } else if (argc > 2 && std::strcmp(argv[1], "--stuck") == 0) {
        failure = Failure::Stuck;
        stuckFile = argv[2];
    }
    std::unique_ptr<Machine> machine = MakeBareTerminalMachine();
    return RunProgram(*machine, ShippedPoolBytes, ThrowingMain);
}
