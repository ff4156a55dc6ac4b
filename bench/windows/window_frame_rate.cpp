// How many frames a second a window shows: its band of clouds moves every
// frame, so one row across it is read again and again (XGetImage, a row
// takes a fraction of a millisecond) and each change counted, for a given
// time, after the window has shown its first frame. For the Windows build
// under Wine (bench/windows/wine_figures.sh), or any window on an X server.
//
//   duskhorizon-window-frame-rate TITLE SECONDS   (DISPLAY names the server)
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

Window FindTitled(Display* display, Window under, const char* title) {
    char* name = nullptr;
    if (XFetchName(display, under, &name) && name) {
        bool found = std::strcmp(name, title) == 0;
        XFree(name);
        if (found) {
            return under;
        }
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, under, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
            found = FindTitled(display, children[i], title);
        }
        XFree(children);
    }
    return found;
}

// One row through the middle of the top cloud band (a tenth of the way
// down), the whole width: what it shows, or empty once unreadable.
std::string Row(Display* display, Window window, int width, int height) {
    XImage* image = XGetImage(display, window, 0, height / 10, width, 1, AllPlanes, ZPixmap);
    if (!image) {
        return {};
    }
    std::string row(image->data, static_cast<size_t>(image->bytes_per_line));
    XDestroyImage(image);
    return row;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: duskhorizon-window-frame-rate TITLE SECONDS\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "duskhorizon-window-frame-rate: no X server (DISPLAY)\n");
        return 1;
    }
    Window window = 0;
    for (Clock::time_point giveUp = Clock::now() + std::chrono::seconds(60);
         !window && Clock::now() < giveUp;
         std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
        window = FindTitled(display, DefaultRootWindow(display), argv[1]);
    }
    XWindowAttributes attributes{};
    if (!window || !XGetWindowAttributes(display, window, &attributes)) {
        std::fprintf(stderr, "duskhorizon-window-frame-rate: no window titled %s\n", argv[1]);
        return 1;
    }
    std::string last = Row(display, window, attributes.width, attributes.height);
    while (!last.empty() && last.find_first_not_of('\0') == std::string::npos) {
        last = Row(display, window, attributes.width, attributes.height);  // not drawn yet
    }
    double seconds = std::atof(argv[2]);
    long changes = 0, reads = 0;
    Clock::time_point start = Clock::now();
    Clock::time_point end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
        std::string row = Row(display, window, attributes.width, attributes.height);
        ++reads;
        if (row.empty()) {
            break;
        }
        if (row != last) {
            ++changes;
            last = std::move(row);
        }
    }
    double took = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%.1f frames a second (%ld changes in %.2f s, %ld reads of the row)\n",
                changes / took, changes, took, reads);
    XCloseDisplay(display);
    return 0;
}
