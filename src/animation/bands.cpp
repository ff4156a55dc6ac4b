// Band scrolling and frame composition: the per-frame work on the buffers.
#include <cstring>

#include "animation.h"
#include "artwork/scene_buffers.h"

namespace {

constexpr int Step = 5;  // pixels per frame

struct BandGroup {
    int firstRow;
    int lastRow;
    bool rightward;
};

constexpr BandGroup BandGroups[] = {
    {1, 50, true},
    {51, 100, false},
    {101, 150, true},
    {151, 199, false},  // the buffer ends after 49 rows of the fourth copy
};

void RotateRowRight(uint8_t* row) {
    uint8_t wrapped[Step];
    std::memcpy(wrapped, row + RowBytes - Step, Step);
    std::memmove(row + Step, row, RowBytes - Step);
    std::memcpy(row, wrapped, Step);
}

void RotateRowLeft(uint8_t* row) {
    uint8_t wrapped[Step];
    std::memcpy(wrapped, row, Step);
    std::memmove(row, row + Step, RowBytes - Step);
    std::memcpy(row + RowBytes - Step, wrapped, Step);
}

constexpr int BandAreaBytes = PixelBufferBytes - RowBytes;  // rows 1 to 199

// On x86-64 the composition is built for AVX2 and for any x86-64, the
// better one chosen when the program loads; elsewhere the compiler's own
// vector unit serves, as on Windows, whose loader cannot choose.
#if defined(__x86_64__) && !defined(_WIN32)
#define FOR_EVERY_X86_64 [[gnu::target_clones("avx2", "default")]]
#else
#define FOR_EVERY_X86_64
#endif

// Every picture pixel but colour 0 stands; colour 0 shows the band behind it.
// One pass that selects rather than branches, over a fixed length, so that
// the compiler vectorises it.
FOR_EVERY_X86_64 void ComposeBandArea(uint8_t* __restrict work, const uint8_t* __restrict picture,
                                      const uint8_t* __restrict bands) {
    for (int i = 0; i < BandAreaBytes; ++i) {
        uint8_t own = picture[i];
        uint8_t behind = bands[i];
        work[i] = own != 0 ? own : behind;
    }
}

}  // namespace

void ScrollBands() {
    for (const BandGroup& group : BandGroups) {
        for (int row = group.firstRow; row <= group.lastRow; ++row) {
            uint8_t* bytes = BandBuffer + row * RowBytes;
            if (group.rightward) {
                RotateRowRight(bytes);
            } else {
                RotateRowLeft(bytes);
            }
        }
    }
}

// The picture with its colour 0 replaced by the bands, the same bytes as a
// copy of the picture followed by a fill of its transparent pixels.
void ComposeFrame() {
    std::memcpy(WorkBuffer, PictureBuffer, RowBytes);  // row 0 keeps even its colour 0
    ComposeBandArea(WorkBuffer + RowBytes, PictureBuffer + RowBytes, BandBuffer + RowBytes);
}
