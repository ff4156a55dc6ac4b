// The tmux session's header brings gtest, which must come before Xlib.
#include "tmux/tmux_session.h"

#include "x_server.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "artwork/artwork.h"
#include "artwork/run_coding.h"

namespace {

// Xlib's default handler ends the test program on any error. A window may
// go between finding it and asking about it: that call fails instead.
int IgnoreXError(Display* /*display*/, XErrorEvent* /*error*/) {
    // Returning at all is what keeps the process running: Xlib ignores the value, and the failed
    // call then tells its caller by its own zero or null result.
    return 0;
}

// The line Xvfb writes to `fd`, without its end; empty when it ends first.
std::string ReadDisplayNumber(int fd) {
    // The number may come in pieces, so what is read is gathered until a line end shows up. The
    // deadline is set once: all the reads together share one Patience.
    std::string line;
    auto until = std::chrono::steady_clock::now() + Patience;
    while (line.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        pollfd waiting{fd, POLLIN, 0};
        char bytes[16];
        ssize_t n = 0;
        // The order matters: a negative timeout would make poll wait for ever, so the time left is
        // tested first, and read is called only once poll reports something. A read of 0 bytes is
        // the pipe's end, as when Xvfb exits before it has a display.
        if (left.count() <= 0 || poll(&waiting, 1, static_cast<int>(left.count())) <= 0 ||
            (n = read(fd, bytes, sizeof bytes)) <= 0) {
            return {};
        }
        line.append(bytes, static_cast<size_t>(n));
    }
    return line.substr(0, line.find('\n'));
}

}  // namespace

