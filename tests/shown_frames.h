// What each frame of a run should look like on a display that shows one
// whole frame per refresh: its pixels with the colours the program gave it
// (its pulse, its fade pass), taken from the same run on the headless
// machine, so a real machine's refreshes can be held against it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/display/paced_presenter.h"

struct ShownFrame {
    uint32_t pixels = 0;              // a digest of graphics memory
    std::array<uint8_t, 3 * 42> dac;  // entries 8 (the pulse) to 49 (the clouds)
    bool operator==(const ShownFrame&) const = default;
};

// Graphics memory and the colour table as they stand now.
ShownFrame FrameNow();

// Frame n (from 1) of the real program with a key right after write
// `keyFrame`, as the display should show it: index n - 1.
std::vector<ShownFrame> HeadlessFrames(int keyFrame);

// The key of a run held against HeadlessFrames: it comes while the refresh
// after this frame is drawn, so the program takes it in the frame after.
inline constexpr int KeyAfterFrame = 20;

// A real machine's refreshes drawn for whole-screen writes, each with the
// number of the frame graphics memory held; `pressKey` is called once frame
// KeyAfterFrame has been shown, or skipped (a terminal that has not yet
// answered is sent only so many frames), so that the program takes the key
// in the same frame however the terminal answers.
struct RefreshWatcher : FrameObserver {
    explicit RefreshWatcher(std::function<void()> pressKey) : pressKey(std::move(pressKey)) {}
    void FrameDrawn(double drawMilliseconds, long bytes, bool wholeScreen) override;
    void FrameSkipped() override { PressAtTheKeysFrame(); }
    void PressAtTheKeysFrame();

    std::function<void()> pressKey;
    bool pressed = false;
    std::vector<std::pair<int, ShownFrame>> shown;
};

// Every refresh `watcher` saw, held against the headless run with the same
// key: the number of frames that matched, or -1 with `failure` naming the
// first that did not. The black screen before the first frame and the
// ending's clear after the last are not frames of the run.
int FramesShownWhole(const RefreshWatcher& watcher, std::string& failure);
