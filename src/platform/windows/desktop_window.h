// The program's window on the Windows desktop: a 32-bit DIB section of the
// client area's size that the machine draws each frame into, put on the
// window in one BitBlt; full screen (Alt+Enter, F11); the pointer hidden at
// rest.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// What the window tells its machine, as its messages come.
struct WindowEvents {
    std::function<void()> closeAsked;  // the close box, Alt+F4
    std::function<void(unsigned virtualKey, bool repeat)> keyDown;
    std::function<void(wchar_t character)> character;
    std::function<void()> mustRedraw;  // resized, uncovered
};

// Pixels of 0x00RRGGBB, `pitch` a row; none while the window has no area.
struct WindowPixels {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};

class DesktopWindow {
  public:
    // Hidden until Show. None, with `why`, where Windows could not make it.
    static std::unique_ptr<DesktopWindow> Open(WindowEvents events, std::string& why);
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;
    ~DesktopWindow();

    // Shows it, in full screen first where asked, so it never shows at its
    // first size first.
    void Show(bool fullScreen);
    void ToggleFullScreen();

    // The client area's pixels to draw the next frame into, then put on
    // the window.
    WindowPixels Begin();
    void Put();

    // Hides the pointer over the picture once the mouse has rested.
    void HidePointerAtRest();

  private:
    explicit DesktopWindow(WindowEvents events);
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void FitFrame(int width, int height);
    void PutFrame(HDC target);
    void SetFullScreen(bool on);

    WindowEvents events_;
    HWND window_ = nullptr;
    HDC frameDc_ = nullptr;
    HBITMAP frame_ = nullptr;
    HGDIOBJ frameDcBitmap_ = nullptr;  // what the frame's DC held first
    uint32_t* framePixels_ = nullptr;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    bool fullScreen_ = false;
    WINDOWPLACEMENT windowed_{};  // where the window was before full screen
    LONG_PTR windowedStyle_ = 0;
    std::chrono::steady_clock::time_point pointerMoved_ = std::chrono::steady_clock::now();
    bool pointerShown_ = true;
};

// Hands every message waiting for the program's windows to its window, without waiting.
void HandleWindowMessages();