// Xvfb picks a free display number itself and writes it to the pipe once it is ready, so servers
// started side by side do not compete for a number and no further wait is needed. On failure `why`
// says what went wrong, and a child already forked stays in server_ for End to collect.
bool XServer::Start(const std::string& screen, std::string& why) {
    int ready[2];
    if (pipe(ready) != 0) {
        why = "no pipe for Xvfb";
        return false;
    }
    server_ = fork();
    if (server_ == 0) {
        close(ready[0]);
        // The child leaves by _exit wherever it fails, so that it neither runs the test program's
        // exit handlers nor writes out its buffered output a second time.
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) {
            _exit(127);
        }
        // The writing end stays open across exec, as pipe() sets no close-on-exec flag; Xvfb only
        // has to be told its number.
        std::string fd = std::to_string(ready[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent's copy of the writing end has to go before the reading starts. Kept open, it
    // would hold off the pipe's end, and an Xvfb that died early would be noticed only when
    // Patience ran out. A failed fork also ends up here, and reads as an empty number.
    close(ready[1]);
    std::string number = ReadDisplayNumber(ready[0]);
    close(ready[0]);
    if (number.empty()) {
        why = "Xvfb did not start";
        return false;
    }
    // A line of "99" makes the name ":99", the form DISPLAY takes.
    name_ = ":" + number;
    display_ = XOpenDisplay(name_.c_str());
    if (!display_) {
        why = "could not open Xvfb's display " + name_;
        return false;
    }
    // The handler belongs to the whole process, not to this connection: set once, it serves each
    // server's display.
    XSetErrorHandler(IgnoreXError);
    return true;
}

XServer::~XServer() {
    End(SIGTERM);
}

// The connection is closed while the server still lives, since Xlib ends the process when it finds
// a connection broken. Both members are reset, so a second call, such as the destructor's after an
// explicit End, does nothing.
void XServer::End(int signal) {
    if (display_) {
        XCloseDisplay(display_);
        display_ = nullptr;
    }
    // Only a real child is signalled: kill with -1 would reach every process the user may signal.
    // The wait leaves no zombie, and means the server is gone when End returns.
    if (server_ > 0) {
        kill(server_, signal);
        waitpid(server_, nullptr, 0);
        server_ = -1;
    }
}

namespace {

// Weston's output on the X screen, found by its class (its title is only in
// _NET_WM_NAME), or 0.
Window WestonOutput(Display* display) {
    // Only the root's direct children are looked at, unlike in FindWindow, which goes down the
    // whole tree.
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        return 0;
    }
    for (unsigned i = 0; i < count && !found; ++i) {
        XClassHint hint{};
        // A window that has gone since the query makes this call fail, and the search goes on with
        // the next one.
        if (XGetClassHint(display, children[i], &hint)) {
            if (hint.res_class && std::string(hint.res_class) == "Weston Compositor") {
                found = children[i];
            }
            // Xlib allocates both strings for the caller, so they are freed whether or not the
            // class matched.
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
    }
    XFree(children);
    return found;
}

}  // namespace

// Starts weston as a child drawing on `server`, and returns true once a client can connect and the
// test can read the output. On failure `why` carries weston's log along with what was waited for.
bool Weston::Start(const XServer& server, const std::string& runtime, const std::string& socket,
                   int width, int height, std::string& why) {
    log_ = runtime + "/" + socket + ".log";
    weston_ = fork();
    if (weston_ == 0) {
        // The first opening creates or empties the log; the second appends, so that it does not
        // empty it again.
        if (!freopen(log_.c_str(), "w", stdout) || !freopen(log_.c_str(), "a", stderr)) {
            _exit(127);
        }
        // Set after the fork, these change the child's environment alone; the test program's stays
        // as it was.
        setenv("DISPLAY", server.Name().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        std::string socketArgument = "--socket=" + socket;
        std::string widthArgument = "--width=" + std::to_string(width);
        std::string heightArgument = "--height=" + std::to_string(height);
        // No idle time: its lock screen would hide the window and take the keys.
        execlp("weston", "weston", "--no-config", "--backend=x11-backend.so",
               socketArgument.c_str(), widthArgument.c_str(), heightArgument.c_str(),
               "--idle-time=0", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string socketPath = runtime + "/" + socket;
    // Either sign may come first, so both are asked for in the same try: the socket is what the
    // program connects to, the output window what TakeImage reads. output_ is looked up afresh
    // each time and keeps the last answer.
    testing::AssertionResult up = Eventually("weston's socket and its output on the X screen", [&] {
        output_ = WestonOutput(server.Connection());
        return testing::AssertionResult(access(socketPath.c_str(), F_OK) == 0 && output_ != 0);
    });
    if (!up) {
        why = std::string(up.message()) + "\n" + Log();
    }
    return up;
}

std::string Weston::Log() const {
    return ReadFile(log_);
}

Weston::~Weston() {
    End(SIGTERM);
}

// Returns only after weston has exited, so a time taken right after it counts from weston's end,
// not from the signal. The output window went with the process, hence its reset to 0.
void Weston::End(int signal) {
    if (weston_ > 0) {
        kill(weston_, signal);
        waitpid(weston_, nullptr, 0);
        weston_ = -1;
        output_ = 0;
    }
}

// Searches depth first below `under`, which is not itself tested, as a window manager may put a
// program's window inside a frame of its own. The title must match exactly; 0 means none was
// found.
Window FindWindow(Display* display, Window under, const char* title) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, under, &root, &parent, &children, &count)) {
        return 0;
    }
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (std::string(name) == title) {
                found = children[i];
            }
            XFree(name);
        }
        // A window's own title is tested before its descendants', so the outer of two nested
        // matches wins.
        if (!found) {
            found = FindWindow(display, children[i], title);
        }
    }
    // The list is null for a window without children, which is where each branch of the recursion
    // ends.
    if (children) {
        XFree(children);
    }
    return found;
}

// A failed query gives all zeros, which read as an unmapped window of no width: callers need no
// separate test for a window that has gone.
XWindowAttributes AttributesOf(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) {
        attributes = XWindowAttributes{};
    }
    return attributes;
}

// Finding the title is not enough: IsViewable also needs the window and all its ancestors mapped.
// `window` is written on every try, so after a failure it holds the last lookup, perhaps 0.
testing::AssertionResult WaitForWindow(Display* display, const char* title, Window& window) {
    return Eventually("the program's window on the screen", [&] {
        window = FindWindow(display, DefaultRootWindow(display), title);
        return testing::AssertionResult(window != 0 &&
                                        AttributesOf(display, window).map_state == IsViewable);
    });
}

