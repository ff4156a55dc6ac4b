/*
 * Opens one top-level window and copies frames to it from a bitmap in memory. For each frame the
 * caller takes pixels from Begin, which first fits the bitmap to the client area, draws into them,
 * and calls Put; WM_PAINT copies the last frame again from the same bitmap. HandleWindowMessages
 * pulls the messages, Procedure finds the object in the window's user data, and Handle answers,
 * calling the WindowEvents callbacks where the machine must know. Those callbacks therefore run
 * inside the message loop, or inside a call here that changes the window.
 */
#include "desktop_window.h"

#include <algorithm>
#include <utility>

#include "platform/core/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr wchar_t WindowClass[] = L"DuskHorizonWindow";
constexpr wchar_t WindowTitle[] = L"Dusk Horizon";
constexpr DWORD WindowedStyle = WS_OVERLAPPEDWINDOW;
// The pointer leaves the picture once the mouse has been still this long.
constexpr auto PointerRestsAfter = std::chrono::seconds(1);

// The static's initialiser runs once in the process, so a second window finds the class already
// registered; a failure is remembered in the same way.
bool RegisterWindowClass() {
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        windowClass.lpszClassName = WindowClass;
        // Messages sent during creation go to the default procedure, since Open attaches the
        // object only after CreateWindowExW has returned.
        windowClass.lpfnWndProc = DefWindowProcW;  // each window sets its own
        return RegisterClassExW(&windowClass) != 0;
    }();
    return registered;
}

// The largest whole multiple of the screen at 4:3 (320 x 240) within 90% of
// the desktop's work area, and the window around it, centred there.
RECT FirstPlace() {
    constexpr int FourByThreeHeight = ScreenWidth * 3 / 4;
    // Stands as the work area if the system call below fails.
    RECT work{0, 0, 640, 480};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    int workWidth = work.right - work.left;
    int workHeight = work.bottom - work.top;
    // With a work area of 1920 x 1040, 1728 / 320 gives 5 and 936 / 240 gives 3, so the picture
    // opens at 3 times, 960 x 720. A desktop too small for even one still gets 1.
    int multiple = std::max(
        1, std::min(workWidth * 9 / 10 / ScreenWidth, workHeight * 9 / 10 / FourByThreeHeight));
    RECT place{0, 0, ScreenWidth * multiple, FourByThreeHeight * multiple};
    // Grows the rectangle outwards by frame and title bar, which makes its left and top negative:
    // just its width and height are used below.
    AdjustWindowRectEx(&place, WindowedStyle, FALSE, 0);
    int width = place.right - place.left;
    int height = place.bottom - place.top;
    // Never left of the work area, nor above it in the next line, so a window larger than the
    // desktop keeps its title bar in reach.
    int left = work.left + std::max(0, (workWidth - width) / 2);
    int top = work.top + std::max(0, (workHeight - height) / 2);
    return {left, top, left + width, top + height};
}

// The window test rules out a spot covered by another window, the client test the title bar and
// borders, which belong to this window as well.
bool PointerOverClientArea(HWND window) {
    POINT pointer;
    if (!GetCursorPos(&pointer) || WindowFromPoint(pointer) != window) {
        return false;
    }
    RECT client;
    GetClientRect(window, &client);
    ScreenToClient(window, &pointer);
    return PtInRect(&client, pointer) != 0;
}

}  // namespace

DesktopWindow::DesktopWindow(WindowEvents events) : events_(std::move(events)) {}

std::unique_ptr<DesktopWindow> DesktopWindow::Open(WindowEvents events, std::string& why) {
    // The window's pixels are the screen's own, not scaled again by the
    // desktop for its text size (which would blur them).
    SetProcessDPIAware();
    if (!RegisterWindowClass()) {
        why = "Windows could not register its class (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    // The constructor is private, so make_unique cannot call it. If creation fails below, the
    // destructor runs with null handles and skips them.
    std::unique_ptr<DesktopWindow> window(new DesktopWindow(std::move(events)));
    RECT place = FirstPlace();
    window->window_ = CreateWindowExW(0, WindowClass, WindowTitle, WindowedStyle, place.left,
                                      place.top, place.right - place.left, place.bottom - place.top,
                                      nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window->window_) {
        why = "Windows could not create one (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    // The object goes in before the procedure that looks for it, so Procedure has somewhere to
    // pass its first message.
    SetWindowLongPtrW(window->window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window.get()));
    SetWindowLongPtrW(window->window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Procedure));
    window->frameDc_ = CreateCompatibleDC(nullptr);
    return window;
}

DesktopWindow::~DesktopWindow() {
    if (frameDc_) {
        // GDI does not delete a bitmap while a DC holds it, so the DC gets its first bitmap back
        // before the frame is deleted.
        if (frameDcBitmap_) {
            SelectObject(frameDc_, frameDcBitmap_);
        }
        DeleteDC(frameDc_);
    }
    if (frame_) {
        DeleteObject(frame_);
    }
    if (window_) {
        // DestroyWindow sends messages at once; with the pointer cleared they go to the default
        // procedure, not to a half-destroyed object's callbacks.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
        HandleWindowMessages();  // let the desktop see it go before the console takes over
    }
}

void DesktopWindow::Show(bool fullScreen) {
    if (fullScreen) {
        SetFullScreen(true);
    }
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    pointerMoved_ = Clock::now();
}

void DesktopWindow::ToggleFullScreen() {
    SetFullScreen(!fullScreen_);
}

