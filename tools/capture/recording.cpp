#include "recording.h"

#include <cstring>

#include "platform/core/machine.h"
#include "platform/core/platform.h"

Recording::Recording(const CaptureOptions& options) : options_(options) {
    current_.pixels.assign(GraphicsMemoryBytes, 0);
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
    std::memcpy(current_.pixels.data(), GraphicsMemoryView(), GraphicsMemoryBytes);
    std::memcpy(current_.dac.data(), DacView(), DacBytes);
    if (event.kind == DisplayEvent::GraphicsChanged && event.wholeScreen) {
        frameOpen_ = inGraphicsMode_;
        for (const PngRequest& png : options_.pngs) {
            if (png.frame == event.frame) {
                pngs_.emplace_back(png.path, current_);
            }
        }
    }
}

void Recording::Finish() {
    CloseFrame();
}

void Recording::CloseFrame() {
    if (frameOpen_) {
        frameOpen_ = false;
        Show(VgaRefreshMilliseconds);
    }
}

void Recording::Show(double milliseconds) {
    if (!options_.gifPath.empty()) {
        timeline_.push_back({current_, milliseconds});
    }
}

bool Recording::Save(std::string& error) const {
    for (const auto& [path, screen] : pngs_) {
        if (!WritePng(path, screen, error)) {
            return false;
        }
    }
    for (const PngRequest& png : options_.pngs) {
        bool taken = false;
        for (const auto& saved : pngs_) {
            taken = taken || saved.first == png.path;
        }
        if (!taken) {
            error = "no frame " + std::to_string(png.frame) + " was shown for " + png.path;
            return false;
        }
    }
    return options_.gifPath.empty() || WriteGif(options_.gifPath, timeline_, error);
}
