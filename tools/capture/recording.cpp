#include "recording.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/machine.h"
#include "platform/core/platform.h"
#include "platform/display/dac_colours.h"
#include "platform/text_screen/text_screen.h"

Screen TextScreenAt(const uint8_t* textMemory, int cursorColumn, int cursorRow, uint64_t refresh) {
    std::vector<uint32_t> drawn(size_t{TextScreenWidth} * TextScreenHeight);
    DrawTextScreen(textMemory, cursorColumn, cursorRow, refresh, drawn.data(), TextScreenWidth);
    Screen screen;
    screen.width = TextScreenWidth;
    screen.height = TextScreenHeight;
    uint32_t colours[16];
    for (int colour = 0; colour < 16; ++colour) {
        std::copy(VgaTextColours[colour], VgaTextColours[colour] + 3, &screen.dac[3 * colour]);
        colours[colour] = Xrgb(DacColour(screen.dac.data(), colour));
    }
    screen.pixels.resize(drawn.size());
    for (size_t pixel = 0; pixel < drawn.size(); ++pixel) {
        screen.pixels[pixel] =
            static_cast<uint8_t>(std::find(colours, colours + 16, drawn[pixel]) - colours);
    }
    return screen;
}

Recording::Recording(const CaptureOptions& options)
    : options_(options),
      pngTaken_(options.pngs.size(), false),
      pngAtTimeTaken_(options.pngsAtTime.size(), false) {
    current_.pixels.assign(GraphicsMemoryBytes, 0);
    if (!options_.gifPath.empty()) {
        gif_.emplace(options_.gifPath, options_.aspect);
    }
}

void Recording::Observe(const DisplayEvent& event) {
    if (event.kind == DisplayEvent::ModeChanged) {
        CloseFrame();
        inGraphicsMode_ = event.offset == GraphicsMode;
    }
    if (event.kind == DisplayEvent::GraphicsChanged && event.wholeScreen) {
        // The previous frame held the screen until this one took its place.
        CloseFrame();
    }
    if (event.kind == DisplayEvent::Paused && inGraphicsMode_) {
        CloseFrame();
        Show(current_, event.count);
    }
    // The screen as it stands now, copied where the event changed it.
    if (event.kind == DisplayEvent::ModeChanged || event.kind == DisplayEvent::GraphicsChanged) {
        std::memcpy(current_.pixels.data(), GraphicsMemoryView(), GraphicsMemoryBytes);
    }
    if (event.kind == DisplayEvent::ModeChanged || event.kind == DisplayEvent::DacChanged) {
        std::memcpy(current_.dac.data(), DacView(), DacBytes);
    }
    if (event.kind == DisplayEvent::GraphicsChanged && event.wholeScreen) {
        frameOpen_ = inGraphicsMode_;
        openFrame_ = event.frame;
    }
}

// Taken as soon as it is shown, so that no screen is kept for later; a
// problem waits for the end of the run, which the recording does not stop.
void Recording::TakePng(const std::string& path, const Screen& screen) {
    std::string error;
    if (!WritePng(path, screen, options_.aspect, error)) {
        problems_.push_back(error);
    }
}

namespace {

// Frames past the run's last take its text screen as it first shows.
void TakePngsOfFrame(const CaptureOptions& options, std::vector<bool>& taken, int frame,
                     bool andLater, const std::function<void(const std::string&)>& take) {
    for (size_t i = 0; i < options.pngs.size(); ++i) {
        const PngRequest& png = options.pngs[i];
        if (taken[i] || !(png.frame == frame || (andLater && png.frame > frame))) {
            continue;
        }
        take(png.path);
        for (size_t j = 0; j < options.pngs.size(); ++j) {
            taken[j] = taken[j] || options.pngs[j].path == png.path;
        }
    }
}

}  // namespace

// The run has ended on a text screen (the farewell, or a refusal): it is
// shown as the text screen draws it, refresh by refresh, with its blink.
void Recording::ShowTextScreen() {
    double held = 0;
    for (uint64_t refresh = 0; held < TextScreenHeldMilliseconds; ++refresh) {
        Screen text = TextScreenAt(TextMemoryView(), CursorColumn(), CursorRow(), refresh);
        if (refresh == 0) {
            TakePngsOfFrame(options_, pngTaken_, lastFrame_, true,
                            [&](const std::string& path) { TakePng(path, text); });
        }
        double shown = std::min(VgaRefreshMilliseconds, TextScreenHeldMilliseconds - held);
        Show(text, shown);
        held += shown;
    }
}

void Recording::Finish(std::vector<std::string>& problems) {
    CloseFrame();
    if (!inGraphicsMode_ && CurrentVideoMode() != GraphicsMode) {
        ShowTextScreen();
    }
    problems.insert(problems.end(), problems_.begin(), problems_.end());
    problems_.clear();
    for (size_t i = 0; i < options_.pngs.size(); ++i) {
        if (!pngTaken_[i]) {
            problems.push_back("no frame " + std::to_string(options_.pngs[i].frame) +
                               " was shown for " + options_.pngs[i].path);
        }
    }
    for (size_t i = 0; i < options_.pngsAtTime.size(); ++i) {
        if (!pngAtTimeTaken_[i]) {
            problems.push_back("nothing was shown at " +
                               std::to_string(options_.pngsAtTime[i].milliseconds) + " ms for " +
                               options_.pngsAtTime[i].path + ": the run was shown for " +
                               std::to_string(std::lround(shown_)) + " ms");
        }
    }
    std::string error;
    if (gif_ && !gif_->Close(error)) {
        problems.push_back(error);
    }
    gif_.reset();
}

// A frame is shown for its refresh in the colours the DAC has when the
// refresh ends: the pulse and the fade written after its pixels are its own.
void Recording::CloseFrame() {
    if (frameOpen_) {
        frameOpen_ = false;
        lastFrame_ = openFrame_;
        TakePngsOfFrame(options_, pngTaken_, openFrame_, false,
                        [&](const std::string& path) { TakePng(path, current_); });
        Show(current_, VgaRefreshMilliseconds);
    }
}

void Recording::Show(const Screen& screen, double milliseconds) {
    double end = shown_ + milliseconds;
    for (size_t i = 0; i < options_.pngsAtTime.size(); ++i) {
        double moment = options_.pngsAtTime[i].milliseconds;
        if (!pngAtTimeTaken_[i] && moment >= shown_ && moment < end) {
            TakePng(options_.pngsAtTime[i].path, screen);
            pngAtTimeTaken_[i] = true;
        }
    }
    shown_ = end;
    if (gif_) {
        gif_->Show(screen, milliseconds);
    }
}
