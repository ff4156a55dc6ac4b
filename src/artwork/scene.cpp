// Expanding the embedded blocks into the program-wide buffers.
#include <algorithm>
#include <cstring>

#include "artwork.h"
#include "run_coding.h"
#include "scene_buffers.h"

namespace {
constexpr uint8_t UnshownFill = 255;  // row 0 of the band buffer, never shown
// The four copies start below row 0, one band height apart.
constexpr int BandCopyRows[] = {1, 1 + CloudBandHeight, 1 + 2 * CloudBandHeight,
                                1 + 3 * CloudBandHeight};
}  // namespace

void DecodePicture() {
    DecodeRuns(PictureRuns, PictureRunCount, PictureBuffer);
}

void BuildBands() {
    std::memset(BandBuffer, UnshownFill, PixelBufferBytes);
    uint8_t* firstCopy = BandBuffer + BandCopyRows[0] * RowBytes;
    std::memcpy(firstCopy, CloudBand, CloudBandBytes);
    for (int copy = 1; copy < 4; ++copy) {
        int at = BandCopyRows[copy] * RowBytes;
        // The fourth copy ends with the buffer: the band's last row has no room.
        std::memcpy(BandBuffer + at, firstCopy, std::min(CloudBandBytes, PixelBufferBytes - at));
    }
}

void LoadWorkPalette() {
    std::memcpy(WorkPalette, PicturePalette, PaletteBytes);
}
