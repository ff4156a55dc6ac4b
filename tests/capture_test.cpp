// duskhorizon-capture as its users run it: options, exit codes, and files
// that are the same bytes every time.
#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "artwork/artwork.h"
#include "headless_run.h"
#include "platform/core/platform.h"
#include "platform/scaler/screen_scaler.h"
#include "platform/shared/vga_colour.h"
#include "played_gif.h"
#include "recording.h"

// GCC says so with a macro, Clang as a feature.
#if defined(__SANITIZE_ADDRESS__)
#define DUSKHORIZON_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DUSKHORIZON_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A PNG as written: its pixels (an index or three levels each) and palette.
struct PngFile {
    bool read = false;
    int width = 0;
    int height = 0;
    int colourType = 0;
    std::vector<std::vector<uint8_t>> rows;
    std::vector<png_color> palette;
};

PngFile ReadPng(const std::string& path) {
    PngFile picture;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return picture;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        picture.width = static_cast<int>(png_get_image_width(png, info));
        picture.height = static_cast<int>(png_get_image_height(png, info));
        picture.colourType = png_get_color_type(png, info);
        png_bytepp rows = png_get_rows(png, info);
        size_t rowBytes = png_get_rowbytes(png, info);
        for (int y = 0; y < picture.height; ++y) {
            picture.rows.emplace_back(rows[y], rows[y] + rowBytes);
        }
        png_colorp colours = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &colours, &count) != 0) {
            picture.palette.assign(colours, colours + count);
        }
        picture.read = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return picture;
}

bool IsBlack(const png_color& colour) {
    return colour.red == 0 && colour.green == 0 && colour.blue == 0;
}

// The lines of what the tool said on standard error.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// With a key at frame 20 the program writes 31 frames; the hold comes
// after them, then the wipe, 100 steps of 10 ms.
constexpr int LastFrameWithKeyAt20 = 31;
constexpr double HoldStartWithKeyAt20 = LastFrameWithKeyAt20 * VgaRefreshMilliseconds;
constexpr double WipeStartWithKeyAt20 = HoldStartWithKeyAt20 + 750;

// One run of the tool with its output thrown away: its exit code, and its
// peak resident memory in kilobytes.
struct Peak {
    int exitCode;
    long kilobytes;
};

