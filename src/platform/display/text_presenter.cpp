/*
 * Counts time in VGA refreshes from a start point and tells when the text picture is stale: a
 * change was noted, or the blink phase is not the one last drawn. Draw renders text memory at its
 * own size into textPixels_, scales that to the output and records the phase Due compares with.
 */
#include "text_presenter.h"

#include <algorithm>

#include "platform/core/machine.h"
#include "platform/shared/vga_colour.h"
#include "platform/text_screen/blink.h"

void TextPresenter::Restart(Clock::time_point since) {
    since_ = since;
    drawn_ = false;
}

uint64_t TextPresenter::RefreshAt(Clock::time_point now) const {
    return now <= since_ ? 0 : static_cast<uint64_t>((now - since_) / VgaRefreshPeriod);
}

bool TextPresenter::Due(Clock::time_point now) const {
    return !drawn_ || BlinkPhase(RefreshAt(now)) != phaseShown_;
}

void TextPresenter::Draw(Clock::time_point now, uint32_t* pixels, int width, int height, int pitch,
                         uint32_t (*pack)(uint32_t xrgb)) {
    if (width != scaler_.outputWidth || height != scaler_.outputHeight) {
        scaler_.Resize(width, height);
    }
    // Read once, so the phase drawn and the phase recorded agree.
    uint64_t refresh = RefreshAt(now);
    DrawTextScreen(TextMemoryView(), CursorColumn(), CursorRow(), refresh, textPixels_.data(),
                   TextScreenWidth);
    if (pack) {
        std::transform(textPixels_.begin(), textPixels_.end(), textPixels_.begin(), pack);
    }
    scaler_.Draw(textPixels_.data(), pixels, pitch);
    phaseShown_ = BlinkPhase(refresh);
    drawn_ = true;
}

TextPresenter::Clock::duration TextPresenter::UntilTheNextPhase(Clock::time_point now) const {
    uint64_t next = (BlinkPhase(RefreshAt(now)) + 1) * CursorBlinkRefreshes;
    Clock::time_point at = since_ + std::chrono::duration_cast<Clock::duration>(
                                        static_cast<int64_t>(next) * VgaRefreshPeriod);
    // Rounding can put `at` no later than `now`; the floor keeps a waiting caller from spinning.
    return std::max<Clock::duration>(at - now, std::chrono::milliseconds(1));
}