// The image's raw bytes, any padding at the row ends included: good for comparing two shots of one
// window, not for reading colours. Empty means no image could be taken.
std::string Screenshot(Display* display, Window window) {
    XWindowAttributes attributes = AttributesOf(display, window);
    XImage* image = attributes.width > 0 ? XGetImage(display, window, 0, 0, attributes.width,
                                                     attributes.height, AllPlanes, ZPixmap)
                                         : nullptr;
    if (!image) {
        return {};
    }
    std::string pixels(image->data, static_cast<size_t>(image->bytes_per_line) * image->height);
    XDestroyImage(image);
    return pixels;
}

// The first shot is taken once, before the waiting, and every try compares with it. If that shot
// failed, no try can succeed.
testing::AssertionResult FramesDrawn(Display* display, Window window) {
    std::string first = Screenshot(display, window);
    return Eventually("the window's pixels changing", [&] {
        return testing::AssertionResult(!first.empty() && Screenshot(display, window) != first);
    });
}

// Each try takes a new first shot and compares further ones with it for 200 ms. A change ends that
// try only; the next starts over from the new pixels, so an animation still running out is waited
// for.
testing::AssertionResult StandsStill(Display* display, Window window) {
    return Eventually("the window's pixels standing still", [display, window] {
        std::string first = Screenshot(display, window);
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (std::chrono::steady_clock::now() < until) {
            if (first.empty() || Screenshot(display, window) != first) {
                return testing::AssertionFailure() << "the pixels changed";
            }
        }
        return testing::AssertionSuccess();
    });
}

// Counts changes between successive shots, not frames: several frames drawn between two shots
// count once. `titleShown` is asked only when the pixels changed, and a change without the title
// adds nothing but does not reset the count.
testing::AssertionResult AnimationGoesOn(
    Display* display, Window window, const std::function<testing::AssertionResult()>& titleShown) {
    std::string last = Screenshot(display, window);
    int changes = 0;
    return Eventually("thirty frames of the title", [&] {
        std::string now = Screenshot(display, window);
        if (now != last && titleShown()) {
            ++changes;
        }
        last = now;
        return testing::AssertionResult(changes >= 30);
    });
}

bool PointerShown(Display* display) {
    XFixesCursorImage* cursor = XFixesGetCursorImage(display);
    bool shown = false;
    // Each entry of `pixels` holds one 32-bit ARGB value, its opacity in the top byte. A hidden
    // pointer can still have an image, one that is transparent throughout, so the pixels decide;
    // without an image the answer is false.
    for (int i = 0; cursor && i < cursor->width * cursor->height && !shown; ++i) {
        shown = (cursor->pixels[i] >> 24) != 0;  // any pixel not transparent
    }
    if (cursor) {
        XFree(cursor);
    }
    return shown;
}

// Sends the message a window manager sends when the title bar's close button is clicked, so the
// program gets to end by itself instead of having its window destroyed.
void SendClose(Display* display, Window window) {
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &close);
    // XSendEvent waits for no reply, so without the flush the message could stay in Xlib's buffer.
    XFlush(display);
}

// An XImage owns a separate block of pixels, which XDestroyImage frees with it; XFree would leave
// that behind.
void ImageDestroyer::operator()(XImage* image) const {
    XDestroyImage(image);
}

// Null when the window has gone, or when it shrank between the two calls and the server refused
// the old size. Callers must test the result before using it.
WindowImage TakeImage(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.width < 1) {
        return nullptr;
    }
    return WindowImage(
        XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap));
}

// --- The title picture ------------------------------------------------------

