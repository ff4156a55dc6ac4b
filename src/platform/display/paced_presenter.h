// A display that shows mode 13h at the VGA's pace, for every real machine
// (the window, the bare terminal, the web page): one refresh every
// 1/70.086 s, each showing graphics memory and the colour table as they
// stand. How the host waits is handed in, so the same loop sleeps natively
// and yields to the browser in the page.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "host_refreshes.h"
#include "platform/shared/host_waiting.h"
#include "platform/shared/refresh_clock.h"

// Measuring from outside: what a benchmark learns of each refresh drawn.
struct FrameObserver {
    virtual ~FrameObserver() = default;
    // A refresh drawn: how long the drawing took, the bytes it sent (0 where
    // none are), whether a whole-screen write asked for it.
    virtual void FrameDrawn(double /*drawMilliseconds*/, long /*bytes*/, bool /*wholeScreen*/) {}
    // A refresh not drawn: the host had not taken the previous one yet.
    virtual void FrameSkipped() {}
    // The program pauses (the animation is over once the first pause comes).
    virtual void Paused() {}
    // The run has ended, and its text screen stays on the display until a
    // key or a close.
    virtual void TextScreenKept() {}
};

class PacedPresenter {
  public:
    // `present` shows graphics memory and the colour table now (for a
    // whole-screen write, or not), false when the host cannot take it yet
    // (then the next refresh tries again);
    // `answerHost` answers the host (its events, its signals) without waiting.
    PacedPresenter(std::function<bool(bool wholeScreen)> present, std::function<void()> answerHost,
                   HostWaiting waiting);

    // Mode 13h is shown from now on (the refreshes start over), or no more.
    void Show();
    void Hide();
    bool Showing() const { return showing_; }

    // Something shown changed: the next refresh shows it.
    void Changed() { changed_ = true; }
    // A whole-screen write waits for the next refresh, which shows the frame
    // it replaces, in that frame's own colours: so every refresh shows one
    // whole frame with the pulse and the fade the program gave it. On a host
    // with refreshes of its own, each of them shows the frame whose time has
    // come, and a frame whose successor is due by the same refresh is not
    // shown at all.
    void WholeScreenComing();
    // Shows the changes if a refresh is due.
    void PresentIfDue();
    // Waits, answering the host and showing the refreshes that come due.
    void Sleep(uint16_t milliseconds);

  private:
    void Present(bool wholeScreen);

    std::function<bool(bool wholeScreen)> present_;
    std::function<void()> answerHost_;
    HostWaiting waiting_;
    RefreshClock refresh_;
    HostRefreshes hostRefreshes_;
    bool showing_ = false;
    bool changed_ = false;
};
