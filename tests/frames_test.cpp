// The frame loop and the closing sequence, driven through the whole program
// on the headless machine and read back from its trace.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/program.h"
#include "artwork/artwork.h"
#include "headless_run.h"
#include "platform/core/machine.h"
#include "platform/core/platform.h"

namespace {

constexpr BiosKey KeyA{'a', 0x1E};
constexpr BiosKey KeyLeft{0, 0x4B};
constexpr BiosKey KeyF11{0, 0x85};
constexpr BiosKey KeyF12{0, 0x86};

// The Pause key at a frame of the script.
HeadlessScript::TimedKey PauseAt(int frame) {
    return {frame, PauseKey};
}

std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

struct Frames {
    HeadlessResult result;
    int animationFrames = 0;                   // whole-screen writes before the curtain
    std::vector<std::vector<uint8_t>> pulses;  // the 3 bytes for entry 8, frame by frame
    std::vector<std::vector<uint8_t>> passes;  // each fade pass's 123 bytes
    std::vector<int> passFrames;               // the frame of each pass
    std::vector<int> takesPerFrame;            // TakeKey calls, frame by frame
    std::vector<uint8_t> blackout;             // the closing sequence's write from entry 9
};

Frames RunWithKeys(const std::vector<HeadlessScript::TimedKey>& keys, int framesMax = 0) {
    HeadlessScript script;
    script.trace = true;
    script.keys = keys;
    script.framesMax = framesMax;
    Frames frames;
    frames.result = RunHeadless(script, MainRoutine);
    for (const std::string& line : TraceLines(frames.result.trace)) {
        std::string op = Op(line);
        int frame = std::stoi(Field(line, "frame"));
        if (op == "Pause") {
            // The closing sequence has begun: its blackout was the last write from entry 9.
            frames.blackout = frames.passes.back();
            frames.passes.pop_back();
            frames.passFrames.pop_back();
            break;
        }
        if (op == "GraphicsWrite") {
            frames.animationFrames = frame;
            frames.takesPerFrame.push_back(0);
        } else if (op == "TakeKey") {
            ++frames.takesPerFrame.back();
        } else if (op == "WriteDac" && Field(line, "start") == "8") {
            frames.pulses.push_back(FromHex(Field(line, "bytes")));
        } else if (op == "WriteDac" && Field(line, "start") == "9") {
            frames.passes.push_back(FromHex(Field(line, "bytes")));
            frames.passFrames.push_back(frame);
        }
    }
    return frames;
}

std::vector<uint8_t> ExpectedPass(int level) {
    std::vector<uint8_t> bytes;
    for (int i = 27; i < 150; ++i) {
        int v = PicturePalette[i];
        bytes.push_back(static_cast<uint8_t>(level < 0 ? 0 : v <= level ? v : level));
    }
    return bytes;
}

TEST(FrameLoop, WithoutAKeyItPulsesEveryFrameAndNeverFades) {
    Frames frames = RunWithKeys({}, 40);
    EXPECT_EQ(frames.result.exitCode, 3);  // still running when the script stopped it
    ASSERT_EQ(frames.pulses.size(), 39u);  // the run stopped right after write 40
    std::vector<uint8_t> dark(PicturePalette + 21, PicturePalette + 24);
    std::vector<uint8_t> own(PicturePalette + 24, PicturePalette + 27);
    for (size_t frame = 0; frame < frames.pulses.size(); ++frame) {
        EXPECT_EQ(frames.pulses[frame], frame % 2 == 0 ? dark : own) << "frame " << frame + 1;
    }
    EXPECT_TRUE(frames.passes.empty());
    // Entries 0 to 7 and 9 to 255 still hold the scene's palette.
    for (int i = 0; i < DacBytes; ++i) {
        if (i / 3 != 8) {
            ASSERT_EQ(DacView()[i], PicturePalette[i]) << "byte " << i;
        }
    }
}

// A key queued right after write F is seen by frame F's key check (F from 1);
// one queued before the start, by frame 1.
struct FadeCase {
    const char* name;
    std::vector<HeadlessScript::TimedKey> keys;
    int frames;               // frames the loop runs
    std::vector<int> levels;  // the level of each pass
    std::vector<int> takes;   // TakeKey calls in the frames that drain keys (frame, calls)
};

void PrintTo(const FadeCase& c, std::ostream* out) {
    *out << c.name;
}

class FadeTest : public testing::TestWithParam<FadeCase> {};

TEST_P(FadeTest, PassesCapTheCloudColoursAtTheFallingLevel) {
    const FadeCase& c = GetParam();
    Frames frames = RunWithKeys(c.keys);
    EXPECT_EQ(frames.result.exitCode, 0);
    EXPECT_EQ(frames.animationFrames, c.frames);
    ASSERT_EQ(frames.passes.size(), c.levels.size());
    for (size_t pass = 0; pass < c.levels.size(); ++pass) {
        EXPECT_EQ(frames.passes[pass], ExpectedPass(c.levels[pass]))
            << "pass " << pass << " at level " << c.levels[pass];
    }
    EXPECT_EQ(frames.passFrames.back(), c.frames);  // the loop ends after its last pass
    EXPECT_EQ(frames.blackout, std::vector<uint8_t>(123, 0));
    for (size_t i = 0; i + 1 < c.takes.size(); i += 2) {
        EXPECT_EQ(frames.takesPerFrame[c.takes[i] - 1], c.takes[i + 1]) << "frame " << c.takes[i];
    }
}

std::vector<HeadlessScript::TimedKey> KeyEveryFrame(int first, int last) {
    std::vector<HeadlessScript::TimedKey> keys;
    for (int frame = first; frame <= last; ++frame) {
        keys.push_back({frame, KeyA});
    }
    return keys;
}

const FadeCase FadeCases[] = {
    {.name = "OneKeyWaitingAtTheStart",
     .keys = {{0, KeyA}},
     .frames = 12,
     .levels = {58, 53, 48, 43, 38, 33, 28, 23, 18, 13, 8, 3},
     .takes = {1, 1, 2, 0}},
    {.name = "SeveralKeysInOneFrameCountOnce",
     .keys = {{3, KeyA}, {3, KeyA}, {3, KeyLeft}},
     .frames = 14,
     .levels = {58, 53, 48, 43, 38, 33, 28, 23, 18, 13, 8, 3},
     .takes = {2, 0, 3, 4}},
    {.name = "AnExtendedKeyIsOneKeystroke",
     .keys = {{0, KeyLeft}},
     .frames = 12,
     .levels = {58, 53, 48, 43, 38, 33, 28, 23, 18, 13, 8, 3},
     .takes = {1, 2}},
    {.name = "AKeyEveryFrameEndsAfterSeven",
     .keys = KeyEveryFrame(1, 7),
     .frames = 7,
     .levels = {58, 48, 38, 28, 18, 8, -2},
     .takes = {7, 1}},
    // The BIOS call the program makes never returns F11 or F12.
    {.name = "F11AndF12AreNoKeys",
     .keys = {{3, KeyF11}, {3, KeyF12}, {20, KeyF11}, {20, KeyA}},
     .frames = 31,
     .levels = {58, 53, 48, 43, 38, 33, 28, 23, 18, 13, 8, 3},
     .takes = {3, 0, 20, 1}},
    // Held from frame 3 to the script's frame 50, whose key is swallowed:
    // the script's frame 60 is then the program's 13th.
    {.name = "TheKeyThatEndsAPauseIsSwallowed",
     .keys = {PauseAt(3), {50, KeyA}, {60, KeyA}},
     .frames = 24,
     .levels = {58, 53, 48, 43, 38, 33, 28, 23, 18, 13, 8, 3},
     .takes = {3, 0, 13, 1}},
    {.name = "AKeyRightAfterThePauseEndsItAtOnce",
     .keys = {PauseAt(3), {3, KeyA}, {10, KeyA}},
     .frames = 21,
     .levels = {58, 53, 48, 43, 38, 33, 28, 23, 18, 13, 8, 3},
     .takes = {3, 0, 10, 1}},
    {.name = "APauseWhileHeldIsNoKey",
     .keys = {PauseAt(3), PauseAt(5), {8, KeyA}, {10, KeyA}},
     .frames = 16,
     .levels = {58, 53, 48, 43, 38, 33, 28, 23, 18, 13, 8, 3},
     .takes = {3, 0, 5, 1}},
    {.name = "AKeyAtLevelThreeWritesZeroThroughout",
     .keys = {{1, KeyA}, {12, KeyA}},
     .frames = 12,
     .levels = {58, 53, 48, 43, 38, 33, 28, 23, 18, 13, 8, -2},
     .takes = {12, 1}},
};

INSTANTIATE_TEST_SUITE_P(Keys, FadeTest, testing::ValuesIn(FadeCases),
                         [](const testing::TestParamInfo<FadeCase>& info) {
                             return std::string(info.param.name);
                         });

// The Pause key holds the program inside the operation it came in, as a
// PC's keyboard interrupt holds the processor: no write, no colour, no key
// taken until the next key, and the script's frames meanwhile pass as time
// the screen stands still.
TEST(PauseKey, HoldsThePictureStillUntilTheNextKeyWhichIsSwallowed) {
    HeadlessScript script;
    script.trace = true;
    script.keys = {PauseAt(90), {300, KeyA}};
    script.framesMax = 120;
    std::vector<int> stillMilliseconds;
    script.observer = [&](const DisplayEvent& event) {
        if (event.kind == DisplayEvent::Paused) {
            stillMilliseconds.push_back(event.count);
        }
    };
    HeadlessResult result = RunHeadless(script, MainRoutine);
    EXPECT_EQ(result.exitCode, 3);  // still running at write 120: the key did not fade it
    std::vector<std::string> lines = TraceOperations(result.trace);
    size_t held = 0;
    while (held < lines.size() && Op(lines[held]) != "PauseHeld") {
        ++held;
    }
    ASSERT_LT(held + 1, lines.size());
    EXPECT_EQ(Field(lines[held], "frame"), "90");
    EXPECT_EQ(Op(lines[held - 1]), "WriteDac");       // after frame 90's pulse, in its key check
    EXPECT_EQ(Op(lines[held + 1]), "PauseReleased");  // nothing in between
    EXPECT_EQ(Field(lines[held + 1], "frame"), "90");
    EXPECT_EQ(Field(lines[held + 1], "character"), "97");
    EXPECT_EQ(Field(lines[held + 1], "ms"), "2996");  // 210 refreshes
    EXPECT_EQ(stillMilliseconds, std::vector<int>{2996});
    EXPECT_EQ(Op(lines[held + 2]), "KeyWaiting");
    EXPECT_EQ(Field(lines[held + 2], "result"), "false");
    EXPECT_TRUE(TraceOps(result.trace, "TakeKey").empty());
    EXPECT_EQ(result.frames, 120);
}

TEST(PauseKey, CtrlBreakWhileHeldEndsTheRunWithCaretC) {
    HeadlessScript script;
    script.trace = true;
    script.keys = {PauseAt(90)};
    script.breaks = {200};
    HeadlessResult result = RunHeadless(script, MainRoutine);
    EXPECT_EQ(result.exitCode, 255);
    std::vector<std::string> released = TraceOps(result.trace, "PauseReleased");
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(Field(released[0], "break"), "true");
    EXPECT_EQ(result.frames, 90);
}

TEST(PauseKey, WithNoKeyToComeTheHeldRunCannotGoOn) {
    HeadlessScript script;
    script.keys = {PauseAt(90)};
    HeadlessResult result = RunHeadless(script, MainRoutine);
    EXPECT_EQ(result.exitCode, StoppedRunExitCode);
    EXPECT_EQ(result.stopped, HeadlessResult::WaitsForAKeyNeverSent);
    EXPECT_EQ(result.frames, 90);
}

TEST(FrameLoop, TheEmbeddedPaletteFadesOnlyWhiteInTheFirstThreePasses) {
    for (int level : {58, 53, 48}) {
        std::vector<uint8_t> pass = ExpectedPass(level);
        for (int entry = 10; entry <= 48; ++entry) {
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(pass[3 * (entry - 9) + c], PicturePalette[3 * entry + c]);
            }
        }
    }
}

