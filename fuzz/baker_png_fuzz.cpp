// The baker on any file as its PNG: libpng reads it from memory (checksums
// not checked in this build, so mutants get through to the rules), then the
// picture's rules and its baking, and the band's rules. Nothing fails on its
// own; what is read is the size it claims; what is baked decodes back.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "artwork/run_coding.h"
#include "baking.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    baking::ReadImage read = baking::ReadIndexedPng(std::span<const uint8_t>(data, size));
    if (read.broken) {
        FuzzCheck(!read.broken->rule.empty());
        return 0;
    }
    const baking::IndexedImage& image = read.image;
    FuzzCheck(image.width > 0 && image.width <= baking::LargestSide && image.height > 0 &&
              image.height <= baking::LargestSide);
    FuzzCheck(image.pixels.size() == static_cast<size_t>(image.width) * image.height);
    FuzzCheck(image.palette.size() <= 256);

    baking::BakedPicture baked = baking::BakePicture(image);
    if (!baked.broken) {
        FuzzCheck(baked.palette.size() == 3 * 256);
        std::vector<uint8_t> decoded(image.pixels.size());
        DecodeRuns(baked.runs.data(), static_cast<int>(baked.runs.size() / 2), decoded.data());
        FuzzCheck(decoded == image.pixels);
    }
    // The band's rules, on the same image as its own picture.
    (void)baking::CheckBandImage(image, image);
    return 0;
}
