// The frame loop: present, pulse colour 8, and fade the clouds after a key.
#include "animation.h"
#include "artwork/scene_buffers.h"
#include "platform/core/platform.h"

namespace {

constexpr int8_t FullLevel = 63;
constexpr int8_t FadeStep = 5;
constexpr uint8_t PulsingEntry = 8;

void Pulse(bool blinkPhase) {
    // While the phase is on, entry 8 shows entry 7's darker shade.
    const uint8_t* colour = WorkPalette + 3 * (blinkPhase ? 7 : 8);
    WriteDac(PulsingEntry, colour, 3);
}

// True when a keystroke was waiting; every waiting value is taken.
bool DrainKeys() {
    if (!KeyWaiting()) {
        return false;
    }
    do {
        TakeKey();
    } while (KeyWaiting());
    return true;
}

void FadePass(int8_t fadeLevel) {
    uint8_t capped[FadedBytes];
    const uint8_t* source = WorkPalette + 3 * FirstFadedEntry;
    for (int i = 0; i < FadedBytes; ++i) {
        if (fadeLevel < 0) {
            capped[i] = 0;
        } else {
            capped[i] = source[i] <= fadeLevel ? source[i] : static_cast<uint8_t>(fadeLevel);
        }
    }
    WriteDac(FirstFadedEntry, capped, FadedBytes);
}

}  // namespace

void RunFrames() {
    bool blinkPhase = true;
    int8_t fadeLevel = FullLevel;
    for (;;) {
        ScrollBands();
        ComposeFrame();
        GraphicsWrite(0, WorkBuffer, PixelBufferBytes);
        Pulse(blinkPhase);
        blinkPhase = !blinkPhase;
        if (DrainKeys()) {
            fadeLevel -= FadeStep;
        }
        if (fadeLevel < FullLevel) {
            FadePass(fadeLevel);
            fadeLevel -= FadeStep;
        }
        if (fadeLevel <= 0) {
            return;
        }
    }
}