// What the screen held at each pause of the closing sequence.
struct Curtain {
    HeadlessResult result;
    std::vector<uint8_t> lastFrame;
    std::vector<uint8_t> afterBlackout;
    std::vector<std::vector<uint8_t>> atPause;  // graphics memory at each Pause
    std::vector<uint8_t> dacAtLastPause;
};

Curtain RunToTheCurtain() {
    Curtain curtain;
    HeadlessScript script;
    script.trace = true;
    script.keys = {{1, KeyA}};
    script.observer = [&curtain](const DisplayEvent& event) {
        const uint8_t* screen = GraphicsMemoryView();
        if (event.kind == DisplayEvent::GraphicsChanged && event.wholeScreen &&
            curtain.atPause.empty()) {
            curtain.lastFrame.assign(screen, screen + GraphicsMemoryBytes);
        } else if (event.kind == DisplayEvent::DacChanged && event.offset == 9 &&
                   event.count == 41 && curtain.afterBlackout.empty() && DacView()[27] == 0 &&
                   DacView()[3 * 49] == 0) {
            curtain.afterBlackout.assign(screen, screen + GraphicsMemoryBytes);
        } else if (event.kind == DisplayEvent::Paused) {
            curtain.atPause.emplace_back(screen, screen + GraphicsMemoryBytes);
            curtain.dacAtLastPause.assign(DacView(), DacView() + DacBytes);
        }
    };
    curtain.result = RunHeadless(script, MainRoutine);
    return curtain;
}

