// Pictures of what the display shows during a headless run: PNGs of chosen
// frames and an animated GIF at the pace of a 70 Hz VGA display.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture_options.h"
#include "output_file.h"
#include "platform/headless/headless_machine.h"
#include "platform/shared/vga_colour.h"

struct GifFileType;

struct Screen {
    std::vector<uint8_t> pixels;   // 320 x 200 colour indices
    std::array<uint8_t, 768> dac;  // 6-bit levels
};

// False with `error` set when the file could not be written.
bool WritePng(const std::string& path, const Screen& screen, std::string& error);

// An animated GIF written as the run goes. Each stretch of time during which
// the display looks the same becomes one frame, written once the display
// changes: only the stretch and the frame before it are kept, whatever the
// length of the run. A frame's delay is whole hundredths, ending where the
// running total of the shown time says.
class GifStream {
  public:
    explicit GifStream(std::string path);
    GifStream(const GifStream&) = delete;
    GifStream& operator=(const GifStream&) = delete;
    ~GifStream();

    // The display showed `screen` for `milliseconds`.
    void Show(const Screen& screen, double milliseconds);
    // Writes the last stretch and closes the file; false with `error` set
    // when it could not be written or nothing was shown.
    bool Close(std::string& error);

  private:
    void PutStretch();

    std::string path_;
    OutputFile file_;
    GifFileType* gif_ = nullptr;  // opened with the first frame
    bool ok_ = true;              // false: giflib failed, or the file could not be opened
    int gifError_ = 0;
    bool stretchOpen_ = false;
    Screen stretch_;  // as the stretch began
    double stretchMilliseconds_ = 0;
    bool anyPut_ = false;
    Screen previous_;  // the last frame written
    double elapsed_ = 0;
    long written_ = 0;  // hundredths
};

class Recording {
  public:
    explicit Recording(const CaptureOptions& options);
    // Whether anything is recorded at all: a run without recordings is not
    // observed, so it costs no more than the frame loop itself.
    bool Records() const { return gif_.has_value() || !options_.pngs.empty(); }
    void Observe(const DisplayEvent& event);
    // Ends the last frame and closes the files; adds a problem for each file
    // that could not be written and each PNG whose frame never came.
    void Finish(std::vector<std::string>& problems);

  private:
    void Show(double milliseconds);
    void CloseFrame();

    const CaptureOptions& options_;
    bool inGraphicsMode_ = false;
    bool frameOpen_ = false;  // a whole-screen write waiting for its refresh to end
    Screen current_;
    std::optional<GifStream> gif_;
    std::vector<bool> pngTaken_;  // for each of options_.pngs
    std::vector<std::string> problems_;
};
