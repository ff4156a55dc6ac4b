// The desktop machine: mode 13h in an SDL2 window paced like a VGA display
// at 70 Hz, the terminal the program was started from as its text console.
#pragma once

#include <chrono>
#include <memory>

#include "machine.h"

// Opens SDL2's video on a real display (not its offscreen or dummy driver).
// False, with SDL shut down again, when there is none.
bool WindowDisplayAvailable();

// What the window machine measured, for the benchmarks.
struct WindowFigures {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    long framesShown = 0;
    double firstFrameMilliseconds = -1;      // from `start`
    double cpuMillisecondsAtFirstFrame = 0;  // of the whole process
    double drawMilliseconds = 0;             // scaling and presenting, all frames
};

// CPU time (user and system) of the whole process so far.
double ProcessCpuMilliseconds();

// Call after WindowDisplayAvailable returned true.
std::unique_ptr<Machine> MakeWindowMachine(WindowFigures* figures = nullptr);