Peak RunForPeak(const std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>(DUSKHORIZON_CAPTURE)};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        int null = open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2; ++fd) {
            dup2(null, fd);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) {
        return {-1, 0};
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

class CaptureTest : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("duskhorizon-capture-test-" + std::to_string(::getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // `standardOutput`: a redirection of the shell for it; by default a file
    // that comes back as Outcome::out.
    Outcome Capture(const std::string& arguments, const std::string& standardOutput = "") {
        std::string out = (folder_ / "stdout").string();
        std::string err = (folder_ / "stderr").string();
        std::string command = std::string(DUSKHORIZON_CAPTURE) + " " + arguments + " " +
                              (standardOutput.empty() ? ">" + out : standardOutput) + " 2>" + err +
                              " </dev/null";
        int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
    }
    std::string File(const std::string& name) { return (folder_ / name).string(); }

    fs::path folder_;
};

TEST_F(CaptureTest, AWholeRunEndsWithTheFarewellOnStandardOutput) {
    Outcome run = Capture("--key 90:a");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    // 16 rows of the farewell screen, and the credit line's bullet on row 16.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 16);
    EXPECT_NE(run.out.find("\u2588"), std::string::npos);
    EXPECT_NE(run.out.rfind("\n\u25A0 "), std::string::npos);
}

TEST_F(CaptureTest, ExitCodesOfTheProgramAndOfTheTool) {
    struct Case {
        const char* arguments;
        int exitCode;
        const char* inOutput;
    } cases[] = {
        {"--no-vga", 1, "\u25A0 VGA REQUIRED\n"},
        {"--pool-bytes 150000", 1, "(41K) of additional memory REQUIRED"},
        {"--break-at 3", 255, "^C"},
        {"--key 0:f10", 0, "\u2588"},
        {"--key 0:f12 --frames-max 200", 3, ""},  // a key the program never reads
        {"--key 0:pause --key 9:a --key 10:a", 0, "\u2588"},
        {"--frames-max 5", 3, ""},
        {"--key 5:nosuchkey", 2, ""},
        {"--frobnicate", 2, ""},
        {"--help", 0, "--png-at MS:FILE"},
        {"--aspect 16:9", 2, ""},
    };
    for (const Case& c : cases) {
        Outcome run = Capture(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments;
        EXPECT_NE(run.out.find(c.inOutput), std::string::npos) << c.arguments << ": " << run.out;
    }
    EXPECT_NE(Capture("--frames-max 5").err.find("--frames-max"), std::string::npos);
}

// An empty FILE or DIR is a mistake on the command line, never "no file".
TEST_F(CaptureTest, AnEmptyPathIsABadCommandLine) {
    for (const char* arguments : {"--key 20:a --trace ''", "--key 20:a --gif ''",
                                  "--key 20:a --png 1:", "--key 20:a --png-at 5:",
                                  "--key 20:a --dump-artwork ''", "--dump-artwork '' --key 20:a"}) {
        Outcome run = Capture(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments;
        EXPECT_NE(run.err.find("usage: duskhorizon-capture"), std::string::npos) << arguments;
        EXPECT_TRUE(run.out.empty()) << arguments;
    }
}

// Output that did not reach its file is a failure (exit 2) that names the
// file, also where the loss only shows when the file is closed. /dev/full
// takes the bytes into its buffer and refuses them when they are flushed.
TEST_F(CaptureTest, LostOutputIsAFailureThatNamesWhatWasLost) {
    struct Case {
        const char* arguments;
        const char* standardOutput;
        const char* lost;
    } cases[] = {
        {"--key 20:a", ">/dev/full", "standard output: No space left on device"},
        {"--key 20:a", ">&-", "standard output: Bad file descriptor"},
        {"--key 20:a --trace /dev/full", "", "/dev/full: No space left on device"},
        {"--key 20:a --gif /dev/full", "", "/dev/full: No space left on device"},
        {"--key 20:a --png 10:/dev/full", "", "/dev/full: No space left on device"},
        {"--key 20:a --png-at 900:/dev/full", "", "/dev/full: No space left on device"},
        {"--key 20:a --aspect 4:3 --png 10:/dev/full", "", "/dev/full: No space left on device"},
        {"--key 20:a --trace /nonexistent/run.jsonl", "", "/nonexistent/run.jsonl: No such file"},
        {"--key 20:a --gif /nonexistent/run.gif", "", "/nonexistent/run.gif: No such file"},
        {"--key 20:a --png 10:/nonexistent/f.png", "", "/nonexistent/f.png: No such file"},
        // Stopped runs lose their output in the same way.
        {"--frames-max 5 --trace /dev/full", "", "/dev/full: No space left on device"},
    };
    for (const Case& c : cases) {
        Outcome run = Capture(c.arguments, c.standardOutput);
        EXPECT_EQ(run.exitCode, 2) << c.arguments << " " << c.standardOutput;
        EXPECT_NE(run.err.find(std::string("duskhorizon-capture: cannot write ") + c.lost),
                  std::string::npos)
            << c.arguments << " " << c.standardOutput << ": " << run.err;
    }
}

// Each block is checked once its file is closed: a disk that fills at the
// last flush loses the block as surely as one that is full from the start.
TEST_F(CaptureTest, DumpingIntoAFullDiskFails) {
    for (const char* block :
         {"picture_runs.bin", "cloud_band.bin", "palette.bin", "farewell.bin"}) {
        fs::path into = folder_ / ("into-" + std::string(block));
        fs::create_directories(into);
        fs::create_symlink("/dev/full", into / block);
        Outcome run = Capture("--dump-artwork " + into.string());
        EXPECT_EQ(run.exitCode, 2) << block;
        EXPECT_NE(run.err.find("duskhorizon-capture: cannot write " + (into / block).string() +
                               ": No space left on device"),
                  std::string::npos)
            << block << ": " << run.err;
    }
}

TEST_F(CaptureTest, DumpsTheEmbeddedBlocksExactly) {
    ASSERT_EQ(Capture("--dump-artwork " + folder_.string()).exitCode, 0);
    EXPECT_EQ(ReadAll(File("picture_runs.bin")),
              std::string(reinterpret_cast<const char*>(PictureRuns), PictureRunCount * 2));
    EXPECT_EQ(ReadAll(File("cloud_band.bin")),
              std::string(reinterpret_cast<const char*>(CloudBand), CloudBandBytes));
    EXPECT_EQ(ReadAll(File("palette.bin")),
              std::string(reinterpret_cast<const char*>(PicturePalette), PicturePaletteBytes));
    EXPECT_EQ(ReadAll(File("farewell.bin")),
              std::string(reinterpret_cast<const char*>(FarewellScreen), FarewellScreenBytes));
}

TEST_F(CaptureTest, TheSameOptionsGiveTheSameBytes) {
    for (const char* aspect : {"square", "4:3"}) {
        const std::string options =
            std::string(" --aspect ") + aspect + " --key 40:a --png 1:" + File("a1.png") +
            " --png 45:" + File("a45.png") + " --png-at 1500:" + File("a1500.png") + " --gif " +
            File("a.gif") + " --trace " + File("a.jsonl");
        ASSERT_EQ(Capture(options).exitCode, 0) << aspect;
        std::string again = options;
        for (size_t at; (at = again.find("/a")) != std::string::npos;) {
            again.replace(at, 2, "/b");
        }
        ASSERT_EQ(Capture(again).exitCode, 0) << aspect;
        for (const char* name : {"1.png", "45.png", "1500.png", ".gif", ".jsonl"}) {
            std::string first = ReadAll(File(std::string("a") + name));
            EXPECT_FALSE(first.empty()) << aspect << " " << name;
            EXPECT_EQ(first, ReadAll(File(std::string("b") + name))) << aspect << " " << name;
        }
    }
}

// The golden trace in tests/golden is written with this tool: what --trace
// writes must be the trace of the same run inside the tests, line for line.
TEST_F(CaptureTest, TheTraceFileIsTheTraceOfTheSameHeadlessRun) {
    ASSERT_EQ(Capture("--key 90:a --trace " + File("run.jsonl")).exitCode, 0);
    HeadlessScript script;
    script.trace = true;
    script.keys = {{90, BiosKey{'a', 0x1E}}};
    HeadlessResult result = RunHeadless(script, MainRoutine);
    EXPECT_TRUE(SameLines(result.trace, ReadAll(File("run.jsonl"))));
}

// Traced through a sink, a run hands each line over as soon as it is made:
// when a frame is shown, the lines up to its own write have gone, and the
// run keeps nothing of them.
TEST(TraceSink, EachLineGoesToTheSinkAsItIsMade) {
    HeadlessScript collecting;
    collecting.trace = true;
    collecting.keys = {{20, BiosKey{'a', 0x1E}}};
    std::string whole = RunHeadless(collecting, MainRoutine).trace;

    HeadlessScript streaming = collecting;
    std::string handed;
    bool eachOneLine = true;
    streaming.traceSink = [&](std::string_view line) {
        eachOneLine = eachOneLine && line.size() > 1 && line.find('\n') == line.size() - 1;
        handed += line;
    };
    std::string handedByFrame10;
    streaming.observer = [&](const DisplayEvent& event) {
        if (event.kind == DisplayEvent::GraphicsChanged && event.wholeScreen && event.frame == 10) {
            handedByFrame10 = handed;
        }
    };
    HeadlessResult result = RunHeadless(streaming, MainRoutine);
    EXPECT_EQ(result.trace, "");
    EXPECT_TRUE(eachOneLine);
    EXPECT_TRUE(SameLines(whole, handed));
    ASSERT_FALSE(handedByFrame10.empty());
    EXPECT_EQ(whole.compare(0, handedByFrame10.size(), handedByFrame10), 0);
    std::vector<std::string> lines = TraceLines(handedByFrame10);
    EXPECT_EQ(Op(lines.back()), "GraphicsWrite");
    EXPECT_EQ(Field(lines.back(), "frame"), "10");
}

// Started without standard output, the tool still writes its files whole:
// none of them takes standard output's place.
TEST_F(CaptureTest, WithoutStandardOutputTheTraceIsStillWhole) {
    Outcome run = Capture("--key 90:a --trace " + File("run.jsonl"), ">&-");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(SameLines(
        ReadAll(std::string(DUSKHORIZON_SOURCE_DIR) + "/tests/golden/key_at_frame_90.jsonl"),
        ReadAll(File("run.jsonl"))));
}

// A run that never ends (one that waits for a key that never comes) must not
// grow: the recordings go to their files as they are made, so many frames
// need no more memory than ten. The peak is set by what the tool allocates,
// not by how fast it runs.
TEST_F(CaptureTest, ALongRunNeedsNoMoreMemoryThanAShortOne) {
#ifdef DUSKHORIZON_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine";
#endif
    struct Case {
        const char* option;
        const char* file;
        int frames;  // enough for a few MB where each frame were kept
    } cases[] = {
        {"--gif", "run.gif", 500},
        {"--trace", "run.jsonl", 20000},
    };
    for (const Case& c : cases) {
        Peak shortRun = RunForPeak({"--frames-max", "10", c.option, File(c.file)});
        Peak longRun =
            RunForPeak({"--frames-max", std::to_string(c.frames), c.option, File(c.file)});
        ASSERT_EQ(shortRun.exitCode, 3) << c.option;
        ASSERT_EQ(longRun.exitCode, 3) << c.option;
        EXPECT_LT(longRun.kilobytes - shortRun.kilobytes, 2048)
            << c.option << ": " << shortRun.kilobytes << " KB for 10 frames, " << longRun.kilobytes
            << " KB for " << c.frames;
    }
}

// The PNG of frame 1 is the composed picture in the colours of that moment:
// the scene's palette, entry 8 not yet pulsed.
TEST_F(CaptureTest, APngShowsTheScreenInTheColoursOfTheMoment) {
    ASSERT_EQ(Capture("--frames-max 1 --png 1:" + File("f1.png")).exitCode, 3);
    std::FILE* file = std::fopen(File("f1.png").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    EXPECT_EQ(png_get_image_width(png, info), 320u);
    EXPECT_EQ(png_get_image_height(png, info), 200u);
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    ASSERT_EQ(count, 256);
    for (int entry = 0; entry < 256; ++entry) {
        for (int c = 0; c < 3; ++c) {
            int level = PicturePalette[3 * entry + c];
            int stored = c == 0   ? colours[entry].red
                         : c == 1 ? colours[entry].green
                                  : colours[entry].blue;
            ASSERT_EQ(stored, (level * 255 + 31) / 63) << "entry " << entry;
        }
    }
    png_bytepp rows = png_get_rows(png, info);
    for (int x = 0; x < 320; ++x) {
        ASSERT_EQ(rows[0][x], 0);  // the picture's own row 0
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
}

// The whole run at its own pace in a browser, at either shape: no delay
// under 2 hundredths (browsers play those as 10), and in all as long as the
// run: 31 animation frames and ShutDown's clear, then 750 + 100 x 10 ms,
// then the farewell's text screen for two seconds.
TEST_F(CaptureTest, TheGifPlaysAtTheDisplaysPace) {
    struct Case {
        const char* aspect;
        int width, height;
    } cases[] = {{"square", 640, 400}, {"4:3", 640, 480}};
    for (const Case& c : cases) {
        ASSERT_EQ(
            Capture(std::string("--aspect ") + c.aspect + " --key 20:a --gif " + File("run.gif"))
                .exitCode,
            0)
            << c.aspect;
        PlayedGif played = PlayGif(File("run.gif"));
        ASSERT_TRUE(played.read) << c.aspect;
        EXPECT_EQ(played.width, c.width) << c.aspect;
        EXPECT_EQ(played.height, c.height) << c.aspect;
        long total = 0;
        for (const PlayedFrame& frame : played.frames) {
            EXPECT_GE(frame.delayHundredths, 2) << c.aspect << ", at " << total;
            total += frame.delayHundredths;
        }
        double milliseconds =
            (LastFrameWithKeyAt20 + 1) * VgaRefreshMilliseconds + 1750 + TextScreenHeldMilliseconds;
        EXPECT_EQ(total, std::lround(milliseconds / 10)) << c.aspect;
    }
}

// At 4:3 the GIF keeps the screen's own colours: each of its rows is one of
// the screen's rows, in order, none left out, and as often as with square
// pixels or up to twice as often.
TEST_F(CaptureTest, TheGifAtFourByThreeRepeatsRowsWithoutNewColours) {
    ASSERT_EQ(Capture("--frames-max 1 --gif " + File("square.gif")).exitCode, 3);
    ASSERT_EQ(Capture("--frames-max 1 --aspect 4:3 --gif " + File("tall.gif")).exitCode, 3);
    PlayedGif square = PlayGif(File("square.gif"));
    PlayedGif tall = PlayGif(File("tall.gif"));
    ASSERT_TRUE(square.read && tall.read);
    ASSERT_EQ(tall.height, 480);
    // Runs of alike rows, each with its length: alike rows may stand in for
    // each other.
    auto runs = [](const PlayedGif& gif) {
        const std::vector<uint32_t>& canvas = gif.frames.back().canvas;
        std::vector<std::pair<std::vector<uint32_t>, int>> runs;
        for (int y = 0; y < gif.height; ++y) {
            std::vector<uint32_t> row(canvas.begin() + y * gif.width,
                                      canvas.begin() + (y + 1) * gif.width);
            if (!runs.empty() && runs.back().first == row) {
                ++runs.back().second;
            } else {
                runs.emplace_back(std::move(row), 1);
            }
        }
        return runs;
    };
    auto screenRuns = runs(square);
    auto tallRuns = runs(tall);
    ASSERT_EQ(tallRuns.size(), screenRuns.size());
    for (size_t i = 0; i < screenRuns.size(); ++i) {
        ASSERT_EQ(tallRuns[i].first, screenRuns[i].first) << "run " << i;
        EXPECT_GE(tallRuns[i].second, screenRuns[i].second) << "run " << i;
        EXPECT_LE(tallRuns[i].second, 2 * screenRuns[i].second) << "run " << i;
    }
}

// At 4:3 a PNG is what the window draws at 960 x 720 for the same screen.
TEST_F(CaptureTest, APngAtFourByThreeIsTheWindowsPicture) {
    ASSERT_EQ(Capture("--key 40:a --png 45:" + File("square.png")).exitCode, 0);
    ASSERT_EQ(Capture("--key 40:a --aspect 4:3 --png 45:" + File("tall.png")).exitCode, 0);
    PngFile square = ReadPng(File("square.png"));
    PngFile tall = ReadPng(File("tall.png"));
    ASSERT_TRUE(square.read && tall.read);
    ASSERT_EQ(tall.width, 960);
    ASSERT_EQ(tall.height, 720);
    ASSERT_EQ(tall.colourType, PNG_COLOR_TYPE_RGB);
    std::vector<uint8_t> screen;
    for (const std::vector<uint8_t>& row : square.rows) {
        screen.insert(screen.end(), row.begin(), row.end());
    }
    uint32_t palette[256] = {};
    for (size_t entry = 0; entry < square.palette.size(); ++entry) {
        const png_color& colour = square.palette[entry];
        palette[entry] = uint32_t{colour.red} << 16 | uint32_t{colour.green} << 8 | colour.blue;
    }
    ScreenScaler scaler;
    scaler.Resize(960, 720);
    std::vector<uint32_t> window(960 * 720);
    scaler.Draw(screen.data(), palette, window.data(), 960);
    for (int y = 0; y < 720; ++y) {
        for (int x = 0; x < 960; ++x) {
            const uint8_t* pixel = tall.rows[y].data() + 3 * x;
            uint32_t colour = uint32_t{pixel[0]} << 16 | uint32_t{pixel[1]} << 8 | pixel[2];
            ASSERT_EQ(colour, window[y * 960 + x]) << x << "," << y;
        }
    }
}

// --png-at saves what happens after the last whole-screen write: the hold,
// the picture with its clouds gone black, and the wipe closing in.
TEST_F(CaptureTest, APngAtAMomentShowsTheHoldAndTheWipe) {
    long inHold = std::lround(HoldStartWithKeyAt20 + 375);
    long inWipe = std::lround(WipeStartWithKeyAt20 + 505);  // 50 or 51 steps done
    ASSERT_EQ(
        Capture("--key 20:a --png " + std::to_string(LastFrameWithKeyAt20) + ":" +
                File("last.png") + " --png-at " + std::to_string(inHold) + ":" + File("hold.png") +
                " --png-at " + std::to_string(inWipe) + ":" + File("wipe.png"))
            .exitCode,
        0);
    PngFile last = ReadPng(File("last.png"));
    PngFile hold = ReadPng(File("hold.png"));
    PngFile wipe = ReadPng(File("wipe.png"));
    ASSERT_TRUE(last.read && hold.read && wipe.read);
    ASSERT_EQ(hold.palette.size(), 256u);
    EXPECT_EQ(hold.rows, last.rows);
    for (int entry = 9; entry <= 49; ++entry) {
        EXPECT_TRUE(IsBlack(hold.palette[entry])) << "cloud colour " << entry;
    }
    std::vector<uint8_t> cleared(320, 0);
    for (int y = 0; y < 200; ++y) {
        if (y < 50 || y >= 150) {
            EXPECT_EQ(wipe.rows[y], cleared) << "row " << y;
        } else if (y >= 52 && y < 148) {
            EXPECT_EQ(wipe.rows[y], last.rows[y]) << "row " << y;
        }
    }
    EXPECT_NE(wipe.rows[100], cleared);
}

// A moment that never comes is told, one line, and fails the run at its
// end; every other file is still written whole, and a frame past the
// animation's end is the text screen the run ended on.
TEST_F(CaptureTest, AFrameOrMomentOutOfRangeIsToldAndTheRestWritten) {
    Outcome run =
        Capture("--key 20:a --png 5:" + File("5.png") + " --png 900:" + File("900.png") +
                " --png-at 800:" + File("800ms.png") + " --png-at 5000:" + File("5000ms.png") +
                " --gif " + File("run.gif") + " --trace " + File("run.jsonl"));
    EXPECT_EQ(run.exitCode, 2);
    std::vector<std::string> told = Lines(run.err);
    ASSERT_EQ(told.size(), 1u) << run.err;
    EXPECT_EQ(told[0].rfind("duskhorizon-capture: nothing was shown at 5000 ms for " +
                                File("5000ms.png") + ": ",
                            0),
              0u)
        << told[0];
    EXPECT_FALSE(fs::exists(File("5000ms.png")));
    EXPECT_EQ(ReadPng(File("900.png")).width, 720);
    EXPECT_TRUE(ReadPng(File("5.png")).read);
    EXPECT_TRUE(ReadPng(File("800ms.png")).read);
    PlayedGif played = PlayGif(File("run.gif"));
    ASSERT_TRUE(played.read);
    long total = 0;
    for (const PlayedFrame& frame : played.frames) {
        total += frame.delayHundredths;
    }
    EXPECT_EQ(total, std::lround(((LastFrameWithKeyAt20 + 1) * VgaRefreshMilliseconds + 1750 +
                                  TextScreenHeldMilliseconds) /
                                 10));
    std::vector<std::string> trace = TraceLines(ReadAll(File("run.jsonl")));
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(Op(trace.back()), "final");
    EXPECT_EQ(Field(trace.back(), "exit"), "0");
    EXPECT_NE(run.out.find("\u2588"), std::string::npos);
}

// A frame's PNG is in that frame's own colours, the pulse and fade written
// after its pixels, as the display shows it for its refresh: the same
// picture as the moment in the middle of that refresh.
TEST_F(CaptureTest, APngOfAFrameIsInItsOwnColours) {
    for (int frame : {24, 25}) {
        long middle = std::lround((frame - 0.5) * VgaRefreshMilliseconds);
        ASSERT_EQ(
            Capture("--key 20:a --png " + std::to_string(frame) + ":" +
                    File("frame" + std::to_string(frame) + ".png") + " --png-at " +
                    std::to_string(middle) + ":" + File("moment" + std::to_string(frame) + ".png"))
                .exitCode,
            0);
    }
    PngFile frame24 = ReadPng(File("frame24.png"));
    PngFile frame25 = ReadPng(File("frame25.png"));
    PngFile moment25 = ReadPng(File("moment25.png"));
    ASSERT_TRUE(frame24.read && frame25.read && moment25.read);
    EXPECT_EQ(frame25.rows, moment25.rows);
    ASSERT_EQ(frame25.palette.size(), moment25.palette.size());
    for (size_t entry = 0; entry < frame25.palette.size(); ++entry) {
        EXPECT_EQ(frame25.palette[entry].red, moment25.palette[entry].red) << entry;
        EXPECT_EQ(frame25.palette[entry].green, moment25.palette[entry].green) << entry;
        EXPECT_EQ(frame25.palette[entry].blue, moment25.palette[entry].blue) << entry;
    }
    // The fade is under way: each frame has colours of its own.
    bool coloursDiffer = false;
    for (size_t entry = 9; entry <= 49; ++entry) {
        coloursDiffer = coloursDiffer || frame24.palette[entry].red != frame25.palette[entry].red ||
                        frame24.palette[entry].green != frame25.palette[entry].green;
    }
    EXPECT_TRUE(coloursDiffer);
}

// After the wipe the recordings show the farewell as the text screen draws
// it, the cursor below it blinking, for two seconds: a PNG of its own 720 x
// 400 pixels, and the GIF's last frames the same cells 8 pixels wide.
TEST_F(CaptureTest, TheRecordingsEndOnTheFarewellsTextScreen) {
    double textStart = (LastFrameWithKeyAt20 + 1) * VgaRefreshMilliseconds + 1750;
    long cursorShown = std::lround(textStart + 3 * VgaRefreshMilliseconds);
    long cursorHidden = std::lround(textStart + 11 * VgaRefreshMilliseconds);
    ASSERT_EQ(Capture("--key 20:a --gif " + File("run.gif") + " --png-at " +
                      std::to_string(cursorShown) + ":" + File("shown.png") + " --png-at " +
                      std::to_string(cursorHidden) + ":" + File("hidden.png"))
                  .exitCode,
              0);
    std::vector<uint8_t> text(4000);
    for (size_t i = 0; i < text.size(); i += 2) {
        text[i] = ' ';
        text[i + 1] = 0x07;
    }
    std::copy(FarewellScreen, FarewellScreen + FarewellScreenBytes, text.begin());
    for (auto [file, refresh] : {std::pair{"shown.png", 3}, {"hidden.png", 11}}) {
        SCOPED_TRACE(file);
        Screen expected = TextScreenAt(text.data(), 1, 17, static_cast<uint64_t>(refresh));
        PngFile png = ReadPng(File(file));
        ASSERT_TRUE(png.read);
        ASSERT_EQ(png.width, 720);
        ASSERT_EQ(png.height, 400);
        for (int y = 0; y < 400; ++y) {
            ASSERT_TRUE(std::equal(png.rows[y].begin(), png.rows[y].end(),
                                   expected.pixels.begin() + y * 720))
                << "row " << y;
        }
    }
    EXPECT_NE(ReadPng(File("shown.png")).rows, ReadPng(File("hidden.png")).rows);

    PlayedGif played = PlayGif(File("run.gif"));
    ASSERT_TRUE(played.read);
    // Whichever phase of the cursor's blink it ends on.
    Screen last = TextScreenAt(text.data(), 0, 0, 0);
    const std::vector<uint32_t>& canvas = played.frames.back().canvas;
    for (int y = 0; y < 400; ++y) {
        for (int x = y / 16 == 16 ? 8 : 0; x < 640; ++x) {
            uint8_t colour = last.pixels[y * 720 + x / 8 * 9 + x % 8];
            uint32_t rgb = uint32_t{EightBitLevel(VgaTextColours[colour][0])} << 16 |
                           uint32_t{EightBitLevel(VgaTextColours[colour][1])} << 8 |
                           EightBitLevel(VgaTextColours[colour][2]);
            ASSERT_EQ(canvas[y * 640 + x] & 0xFFFFFF, rgb) << x << ", " << y;
        }
    }
}

// A run that waits for a key nobody sends ends after 30 s of its time, and
// says so; a run whose script goes on longer is not cut short.
TEST_F(CaptureTest, ARunWithoutAnEndStopsAfterThirtySeconds) {
    Outcome waiting = Capture("--trace " + File("run.jsonl"));
    EXPECT_EQ(waiting.exitCode, 3);
    EXPECT_NE(waiting.err.find("still running 30 s after"), std::string::npos) << waiting.err;
    EXPECT_NE(waiting.err.find("--frames-max"), std::string::npos) << waiting.err;
    std::vector<std::string> writes = TraceOps(ReadAll(File("run.jsonl")), "GraphicsWrite");
    ASSERT_FALSE(writes.empty());
    int frames = std::stoi(Field(writes.back(), "frame"));
    EXPECT_GE(frames * VgaRefreshMilliseconds, 30000);
    EXPECT_LT((frames - 1) * VgaRefreshMilliseconds, 30000);

    struct Case {
        const char* arguments;
        int exitCode;
    } cases[] = {{"--key 2500:a", 0}, {"--break-at 2500", 255}, {"--frames-max 2500", 3}};
    for (const Case& c : cases) {
        Outcome run = Capture(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments;
        EXPECT_EQ(run.err.find("30 s"), std::string::npos) << c.arguments << ": " << run.err;
    }
}

}  // namespace
