// Full screen for the window, with or without a window manager: the
// picture at 4:3 in the middle of the whole screen, and the window back as
// it was after.
#pragma once

#include <SDL2/SDL.h>

class FullScreen {
  public:
    bool On() const { return on_; }
    void Set(SDL_Window* window, bool on);
    void Toggle(SDL_Window* window) { Set(window, !on_); }

  private:
    // Where nobody manages the windows (a kiosk, a bare X server), nobody
    // acts on a request for full screen: the window itself covers the
    // screen, and takes back its place after.
    void CoverScreen(SDL_Window* window);
    void TakeBackPlace(SDL_Window* window);

    bool on_ = false;
    bool covering_ = false;
    SDL_Rect windowed_{};
};