namespace {

// One pixel of the picture inside an area of one colour (not the clear
// colour 0, nor 8, which pulses): what a window must show there.
struct PictureSample {
    // In the picture's own 320 x 200 pixels, not the window's.
    int x, y;
    uint32_t colour;  // 0xRRGGBB
};

// Palette levels run from 0 to 63 and are scaled to 0 to 255; the 31 added rounds to the nearest.
// Level 42 gives (10710 + 31) / 63 = 170, or 0xAA, and 63 gives 255.
uint32_t EightBitColour(int colour) {
    auto eight = [](int level) { return static_cast<uint32_t>((level * 255 + 31) / 63); };
    const uint8_t* entry = PicturePalette + 3 * colour;
    return eight(entry[0]) << 16 | eight(entry[1]) << 8 | eight(entry[2]);
}

// Decoded on the first call and kept. C++ runs a static's initializer once even when several
// threads arrive together, as the tests' workers may.
const std::vector<PictureSample>& PictureSamples() {
    static const std::vector<PictureSample> samples = [] {
        std::vector<uint8_t> picture(64000);
        DecodeRuns(PictureRuns, PictureRunCount, picture.data());
        std::vector<PictureSample> found;
        // The outermost pixels are left out so that the 3 x 3 block around each candidate stays
        // inside the picture.
        for (int y = 1; y < 199; ++y) {
            for (int x = 1; x < 319; ++x) {
                int colour = picture[y * 320 + x];
                bool uniform = colour != 0 && colour != 8;
                // Only a pixel whose eight neighbours share its colour is kept. Smoothing at a
                // colour's edge, or a place slightly off, then leaves the sample's colour as it
                // is.
                for (int dy = -1; dy <= 1 && uniform; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        uniform = uniform && picture[(y + dy) * 320 + x + dx] == colour;
                    }
                }
                if (uniform) {
                    found.push_back({x, y, EightBitColour(colour)});
                }
            }
        }
        return found;
    }();
    return samples;
}

// Compares red, green and blue apart, each allowed to differ by 2: 0xAA matches 0xAC but not 0xAD.
// The casts come before the subtraction, which would wrap round if done unsigned.
bool Close(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) >
            2) {
            return false;
        }
    }
    return true;
}

// Reads where the middle of the sample's pixel lands once the picture is stretched over `area`. At
// 960 x 720, sample (159, 99) is read at 159.5 x 3 = 478 across and 99.5 x 3.6 = 358 down. The
// area must lie inside the image, which the callers see to.
bool SampleShown(XImage* image, const ScreenArea& area, const PictureSample& sample) {
    int x = area.left + static_cast<int>((sample.x + 0.5) * area.width / 320);
    int y = area.top + static_cast<int>((sample.y + 0.5) * area.height / 200);
    return Close(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF, sample.colour);
}

}  // namespace

// Every sample has to match. An area reaching outside the image fails before any pixel is read,
// and MiddleOfMatches relies on that to stop at the image's edges.
testing::AssertionResult ShowsThePicture(XImage* image, const ScreenArea& area) {
    if (area.left < 0 || area.top < 0 || area.left + area.width > image->width ||
        area.top + area.height > image->height) {
        return testing::AssertionFailure()
               << "the image is " << image->width << " x " << image->height;
    }
    const std::vector<PictureSample>& samples = PictureSamples();
    size_t matching = 0;
    for (const PictureSample& sample : samples) {
        matching += SampleShown(image, area, sample);
    }
    // The lower limit keeps the test from passing on nothing: with no samples, 0 of 0 would match.
    if (samples.size() < 2000 || matching != samples.size()) {
        return testing::AssertionFailure()
               << matching << " of " << samples.size() << " pixels right";
    }
    return testing::AssertionSuccess();
}

namespace {

// The middle of the places along one axis, from `area`, where the picture
// still shows: its inner pixels show it a few pixels either way.
int MiddleOfMatches(XImage* image, ScreenArea area, int ScreenArea::*axis) {
    // `area` is a copy, moved along the one coordinate `axis` names, first down and then up from
    // the start, until the picture no longer shows. Matches from 118 to 122 give 120, whichever of
    // them the walk began at.
    int start = area.*axis;
    int first = start, last = start;
    for (area.*axis = start - 1; area.*axis >= 0 && ShowsThePicture(image, area); --(area.*axis)) {
        first = area.*axis;
    }
    for (area.*axis = start + 1; ShowsThePicture(image, area); ++(area.*axis)) {
        last = area.*axis;
    }
    return (first + last) / 2;
}

}  // namespace

