// A GIF as a browser plays it: each frame laid over the ones before as its
// disposal says, with its delay, so a test sees what a person would.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct PlayedFrame {
    int delayHundredths = 0;
    int disposal = 0;
    int left = 0, top = 0, width = 0, height = 0;  // the rectangle the frame stores
    std::vector<uint32_t> canvas;                  // 0x00RRGGBB, the whole picture
};

struct PlayedGif {
    bool read = false;  // false: giflib could not read the file
    int width = 0;
    int height = 0;
    std::vector<PlayedFrame> frames;
};

// Every frame, each with the whole picture as it stands then.
PlayedGif PlayGif(const std::string& path);
// The same, one frame at a time, for GIFs too long to keep every picture
// of; `frames` stays empty.
PlayedGif PlayGif(const std::string& path, const std::function<void(const PlayedFrame&)>& shown);