TEST(CloseScene, BlacksOutTheCloudsHoldsThenWipesFromBothEdges) {
    Curtain curtain = RunToTheCurtain();
    ASSERT_EQ(curtain.result.exitCode, 0);
    ASSERT_EQ(curtain.atPause.size(), 101u);
    EXPECT_EQ(curtain.afterBlackout, curtain.lastFrame);
    EXPECT_EQ(curtain.atPause[0], curtain.lastFrame);  // the hold
    for (int step : {1, 50, 100}) {
        const std::vector<uint8_t>& screen = curtain.atPause[step];
        for (int row = 0; row < 200; ++row) {
            bool wiped = row < step || row >= 200 - step;
            for (int column = 0; column < 320; ++column) {
                int i = row * 320 + column;
                ASSERT_EQ(screen[i], wiped ? 0 : curtain.lastFrame[i])
                    << "step " << step << " row " << row;
            }
        }
    }
    // Entry 8 keeps the last pulse, 9 to 49 are black, everything else stands.
    for (int i = 0; i < DacBytes; ++i) {
        int entry = i / 3;
        if (entry >= 9 && entry <= 49) {
            ASSERT_EQ(curtain.dacAtLastPause[i], 0);
        } else if (entry != 8) {
            ASSERT_EQ(curtain.dacAtLastPause[i], PicturePalette[i]);
        }
    }
    // The key came after frame 1, so the twelfth frame's pulse was the own colour.
    EXPECT_EQ(std::vector<uint8_t>(curtain.dacAtLastPause.begin() + 24,
                                   curtain.dacAtLastPause.begin() + 27),
              std::vector<uint8_t>(PicturePalette + 24, PicturePalette + 27));
}