// Tries each place for a picture of exactly this size, row by row from the top left. A size larger
// than the image leaves nothing to try and gives nullopt.
std::optional<ScreenArea> FindThePicture(XImage* image, int width, int height) {
    const std::vector<PictureSample>& samples = PictureSamples();
    // A few samples from all over the picture rule out most places at once.
    std::vector<PictureSample> spread;
    // Takes at most 16 samples; the 1 added keeps the step from being zero when there are few. The
    // samples are in row order, so even steps reach from the picture's top to its bottom.
    for (size_t i = 0; i < samples.size(); i += samples.size() / 16 + 1) {
        spread.push_back(samples[i]);
    }
    for (int top = 0; top + height <= image->height; ++top) {
        for (int left = 0; left + width <= image->width; ++left) {
            ScreenArea area{left, top, width, height};
            bool likely = true;
            for (size_t i = 0; i < spread.size() && likely; ++i) {
                likely = SampleShown(image, area, spread[i]);
            }
            if (likely && ShowsThePicture(image, area)) {
                // The first match lies on the upper edge of the places that match, not at their
                // middle. The span across may differ from row to row, so `left` is centred again
                // once `top` has moved.
                area.left = MiddleOfMatches(image, area, &ScreenArea::left);
                area.top = MiddleOfMatches(image, area, &ScreenArea::top);
                area.left = MiddleOfMatches(image, area, &ScreenArea::left);
                return area;
            }
        }
    }
    return std::nullopt;
}

// --- Text mode in the window ---------------------------------------------

namespace {

// As 0xRRGGBB, in a long so that TextColourAt's -1 stays apart from every colour.
constexpr long Black = 0x000000, Red = 0xAA0000, LightRed = 0xFF5555, DarkGrey = 0x555555,
               LightGrey = 0xAAAAAA;

// An output pixel along one axis that blends only source pixels `first` to
// `last`, or -1.
int PureOutput(const std::vector<AxisSample>& samples, int first, int last) {
    // Takes the first pixel that qualifies. With a weight of 0 the second source pixel adds
    // nothing to the blend, so it may lie outside the range.
    for (size_t j = 0; j < samples.size(); ++j) {
        const AxisSample& sample = samples[j];
        auto inside = [&](int source) { return source >= first && source <= last; };
        if (inside(sample.first) && (sample.weight == 0 || inside(sample.second))) {
            return static_cast<int>(j);
        }
    }
    return -1;
}

// The colour the window shows at `place` of its 720 x 400 text screen, at
// 4:3 in the window's `content`; -1 where no pixel shows that place alone.
long TextColourAt(XImage* image, const ScreenArea& content, const TextPlace& place) {
    // The 4:3 area is worked out relative to the content, then moved to where the content lies in
    // the image.
    ScreenArea area = FourByThreeArea(content.width, content.height);
    area.left += content.left;
    area.top += content.top;
    // Columns and rows count from 1, in cells of 9 x 16 pixels. The H at column 26, row 16 starts
    // at 25 x 9 = 225 across and 15 x 16 = 240 down; its stem, pixels 0 to 1, is source columns
    // 225 to 226.
    int left = (place.column - 1) * 9, top = (place.row - 1) * 16;
    int x = PureOutput(AxisSamples(720, area.width), left + place.firstX, left + place.lastX);
    int y = PureOutput(AxisSamples(400, area.height), top + place.firstY, top + place.lastY);
    if (x < 0 || y < 0) {
        return -1;
    }
    return static_cast<long>(XGetPixel(image, area.left + x, area.top + y) & 0xFFFFFF);
}

}  // namespace

