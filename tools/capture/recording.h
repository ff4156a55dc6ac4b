// Pictures of what the display shows during a headless run: PNGs of chosen
// frames and moments, and an animated GIF at the pace of a 70 Hz VGA display.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "capture_options.h"
#include "output_file.h"
#include "platform/core/platform.h"
#include "platform/headless/headless_machine.h"
#include "platform/shared/vga_colour.h"

struct GifFileType;

// What the display shows: mode 13h's 320 x 200 colour indices in the DAC's
// colours, or text mode's 720 x 400 pixels as the text screen draws them,
// indices of the 16 text colours.
struct Screen {
    int width = ScreenWidth;
    int height = ScreenHeight;
    std::vector<uint8_t> pixels;
    std::array<uint8_t, 768> dac{};  // 6-bit levels
};

// Text memory and the cursor as the text screen shows them at refresh
// `refresh` of text mode (which sets the blink's phases).
Screen TextScreenAt(const uint8_t* textMemory, int cursorColumn, int cursorRow, uint64_t refresh);

// After the run, the text screen it ended on is shown this long.
inline constexpr double TextScreenHeldMilliseconds = 2000;

// A picture in the screen's own 256 colours, as a GIF frame holds it.
struct IndexedPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    std::array<uint8_t, 768> colours{};  // 8-bit levels
};

// False with `error` set when the file could not be written. At 4:3 the
// picture is the window's at 960 x 720, in the colours it blends; with
// square pixels, the screen's own pixels in its own colours.
bool WritePng(const std::string& path, const Screen& screen, Aspect aspect, std::string& error);

// Browsers show a GIF delay under 2 hundredths as 10, five times too slow,
// so the GIF shows what the display showed every 20 ms, 50 frames a second.
inline constexpr double GifFrameMilliseconds = 20;

// An animated GIF written as the run goes. The display is looked at every
// GifFrameMilliseconds of the run's time; a frame lasts until a look finds
// it changed, and stores only the rectangle that changed, with the pixels
// in it that did not change transparent. The GIF is 640 wide, so the text
// screen's letters can be read: mode 13h's columns twice, the text screen's
// cells 8 pixels wide (the ninth column, which only repeats the eighth for
// the line-drawing characters, left out). With square pixels it is 640 x
// 400, mode 13h's rows twice; at 4:3 it is 640 x 480, each row the nearest
// of the screen's, since blending rows as the window does would need
// colours the palette does not have. Each frame ends where the running
// total of the shown time says, so the GIF keeps the run's pace however long
// it is. Only the look waiting to be kept, the frame being lengthened and
// the one written before it are held, whatever the length of the run.
class GifStream {
  public:
    GifStream(std::string path, Aspect aspect);
    GifStream(const GifStream&) = delete;
    GifStream& operator=(const GifStream&) = delete;
    ~GifStream();

    // The display showed `screen` for `milliseconds`.
    void Show(const Screen& screen, double milliseconds);
    // Writes the last frame and closes the file; false with `error` set
    // when it could not be written or nothing was shown.
    bool Close(std::string& error);

  private:
    void Look(const Screen& screen, double moment);
    void KeepLook();
    void PutPending(double endMilliseconds);
    bool OpenFile();

    std::string path_;
    Aspect aspect_;
    OutputFile file_;
    GifFileType* gif_ = nullptr;  // opened with the first frame
    bool ok_ = true;              // false: giflib failed, or the file could not be opened
    int gifError_ = 0;
    double elapsed_ = 0;  // the run's time shown so far
    long looks_ = 0;      // moments looked at: the next is looks_ * GifFrameMilliseconds
    bool lookHeld_ = false;
    Screen look_;  // the last look, kept once the display has shown it for a whole frame
    double lookedAt_ = 0;
    bool pendingOpen_ = false;
    Screen pending_;  // the frame being lengthened
    bool anyPut_ = false;
    IndexedPicture previous_;  // the last frame written
    IndexedPicture picture_;
    std::array<uint8_t, 768> fileColours_{};  // the first frame's, which frames alike share
    long written_ = 0;                        // hundredths
};

class Recording {
  public:
    explicit Recording(const CaptureOptions& options);
    // Whether anything is recorded at all: a run without recordings is not
    // observed, so it costs no more than the frame loop itself.
    bool Records() const {
        return gif_.has_value() || !options_.pngs.empty() || !options_.pngsAtTime.empty();
    }
    void Observe(const DisplayEvent& event);
    // Ends the last frame and closes the files; adds a problem for each file
    // that could not be written and each PNG whose frame or moment never came.
    void Finish(std::vector<std::string>& problems);

  private:
    void Show(const Screen& screen, double milliseconds);
    void CloseFrame();
    void ShowTextScreen();
    void TakePng(const std::string& path, const Screen& screen);

    const CaptureOptions& options_;
    bool inGraphicsMode_ = false;
    bool frameOpen_ = false;  // a whole-screen write waiting for its refresh to end
    int openFrame_ = 0;       // its number
    int lastFrame_ = 0;       // the last frame shown
    Screen current_;
    double shown_ = 0;  // milliseconds, the GIF's clock
    std::optional<GifStream> gif_;
    std::vector<bool> pngTaken_;        // for each of options_.pngs
    std::vector<bool> pngAtTimeTaken_;  // for each of options_.pngsAtTime
    std::vector<std::string> problems_;
};
