// The closing sequence: clouds to black, a hold, then a curtain from the
// top and bottom edges to the middle.
#include "animation.h"
#include "artwork/scene_buffers.h"
#include "platform/core/platform.h"

namespace {
constexpr uint16_t HoldMilliseconds = 750;
constexpr uint16_t WipeStepMilliseconds = 10;
constexpr int WipeSteps = ScreenHeight / 2;

void ClearRow(int row) {
    GraphicsWrite(row * ScreenWidth, uint8_t{0}, ScreenWidth);
}

}  // namespace

void CloseScene() {
    const uint8_t black[FadedBytes] = {};
    WriteDac(FirstFadedEntry, black, FadedBytes);
    Pause(HoldMilliseconds);
    for (int step = 1; step <= WipeSteps; ++step) {
        ClearRow(step - 1);
        ClearRow(ScreenHeight - step);
        Pause(WipeStepMilliseconds);
    }
}
