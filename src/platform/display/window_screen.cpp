/*
 * Fills a window's pixels from text or graphics memory, and passes text changes and blink phases
 * on to the presenter as a changed mark, which a later refresh acts on.
 */
#include "window_screen.h"

#include "dac_colours.h"
#include "platform/core/machine.h"

namespace {

using Clock = TextPresenter::Clock;

}  // namespace

void WindowScreen::TextModeShown() {
    text_.Restart(Clock::now());
    display_.Changed();
}

void WindowScreen::TextChanged(bool shown) {
    if (textMode_ && shown) {
        text_.Changed();
        display_.Changed();
    }
}

void WindowScreen::NoteBlinkPhase(bool shown) {
    if (textMode_ && shown && text_.Due(Clock::now())) {
        display_.Changed();
    }
}

void WindowScreen::Draw(uint32_t* pixels, int width, int height, int pitch) {
    if (textMode_) {
        text_.Draw(Clock::now(), pixels, width, height, pitch);
        return;
    }
    // The scaler keeps its size between draws, so a resized window is caught here, before the
    // scaling.
    if (width != scaler_.outputWidth || height != scaler_.outputHeight) {
        scaler_.Resize(width, height);
    }
    colours_ = DacColours<uint32_t>(DacView(), Xrgb);
    scaler_.Draw(GraphicsMemoryView(), colours_.data(), pixels, pitch);
}
