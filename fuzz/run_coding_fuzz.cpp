// The picture's run coding. The input as a picture (its first 64,000 bytes,
// the rest of the screen 0): its runs keep the coding rule and decode back to
// it. The input as runs (colour, count): decoding writes inside the picture
// alone, and what the runs do not reach stays 0.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "artwork/run_coding.h"
#include "fuzz_check.h"

namespace {

constexpr int PicturePixels = 64000;
constexpr int LongestRun = 255;
const uint8_t Transparent[PicturePixels] = {};

// From `from` to the end of the picture, every pixel 0.
bool TransparentFrom(const uint8_t* picture, long from) {
    return std::memcmp(picture + from, Transparent, static_cast<size_t>(PicturePixels - from)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly the picture, on the heap: AddressSanitizer sees a byte past it.
    // Left as it comes: the decoder fills it.
    std::unique_ptr<uint8_t[]> picture(new uint8_t[PicturePixels]);

    int pixels = static_cast<int>(std::min<size_t>(size, PicturePixels));
    std::vector<uint8_t> runs = EncodeRuns(data, pixels);
    FuzzCheck(runs.size() % 2 == 0);
    int covered = 0;
    for (size_t run = 0; run < runs.size(); run += 2) {
        int count = runs[run + 1];
        covered += count;
        // A colour goes on into the next run only from a full one.
        bool sameAsNext = run + 2 < runs.size() && runs[run + 2] == runs[run];
        FuzzCheck(count > 0 && (!sameAsNext || count == LongestRun));
    }
    FuzzCheck(covered == pixels);
    DecodeRuns(runs.data(), static_cast<int>(runs.size() / 2), picture.get());
    FuzzCheck(std::equal(data, data + pixels, picture.get()));
    FuzzCheck(TransparentFrom(picture.get(), pixels));

    int runCount = static_cast<int>(std::min<size_t>(size / 2, PicturePixels));
    DecodeRuns(data, runCount, picture.get());
    long reached = 0;
    for (int run = 0; run < runCount; ++run) {
        reached += data[2 * run + 1];
    }
    reached = std::min<long>(reached, PicturePixels);
    FuzzCheck(TransparentFrom(picture.get(), reached));
    return 0;
}
