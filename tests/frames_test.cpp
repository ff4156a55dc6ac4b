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
