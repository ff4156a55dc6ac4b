// The command line of duskhorizon-capture.
#pragma once

#include <string>
#include <vector>

#include "platform/headless/headless_machine.h"

// How the recordings draw the screen: graphics memory's 320 x 200 with square
// pixels, or the shape a VGA monitor gives it, 4:3.
enum class Aspect { SquarePixels, FourByThree };

struct PngRequest {
    int frame;  // the screen right after this whole-screen write
    std::string path;
};

struct PngAtTimeRequest {
    int milliseconds;  // the screen shown at this moment of the recordings' clock
    std::string path;
};

// A run with no --frames-max is stopped this long after the last scripted
// key or break, so that one left waiting for a key ends all the same.
inline constexpr int DefaultLimitSeconds = 30;

struct CaptureOptions {
    HeadlessScript script;
    bool defaultLimit = false;  // script.framesMax is DefaultLimitSeconds' worth of frames
    std::string tracePath;
    std::string dumpArtwork;
    std::string gifPath;
    Aspect aspect = Aspect::SquarePixels;
    std::vector<PngRequest> pngs;
    std::vector<PngAtTimeRequest> pngsAtTime;
    bool help = false;
};

extern const char* const CaptureUsage;

// False with `error` set when the command line is not understood.
bool ParseCaptureOptions(int argc, char** argv, CaptureOptions& options, std::string& error);
