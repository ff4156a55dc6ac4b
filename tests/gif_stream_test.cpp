// The GIF as it is written from what the display showed: its pace, and
// frames that store only what changed, played back as a browser plays them.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/core/platform.h"
#include "played_gif.h"
#include "recording.h"

namespace {

namespace fs = std::filesystem;

// Each index its own colour, so a pixel's colour tells its index.
Screen PlainScreen() {
    Screen screen;
    screen.pixels.assign(ScreenWidth * ScreenHeight, 0);
    for (int entry = 0; entry < 256; ++entry) {
        screen.dac[3 * entry] = static_cast<uint8_t>(entry & 63);
        screen.dac[3 * entry + 1] = static_cast<uint8_t>(entry >> 6);
        screen.dac[3 * entry + 2] = 7;
    }
    return screen;
}

uint32_t ColourOf(const Screen& screen, int index) {
    return uint32_t{EightBitLevel(screen.dac[3 * index])} << 16 |
           uint32_t{EightBitLevel(screen.dac[3 * index + 1])} << 8 |
           EightBitLevel(screen.dac[3 * index + 2]);
}

// Stretch `number` of a run, told apart by its first two pixels.
Screen StretchScreen(int number) {
    Screen screen = PlainScreen();
    screen.pixels[0] = static_cast<uint8_t>(number & 0xFF);
    screen.pixels[1] = static_cast<uint8_t>(number >> 8);
    return screen;
}

class GifStreamTest : public testing::Test {
  protected:
    void SetUp() override {
        path_ = (fs::temp_directory_path() /
                 ("duskhorizon-gif-test-" + std::to_string(::getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name() + ".gif"))
                    .string();
    }
    void TearDown() override { fs::remove(path_); }

    std::string path_;
};

struct Timing {
    const char* name;
    std::vector<double> stretches;  // milliseconds, each its own screen
};

std::vector<double> Repeated(std::vector<double> pattern, int times) {
    std::vector<double> stretches;
    for (int i = 0; i < times; ++i) {
        stretches.insert(stretches.end(), pattern.begin(), pattern.end());
    }
    return stretches;
}

// The program's own run: refreshes, the hold, the wipe's steps, the clear.
std::vector<double> ProgramShape() {
    std::vector<double> stretches = Repeated({VgaRefreshMilliseconds}, 120);
    stretches.push_back(750);
    for (double step : Repeated({10}, 100)) {
        stretches.push_back(step);
    }
    stretches.push_back(VgaRefreshMilliseconds);
    return stretches;
}

// Whatever the stretches, every frame lasts at least 20 ms, which browsers
// play as written, and shows what the display showed at the moment the GIF
// has reached when the frame comes: no drift, however long the run. The
// whole GIF lasts as long as the run, to the nearest hundredth.
TEST_F(GifStreamTest, FramesOfAtLeastTwoHundredthsKeepTheRunsPace) {
    const Timing timings[] = {
        {"the program's run", ProgramShape()},
        {"odd lengths", Repeated({3, 7, 33, 19.9, 20.1, 41, 5, 5, 5, 60, 1}, 12)},
        {"stretches as long as a frame", Repeated({20}, 40)},
        {"a last look of 1 ms", {30, 30, 1}},
        {"a long run", Repeated({VgaRefreshMilliseconds}, 3000)},
    };
    for (const Timing& timing : timings) {
        SCOPED_TRACE(timing.name);
        std::vector<double> starts;
        double total = 0;
        {
            GifStream gif(path_, Aspect::SquarePixels);
            for (size_t i = 0; i < timing.stretches.size(); ++i) {
                starts.push_back(total);
                gif.Show(StretchScreen(static_cast<int>(i)), timing.stretches[i]);
                total += timing.stretches[i];
            }
            std::string error;
            ASSERT_TRUE(gif.Close(error)) << error;
        }
        starts.push_back(total);
        Screen plain = PlainScreen();
        std::map<uint32_t, size_t> indexOfColour;
        for (int entry = 0; entry < 256; ++entry) {
            indexOfColour[ColourOf(plain, entry)] = static_cast<size_t>(entry);
        }
        long frames = 0;
        long shownHundredths = 0;
        long wrongFrames = 0;
        PlayedGif played = PlayGif(path_, [&](const PlayedFrame& frame) {
            size_t stretch =
                indexOfColour.at(frame.canvas[0]) + 256 * indexOfColour.at(frame.canvas[2]);
            double moment = shownHundredths * 10.0;
            bool right = frame.delayHundredths >= 2 && stretch + 1 < starts.size() &&
                         starts[stretch] <= moment && starts[stretch + 1] > moment;
            if (!right && wrongFrames++ == 0) {
                ADD_FAILURE() << "frame " << frames << " at " << moment << " ms, "
                              << frame.delayHundredths << " hundredths long, shows stretch "
                              << stretch;
            }
            ++frames;
            shownHundredths += frame.delayHundredths;
        });
        ASSERT_TRUE(played.read);
        EXPECT_GE(frames, 2);
        EXPECT_EQ(wrongFrames, 0);
        EXPECT_EQ(shownHundredths, std::lround(total / 10));
    }
}

// A screen with something in every colour it uses, for changes to stand out.
Screen Scene() {
    Screen screen = PlainScreen();
    for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) {
            screen.pixels[y * ScreenWidth + x] = static_cast<uint8_t>(1 + (x / 8 + y / 5) % 9);
        }
    }
    return screen;
}

