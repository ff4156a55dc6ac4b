// Expanding the embedded blocks into the program-wide buffers.
#include <cstring>

#include "app/program.h"
#include "artwork.h"
#include "run_coding.h"

namespace {
constexpr int RowBytes = 320;
constexpr uint8_t UnshownFill = 255;  // row 0 of the band buffer, never shown
}  // namespace

void DecodePicture() {
    DecodeRuns(PictureRuns, PictureRunCount, PictureBuffer);
}

void BuildBands() {
    std::memset(BandBuffer, UnshownFill, PixelBufferBytes);
    uint8_t* firstCopy = BandBuffer + RowBytes;
    std::memcpy(firstCopy, CloudBand, CloudBandBytes);
    std::memcpy(BandBuffer + 51 * RowBytes, firstCopy, CloudBandBytes);
    std::memcpy(BandBuffer + 101 * RowBytes, firstCopy, CloudBandBytes);
    // The fourth copy ends with the buffer: the band's last row has no room.
    std::memcpy(BandBuffer + 151 * RowBytes, firstCopy, PixelBufferBytes - 151 * RowBytes);
}

void LoadWorkPalette() {
    std::memcpy(WorkPalette, PicturePalette, PaletteBytes);
}
