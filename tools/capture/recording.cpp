#include "recording.h"

#include <cmath>
#include <cstring>

#include "platform/core/machine.h"
#include "platform/core/platform.h"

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
        Show(event.count);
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
        for (size_t i = 0; i < options_.pngs.size(); ++i) {
            const PngRequest& png = options_.pngs[i];
            if (png.frame != event.frame) {
                continue;
            }
            TakePng(png.path);
            for (size_t j = 0; j < options_.pngs.size(); ++j) {
                pngTaken_[j] = pngTaken_[j] || options_.pngs[j].path == png.path;
            }
        }
    }
}

// Taken now, so that no screen is kept for later; a problem waits for the
// end of the run, which the recording does not stop.
void Recording::TakePng(const std::string& path) {
    std::string error;
    if (!WritePng(path, current_, options_.aspect, error)) {
        problems_.push_back(error);
    }
}

void Recording::Finish(std::vector<std::string>& problems) {
    CloseFrame();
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
                               options_.pngsAtTime[i].path + ": mode 13h was shown for " +
                               std::to_string(std::lround(shown_)) + " ms");
        }
    }
    std::string error;
    if (gif_ && !gif_->Close(error)) {
        problems.push_back(error);
    }
    gif_.reset();
}

void Recording::CloseFrame() {
    if (frameOpen_) {
        frameOpen_ = false;
        Show(VgaRefreshMilliseconds);
    }
}

void Recording::Show(double milliseconds) {
    double end = shown_ + milliseconds;
    for (size_t i = 0; i < options_.pngsAtTime.size(); ++i) {
        double moment = options_.pngsAtTime[i].milliseconds;
        if (!pngAtTimeTaken_[i] && moment >= shown_ && moment < end) {
            TakePng(options_.pngsAtTime[i].path);
            pngAtTimeTaken_[i] = true;
        }
    }
    shown_ = end;
    if (gif_) {
        gif_->Show(current_, milliseconds);
    }
}
