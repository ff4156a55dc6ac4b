// Text mode on a display that shows it as a picture (the window where the
// console is no terminal, the web page): text memory drawn as a VGA shows
// it, scaled to the output, and drawn again only when text memory or the
// cursor has changed or the blink's phase has moved on.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/scaler/screen_scaler.h"
#include "platform/text_screen/text_screen.h"

class TextPresenter {
  public:
    using Clock = std::chrono::steady_clock;

    // Text mode shows from `since`: the blink counts its refreshes from then.
    void Restart(Clock::time_point since);
    // Text memory or the cursor has changed, or the output must be drawn anew.
    void Changed() { drawn_ = false; }
    // What the output shows is out of date at `now`.
    bool Due(Clock::time_point now) const;
    // Text memory, the cursor and the blink at `now` into `width` x `height`
    // pixels, `pitch` a row. Each pixel is as `pack` makes it of a 0x00RRGGBB
    // one (as it is, with none).
    void Draw(Clock::time_point now, uint32_t* pixels, int width, int height, int pitch,
              uint32_t (*pack)(uint32_t xrgb) = nullptr);
    // From `now` until the blink's phase moves on.
    Clock::duration UntilTheNextPhase(Clock::time_point now) const;

  private:
    uint64_t RefreshAt(Clock::time_point now) const;

    ScreenScaler scaler_{TextScreenWidth, TextScreenHeight};
    std::vector<uint32_t> textPixels_ = std::vector<uint32_t>(TextScreenWidth * TextScreenHeight);
    Clock::time_point since_ = Clock::now();
    uint64_t phaseShown_ = 0;
    bool drawn_ = false;
};
