/*
 * Digests graphics memory and copies part of the colour table to compare a real machine's
 * refreshes with a headless run. HeadlessFrames builds the expected list through a display
 * observer. RefreshWatcher records what each whole-screen refresh showed and presses the key once,
 * and FramesShownWhole then matches the two by frame number.
 */
#include "shown_frames.h"

#include <cstring>

#include "app/program.h"
#include "platform/core/machine.h"
#include "platform/core/platform.h"
#include "platform/headless/headless_machine.h"

namespace {

constexpr int FirstShownEntry = 8;

uint32_t Digest(const uint8_t* bytes, int count) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (int i = 0; i < count; ++i) {
        hash = (hash ^ bytes[i]) * 16777619u;
    }
    return hash;
}

}  // namespace

ShownFrame FrameNow() {
    ShownFrame frame;
    frame.pixels = Digest(GraphicsMemoryView(), GraphicsMemoryBytes);
    // Three bytes an entry: the copy starts at byte 24 and takes 126 bytes, entries 8 to 49.
    std::memcpy(frame.dac.data(), DacView() + 3 * FirstShownEntry, frame.dac.size());
    return frame;
}

std::vector<ShownFrame> HeadlessFrames(int keyFrame) {
    std::vector<ShownFrame> frames;
    HeadlessScript script;
    script.keys.push_back({keyFrame, *KeyForCharacter('a')});
    // A frame is complete when the next one begins, or when the pause after
    // the last one comes; what it shows then is its pixels and colours.
    uint32_t pixels = 0;
    bool open = false;
    auto complete = [&] {
        if (open) {
            ShownFrame frame = FrameNow();
            // Graphics memory may already hold the next frame here, so the digest saved at the
            // write replaces the one FrameNow took; the colours stay as they stand now.
            frame.pixels = pixels;
            frames.push_back(frame);
            open = false;
        }
    };
    script.observer = [&](const DisplayEvent& event) {
        if (event.kind == DisplayEvent::GraphicsChanged && event.wholeScreen) {
            complete();
            pixels = Digest(GraphicsMemoryView(), GraphicsMemoryBytes);
            open = true;
        } else if (event.kind == DisplayEvent::Paused) {
            complete();
        }
    };
    RunHeadless(script, MainRoutine);
    return frames;
}

void RefreshWatcher::FrameDrawn(double /*drawMilliseconds*/, long /*bytes*/, bool wholeScreen) {
    if (!wholeScreen) {
        return;
    }
    shown.push_back({WholeScreenWrites(), FrameNow()});
    PressAtTheKeysFrame();
}

void RefreshWatcher::PressAtTheKeysFrame() {
    // A drawn and a skipped refresh can both come at the same count; `pressed` keeps the key to
    // one press.
    if (!pressed && WholeScreenWrites() == KeyAfterFrame) {
        pressed = true;
        pressKey();
    }
}

int FramesShownWhole(const RefreshWatcher& watcher, std::string& failure) {
    static const std::vector<ShownFrame> expected = HeadlessFrames(KeyAfterFrame + 1);
    int matched = 0;
    for (const auto& [frame, shown] : watcher.shown) {
        // With 30 expected entries, frames 1 to 29 are compared, frame 29 with index 28; 0 and 30
        // upwards are passed over.
        if (frame == 0 || frame >= static_cast<int>(expected.size())) {
            continue;
        }
        if (!(shown == expected[frame - 1])) {
            failure = "frame " + std::to_string(frame) + " shown in other colours or pixels";
            return -1;
        }
        ++matched;
    }
    return matched;
}
