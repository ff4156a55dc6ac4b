// The bare-terminal machine: where no window can be opened, mode 13h is
// drawn in the terminal itself (half-block cells on its alternate screen,
// paced like a 70 Hz display) and keys are read from it.
#pragma once

#include <memory>

#include "machine.h"

// Standard input and output are terminals, TERM is set and not "dumb", and
// the terminal is large enough to draw a recognisable picture.
bool TerminalDisplayAvailable();

inline constexpr int SmallestPictureColumns = 40;
inline constexpr int SmallestPictureRows = 15;

// What the terminal machine measured, for the benchmarks.
struct TerminalFigures {
    long framesDrawn = 0;
    long framesSkipped = 0;  // the terminal had not taken the previous one yet
    long bytesSent = 0;      // for the drawn frames
    double drawMilliseconds = 0;
    // The animation alone: its frames until the first pause (the hold).
    long animationFramesDrawn = 0;
    double firstAnimationFrameMs = -1;  // since the machine was made
    double animationEndMs = -1;
};

std::unique_ptr<Machine> MakeTerminalMachine(TerminalFigures* figures = nullptr);