void Paint(Screen& screen, int left, int top, int width, int height, uint8_t index) {
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            screen.pixels[y * ScreenWidth + x] = index;
        }
    }
}

struct ChangeCase {
    const char* name;
    Aspect aspect;
    bool byColour;                 // the change is one colour's level, not the pixels
    int left, top, width, height;  // of the stored frame
};

// Two screens that differ in two small patches: the second frame stores
// the rectangle around both and nothing else, keeps the first frame where
// it does not draw, and plays back as the second screen.
TEST_F(GifStreamTest, AFrameStoresOnlyTheRectangleThatChanged) {
    // Each pixel of the screen is two of the GIF's columns, and two rows
    // with square pixels; rows 50 to 62 of the screen are rows 120 to 150
    // at 4:3.
    const ChangeCase cases[] = {
        {.name = "pixels",
         .aspect = Aspect::SquarePixels,
         .byColour = false,
         .left = 200,
         .top = 100,
         .width = 32,
         .height = 26},
        {.name = "a colour's level",
         .aspect = Aspect::SquarePixels,
         .byColour = true,
         .left = 200,
         .top = 100,
         .width = 32,
         .height = 26},
        {.name = "pixels at 4:3",
         .aspect = Aspect::FourByThree,
         .byColour = false,
         .left = 200,
         .top = 120,
         .width = 32,
         .height = 31},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Entry 200 is used only where the patches are, so changing its
        // level changes only them.
        Screen before = Scene();
        if (c.byColour) {
            Paint(before, 100, 50, 7, 3, 200);
            Paint(before, 113, 60, 3, 3, 200);
        }
        Screen after = before;
        Paint(after, 100, 50, 7, 3, 200);
        Paint(after, 113, 60, 3, 3, 200);
        if (c.byColour) {
            after.dac[3 * 200] = 63;
            after.dac[3 * 200 + 2] = 0;
        }
        {
            GifStream gif(path_, c.aspect);
            gif.Show(before, 40);
            gif.Show(after, 40);
            std::string error;
            ASSERT_TRUE(gif.Close(error)) << error;
        }
        PlayedGif played = PlayGif(path_);
        ASSERT_TRUE(played.read);
        ASSERT_EQ(played.frames.size(), 2u);
        const PlayedFrame& second = played.frames[1];
        EXPECT_EQ(second.disposal, DISPOSE_DO_NOT);
        EXPECT_EQ(second.left, c.left);
        EXPECT_EQ(second.top, c.top);
        EXPECT_EQ(second.width, c.width);
        EXPECT_EQ(second.height, c.height);
        if (c.aspect == Aspect::SquarePixels) {
            for (int gifPixel = 0; gifPixel < 640 * 400; ++gifPixel) {
                int pixel = gifPixel / 640 / 2 * ScreenWidth + gifPixel % 640 / 2;
                ASSERT_EQ(played.frames[0].canvas[gifPixel], ColourOf(before, before.pixels[pixel]))
                    << "first frame, pixel " << pixel;
                ASSERT_EQ(second.canvas[gifPixel], ColourOf(after, after.pixels[pixel]))
                    << "second frame, pixel " << pixel;
            }
        } else {
            ASSERT_EQ(played.height, 480);
            // Outside the rectangle the first frame stays; inside, the patch.
            EXPECT_EQ(second.canvas[119 * 640 + 200], played.frames[0].canvas[119 * 640 + 200]);
            EXPECT_EQ(second.canvas[120 * 640 + 200], ColourOf(after, 200));
            EXPECT_EQ(second.canvas[125 * 640 + 213], ColourOf(after, 200));
            EXPECT_EQ(second.canvas[128 * 640 + 213], played.frames[0].canvas[128 * 640 + 213]);
        }
    }
}

}  // namespace
