// What a window shows of the screen, for every machine with a window of its
// own (SDL's, Windows'): mode 13h through the 4:3 scaler in the colour
// table's colours, or text mode as a VGA shows it (where the console is no
// terminal), and when text mode must be drawn again: text memory or the
// cursor changed, or the blink's phase moved on. The machine says whether a
// window shows it at all.
#pragma once

#include <array>
#include <cstdint>

#include "paced_presenter.h"
#include "platform/core/platform.h"
#include "platform/scaler/screen_scaler.h"
#include "text_presenter.h"

class WindowScreen {
  public:
    explicit WindowScreen(PacedPresenter& display) : display_(display) {}

    // The mode set: text mode (as at start-up) or mode 13h.
    void SetTextMode(bool textMode) { textMode_ = textMode; }
    bool TextMode() const { return textMode_; }

    // A window shows text mode from now: the blink counts from here.
    void TextModeShown();
    // Text memory or the cursor changed; `shown`: a window shows text mode.
    void TextChanged(bool shown);
    // Where a window shows text mode (`shown`), its next refresh draws it
    // again once the blink's phase has moved on.
    void NoteBlinkPhase(bool shown);

    // The screen as it stands into `width` x `height` pixels of 0x00RRGGBB,
    // `pitch` a row.
    void Draw(uint32_t* pixels, int width, int height, int pitch);

  private:
    PacedPresenter& display_;
    bool textMode_ = true;  // the mode found at start-up
    ScreenScaler scaler_;
    std::array<uint32_t, DacEntries> colours_{};
    TextPresenter text_;
};