// Full screen is the window without its frame over the whole of its
// monitor, as games on Windows do it: no change of the display's mode.
void DesktopWindow::SetFullScreen(bool on) {
    // Entering twice would save the full-screen placement and style over the windowed ones, and
    // leave nothing to go back to.
    if (on == fullScreen_) {
        return;
    }
    fullScreen_ = on;
    if (on) {
        windowed_.length = sizeof windowed_;
        GetWindowPlacement(window_, &windowed_);
        windowedStyle_ = GetWindowLongPtrW(window_, GWL_STYLE);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
        // Clears the caption, border and box bits but keeps the others, such as WS_VISIBLE, so a
        // window already showing stays shown.
        SetWindowLongPtrW(window_, GWL_STYLE, (windowedStyle_ & ~WindowedStyle) | WS_POPUP);
        const RECT& area = monitor.rcMonitor;
        SetWindowPos(window_, HWND_TOP, area.left, area.top, area.right - area.left,
                     area.bottom - area.top, SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    } else {
        SetWindowLongPtrW(window_, GWL_STYLE, windowedStyle_);
        SetWindowPlacement(window_, &windowed_);
        // A new style takes effect on the frame only with SWP_FRAMECHANGED; the other flags leave
        // the place just restored alone.
        SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER);
    }
    events_.mustRedraw();
}

void DesktopWindow::FitFrame(int width, int height) {
    if (frame_ && width == frameWidth_ && height == frameHeight_) {
        return;
    }
    if (frame_) {
        SelectObject(frameDc_, frameDcBitmap_);
        DeleteObject(frame_);
        // Both are cleared before the new bitmap is tried, so after a failure Begin returns no
        // pixels and Put does nothing.
        frame_ = nullptr;
        framePixels_ = nullptr;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first, as the scaler draws
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;  // 0x00RRGGBB, the scaler's pixels
    void* bits = nullptr;
    frame_ = CreateDIBSection(frameDc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!frame_) {
        return;
    }
    framePixels_ = static_cast<uint32_t*>(bits);
    frameWidth_ = width;
    frameHeight_ = height;
    HGDIOBJ previous = SelectObject(frameDc_, frame_);
    // The first selection hands back the DC's own bitmap, kept for every later resize and for the
    // destructor.
    if (!frameDcBitmap_) {
        frameDcBitmap_ = previous;
    }
}

WindowPixels DesktopWindow::Begin() {
    RECT client;
    GetClientRect(window_, &client);
    int width = client.right - client.left;
    int height = client.bottom - client.top;
    // A minimised window has an empty client area.
    if (width <= 0 || height <= 0) {
        return {};
    }
    FitFrame(width, height);
    if (!framePixels_) {
        return {};
    }
    GdiFlush();  // GDI is done with the last frame before it is drawn over
    // Rows of 32-bit pixels need no padding, so the pitch equals the width. The pointer holds
    // until a Begin at another size replaces the bitmap.
    return {framePixels_, frameWidth_, frameHeight_, frameWidth_};
}

void DesktopWindow::PutFrame(HDC target) {
    BitBlt(target, 0, 0, frameWidth_, frameHeight_, frameDc_, 0, 0, SRCCOPY);
}

void DesktopWindow::Put() {
    if (!frame_) {
        return;
    }
    HDC target = GetDC(window_);
    PutFrame(target);
    ReleaseDC(window_, target);
}

void DesktopWindow::HidePointerAtRest() {
    if (pointerShown_ && Clock::now() - pointerMoved_ >= PointerRestsAfter) {
        pointerShown_ = false;
        // SetCursor acts on the pointer wherever it is, so it is called only over the picture; the
        // cleared flag lets WM_SETCURSOR do the rest.
        if (PointerOverClientArea(window_)) {
            SetCursor(nullptr);
        }
    }
}

LRESULT CALLBACK DesktopWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<DesktopWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->Handle(message, wParam, lParam);
}

LRESULT DesktopWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            events_.closeAsked();  // the machine closes the window as the run ends
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // Alt+F4 is the desktop's close, not a key.
            if (message == WM_SYSKEYDOWN && wParam == VK_F4) {
                // The default procedure turns this into WM_CLOSE, which comes back to the case
                // above.
                break;
            }
            // Bit 30 is set when the key was already down before this message, which marks an
            // auto-repeat.
            events_.keyDown(static_cast<unsigned>(wParam), (lParam & (1 << 30)) != 0);
            return 0;  // F10 and Alt+Enter open no menu and ring no bell
        case WM_SYSCHAR:
            return 0;
        case WM_CHAR:
            events_.character(static_cast<wchar_t>(wParam));
            return 0;
        case WM_MOUSEMOVE:
            pointerMoved_ = Clock::now();
            if (!pointerShown_) {
                pointerShown_ = true;
                SetCursor(LoadCursorW(nullptr, IDC_ARROW));
            }
            break;
        case WM_SETCURSOR:
            // Only the client area: the borders keep their resize arrows. TRUE stops the default
            // procedure from setting the class's arrow again.
            if (LOWORD(lParam) == HTCLIENT && !pointerShown_) {
                SetCursor(nullptr);
                return TRUE;
            }
            break;
        case WM_ERASEBKGND:
            return 1;  // the frame covers it all
        case WM_PAINT: {
            PAINTSTRUCT paint;
            // BeginPaint marks the area as painted; without it Windows would go on sending
            // WM_PAINT and the message loop would not run dry.
            HDC target = BeginPaint(window_, &paint);
            if (frame_) {
                PutFrame(target);
            }
            EndPaint(window_, &paint);
            // The copy above may be of an older size, so a fresh frame is asked for too.
            events_.mustRedraw();
            return 0;
        }
        case WM_SIZE:
            events_.mustRedraw();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

void HandleWindowMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // Posts the WM_CHAR for a key press, which this same loop then picks up; without it no
        // typed character would arrive.
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}
