// The command line of duskhorizon-capture.
#pragma once

#include <string>
#include <vector>

#include "platform/headless/headless_machine.h"

struct PngRequest {
    int frame;  // the screen right after this whole-screen write
    std::string path;
};

struct CaptureOptions {
    HeadlessScript script;
    std::string tracePath;
    std::string dumpArtwork;
    std::string gifPath;
    std::vector<PngRequest> pngs;
};

extern const char* const CaptureUsage;

// False with `error` set when the command line is not understood.
bool ParseCaptureOptions(int argc, char** argv, CaptureOptions& options, std::string& error);