// Colours must be equal, without the leeway Close gives the picture, as only unblended pixels are
// read. Stops at the first place that differs; one with no pixel of its own fails too, its -1
// printed as a row of f's.
testing::AssertionResult ShowsText(XImage* image, const ScreenArea& content,
                                   const std::vector<std::pair<TextPlace, long>>& expected) {
    for (const auto& [place, colour] : expected) {
        long shown = TextColourAt(image, content, place);
        if (shown != colour) {
            return testing::AssertionFailure()
                   << place.what << " shows " << std::hex << shown << ", not " << colour;
        }
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult ShowsText(Display* display, Window window,
                                   const std::vector<std::pair<TextPlace, long>>& expected) {
    WindowImage image = TakeImage(display, window);
    if (!image) {
        return testing::AssertionFailure() << "no screenshot";
    }
    return ShowsText(image.get(), {0, 0, image->width, image->height}, expected);
}

// Colours full blocks, a letter's stem, the gap beside it and an empty cell, so neither a plain
// area nor the text shifted by a cell passes. The narrow places, such as the stem's two pixels,
// also make it sensitive to `content` being a little off.
testing::AssertionResult ShowsTheFarewell(XImage* image, const ScreenArea& content) {
    return ShowsText(image, content,
                     {
                         {{.what = "row 2's first █",
                           .column = 18,
                           .row = 2,
                           .firstX = 0,
                           .lastX = 8,
                           .firstY = 0,
                           .lastY = 15},
                          Red},
                         {{.what = "row 4's first █",
                           .column = 18,
                           .row = 4,
                           .firstX = 0,
                           .lastX = 8,
                           .firstY = 0,
                           .lastY = 15},
                          LightRed},
                         {{.what = "the ■ of row 16",
                           .column = 1,
                           .row = 16,
                           .firstX = 0,
                           .lastX = 6,
                           .firstY = 3,
                           .lastY = 11},
                          DarkGrey},
                         {{.what = "the H of Horizon",
                           .column = 26,
                           .row = 16,
                           .firstX = 0,
                           .lastX = 1,
                           .firstY = 2,
                           .lastY = 11},
                          LightGrey},
                         {{.what = "inside the H",
                           .column = 26,
                           .row = 16,
                           .firstX = 3,
                           .lastX = 4,
                           .firstY = 2,
                           .lastY = 4},
                          Black},
                         {{.what = "a blank cell",
                           .column = 60,
                           .row = 20,
                           .firstX = 0,
                           .lastX = 8,
                           .firstY = 0,
                           .lastY = 15},
                          Black},
                     });
}

testing::AssertionResult ShowsTheFarewell(Display* display, Window window) {
    WindowImage image = TakeImage(display, window);
    if (!image) {
        return testing::AssertionFailure() << "no screenshot";
    }
    return ShowsTheFarewell(image.get(), {0, 0, image->width, image->height});
}

testing::AssertionResult CursorShows(XImage* image, const ScreenArea& content, bool shown) {
    return ShowsText(image, content,
                     {
                         {{.what = "the cursor",
                           .column = 1,
                           .row = 17,
                           .firstX = 0,
                           .lastX = 8,
                           .firstY = 14,
                           .lastY = 15},
                          shown ? LightGrey : Black},
                         {{.what = "under the ■",
                           .column = 1,
                           .row = 16,
                           .firstX = 0,
                           .lastX = 8,
                           .firstY = 14,
                           .lastY = 15},
                          Black},
                         {{.what = "row 17's second cell",
                           .column = 2,
                           .row = 17,
                           .firstX = 0,
                           .lastX = 8,
                           .firstY = 14,
                           .lastY = 15},
                          Black},
                         {{.what = "row 18",
                           .column = 1,
                           .row = 18,
                           .firstX = 0,
                           .lastX = 8,
                           .firstY = 14,
                           .lastY = 15},
                          Black},
                     });
}

testing::AssertionResult CursorShows(Display* display, Window window, bool shown) {
    // One image serves all the places, so the cursor cannot change between reading one and the
    // next.
    WindowImage image = TakeImage(display, window);
    if (!image) {
        return testing::AssertionFailure() << "no screenshot";
    }
    return CursorShows(image.get(), {0, 0, image->width, image->height}, shown);
}
