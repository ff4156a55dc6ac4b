/*
 * Turns pixels into (colour, count) byte pairs and back; decoding what EncodeRuns made of up to
 * 64,000 pixels restores them, with 0 after.
 */
#include "run_coding.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int PicturePixels = 64000;
constexpr int LongestRun = 255;
}  // namespace

void DecodeRuns(const uint8_t* runs, int runCount, uint8_t* picture) {
    std::memset(picture, 0, PicturePixels);
    int position = 0;
    for (int run = 0; run < runCount && position < PicturePixels; ++run) {
        uint8_t colour = runs[2 * run];
        // Cut to the room left: at position 63,900 a count of 255 writes 100 pixels.
        int count = std::min<int>(runs[2 * run + 1], PicturePixels - position);
        std::memset(picture + position, colour, static_cast<size_t>(count));
        position += count;
    }
}

std::vector<uint8_t> EncodeRuns(const uint8_t* picture, int pixels) {
    std::vector<uint8_t> runs;
    int position = 0;
    while (position < pixels) {
        uint8_t colour = picture[position];
        int count = 1;
        // The limit keeps the count within one byte: 600 equal pixels become runs of 255, 255 and
        // 90.
        while (position + count < pixels && count < LongestRun &&
               picture[position + count] == colour) {
            ++count;
        }
        runs.push_back(colour);
        runs.push_back(static_cast<uint8_t>(count));
        position += count;
    }
    return runs;
}
