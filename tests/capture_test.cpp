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
        {"--key 0:f12", 0, "\u2588"},
        {"--frames-max 5", 3, ""},
        {"--key 5:nosuchkey", 2, ""},
        {"--frobnicate", 2, ""},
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
    for (const char* arguments :
         {"--key 20:a --trace ''", "--key 20:a --gif ''",
          "--key 20:a --png 1:", "--key 20:a --dump-artwork ''", "--dump-artwork '' --key 20:a"}) {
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
    const std::string options = " --key 40:a --png 1:" + File("a1.png") +
                                " --png 45:" + File("a45.png") + " --gif " + File("a.gif") +
                                " --trace " + File("a.jsonl");
    ASSERT_EQ(Capture(options).exitCode, 0);
    std::string again = options;
    for (size_t at; (at = again.find("/a")) != std::string::npos;) {
        again.replace(at, 2, "/b");
    }
    ASSERT_EQ(Capture(again).exitCode, 0);
    for (const char* name : {"1.png", "45.png", ".gif", ".jsonl"}) {
        std::string first = ReadAll(File(std::string("a") + name));
        EXPECT_FALSE(first.empty()) << name;
        EXPECT_EQ(first, ReadAll(File(std::string("b") + name))) << name;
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

// Frames at 70.086 Hz, the hold and the wipe at their real length; the
// delays are whole hundredths whose running total stays right.
TEST_F(CaptureTest, TheGifPlaysAtTheDisplaysPace) {
    ASSERT_EQ(Capture("--key 20:a --gif " + File("run.gif")).exitCode, 0);
    int error = 0;
    GifFileType* gif = DGifOpenFileName(File("run.gif").c_str(), &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->SWidth, 320);
    EXPECT_EQ(gif->SHeight, 200);
    long total = 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
        GraphicsControlBlock control;
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
        EXPECT_GE(control.DelayTime, 1) << "frame " << i;
        total += control.DelayTime;
    }
    // 31 animation frames and ShutDown's clear, then 750 + 100 x 10 ms.
    double milliseconds = 32 * 1000.0 / 70.086 + 1750;
    EXPECT_EQ(total, std::lround(milliseconds / 10));
    DGifCloseFile(gif, &error);
}

}  // namespace