TEST(CloseScene, TakesSevenHundredFiftyThenAThousandVirtualMilliseconds) {
    Curtain curtain = RunToTheCurtain();
    std::vector<std::string> lines = TraceLines(curtain.result.trace);
    std::vector<std::string> pauses = TraceOps(curtain.result.trace, "Pause");
    ASSERT_EQ(pauses.size(), 101u);
    EXPECT_EQ(Field(pauses[0], "duration"), "750");
    EXPECT_EQ(Field(pauses[0], "ms"), "0");
    EXPECT_EQ(Field(pauses[1], "duration"), "10");
    EXPECT_EQ(Field(pauses[1], "ms"), "750");
    EXPECT_EQ(Field(pauses[100], "ms"), "1740");
    EXPECT_EQ(Field(lines.back(), "ms"), "1750");
    // Each step clears its top row, then its bottom row, then pauses.
    std::vector<std::string> rows;
    for (const std::string& line : lines) {
        if (Op(line) == "GraphicsWrite" && Field(line, "count") == "320") {
            rows.push_back(Field(line, "offset"));
        }
    }
    ASSERT_EQ(rows.size(), 200u);
    EXPECT_EQ(rows[0], "0");
    EXPECT_EQ(rows[1], std::to_string(199 * 320));
    EXPECT_EQ(rows[198], std::to_string(99 * 320));
    EXPECT_EQ(rows[199], std::to_string(100 * 320));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The whole trace of a run with a key at frame 90, against the one kept in
// tests/golden: any change in what the program does shows as the first line
// that differs. When a change is meant (new artwork, a fixed fault), write
// the file again in the same commit and say why. From the source folder,
// after a build:
//   build/bin/duskhorizon-capture --key 90:a --trace tests/golden/key_at_frame_90.jsonl
TEST(GoldenRun, TheTraceOfAKeyAtFrameNinetyIsUnchanged) {
    const std::string path =
        std::string(DUSKHORIZON_SOURCE_DIR) + "/tests/golden/key_at_frame_90.jsonl";
    std::string golden = ReadFile(path);
    ASSERT_FALSE(golden.empty()) << "cannot read " << path;
    HeadlessScript script;
    script.trace = true;
    script.keys = {{90, KeyA}};
    HeadlessResult result = RunHeadless(script, MainRoutine);
    EXPECT_TRUE(SameLines(golden, result.trace)) << "against " << path;
}

}  // namespace
