// The picture as a sixel image, read back as a terminal draws it: the colour
// registers, the bands of six rows, the repeats; every pixel compared with
// the frame scaled to the cells' pixels, the rows and columns repeated
// evenly; only the rows of cells that changed sent again.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "platform/bare_terminal/picture_encoder.h"
#include "platform/core/machine.h"
#include "platform/core/platform.h"
#include "platform/headless/headless_machine.h"

namespace {

constexpr int Unknown = -1;

// A terminal's screen of pixels, drawn on by sixel images at the cursor.
struct SixelScreen {
    int cellWidth, cellHeight, width, height;
    std::vector<int> pixels;  // a colour as 0xRRGGBB in percent per channel (0x646464 white)
    int images = 0;
    int lastImageWidth = 0, lastImageHeight = 0, lastImageRow = 0;

    SixelScreen(int columns, int rows, int cw, int ch)
        : cellWidth(cw),
          cellHeight(ch),
          width(columns * cw),
          height(rows * ch),
          pixels(static_cast<size_t>(width) * height, Unknown) {}

    static int Number(std::string_view bytes, size_t& at) {
        int value = 0;
        while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') {
            value = value * 10 + (bytes[at++] - '0');
        }
        return value;
    }

    void Apply(std::string_view bytes) {
        int row = 0, column = 0;
        for (size_t at = 0; at < bytes.size();) {
            if (bytes.substr(at, 2) == "\x1b[") {
                at += 2;
                size_t start = at;
                while (at < bytes.size() && !(bytes[at] >= 0x40 && bytes[at] <= 0x7E)) {
                    ++at;
                }
                std::string_view parameters = bytes.substr(start, at - start);
                if (bytes[at] == 'H') {
                    size_t p = 0;
                    row = Number(parameters, p) - 1;
                    ++p;
                    column = Number(parameters, p) - 1;
                }
                ++at;
            } else if (bytes.substr(at, 2) == "\x1bP") {
                size_t end = bytes.find("\x1b\\", at);
                ASSERT_NE(end, std::string_view::npos);
                // A graphics new line after the last band would move the
                // cursor below the image, and scroll a terminal whose image
                // reaches its bottom row.
                EXPECT_NE(bytes[end - 1], '-') << "an image that ends in a new line";
                Image(bytes.substr(at + 2, end - at - 2), row, column);
                at = end + 2;
            } else {
                ++at;
            }
        }
    }

    void Image(std::string_view image, int row, int column) {
        size_t at = image.find('q');
        ASSERT_NE(at, std::string_view::npos);
        ++at;
        ASSERT_EQ(image[at], '"');
        ++at;
        Number(image, at);
        ++at;
        Number(image, at);
        ++at;
        lastImageWidth = Number(image, at);
        ++at;
        lastImageHeight = Number(image, at);
        lastImageRow = row;
        ++images;
        // A terminal takes whole bands of six rows, and one that reaches
        // into the last row scrolls the screen up.
        ASSERT_LE(row * cellHeight + (lastImageHeight + 5) / 6 * 6, height - cellHeight)
            << "an image whose bands reach into the screen's last row";
        std::map<int, int> registers;
        int colour = 0, x = 0, band = 0;
        int left = column * cellWidth, top = row * cellHeight;
        while (at < image.size()) {
            char c = image[at];
            if (c == '#') {
                ++at;
                int number = Number(image, at);
                if (at < image.size() && image[at] == ';') {
                    ++at;
                    ASSERT_EQ(Number(image, at), 2);
                    int rgb = 0;
                    for (int channel = 0; channel < 3; ++channel) {
                        ++at;
                        rgb = rgb << 8 | Number(image, at);
                    }
                    registers[number] = rgb;
                } else {
                    ASSERT_TRUE(registers.count(number)) << "register " << number << " undefined";
                    colour = registers[number];
                }
                continue;
            }
            int repeat = 1;
            if (c == '!') {
                ++at;
                repeat = Number(image, at);
                c = image[at];
            }
            if (c == '$') {
                x = 0;
            } else if (c == '-') {
                x = 0;
                band += 6;
            } else if (c >= '?' && c <= '~') {
                for (int i = 0; i < repeat; ++i, ++x) {
                    for (int bit = 0; bit < 6; ++bit) {
                        if ((c - '?') >> bit & 1) {
                            int px = left + x, py = top + band + bit;
                            ASSERT_LT(px, width);
                            ASSERT_LT(py, height);
                            pixels[static_cast<size_t>(py) * width + px] = colour;
                        }
                    }
                }
            }
            ++at;
        }
    }
};

struct Frame {
    std::vector<uint8_t> screen = std::vector<uint8_t>(ScreenWidth * ScreenHeight);
    std::vector<uint8_t> dac = std::vector<uint8_t>(DacBytes);

    int Percent(int entry) const {
        int rgb = 0;
        for (int channel = 0; channel < 3; ++channel) {
            rgb = rgb << 8 | (dac[3 * entry + channel] * 100 + 31) / 63;
        }
        return rgb;
    }
};

// The image's height: the area's; where the area reaches the screen's last
// row, the rows above that one, in whole bands of six.
int ImageHeight(const SixelScreen& screen, const CellArea& area) {
    bool reachesBottom = (area.top + area.rows) * screen.cellHeight == screen.height;
    if (!reachesBottom) {
        return area.rows * screen.cellHeight;
    }
    int height = (area.rows - 1) * screen.cellHeight;
    return height - height % 6;
}

// Where the screen's pixels inside the image are not the frame's, scaled
// with every source row and column shown evenly often: nothing when all is
// right.
std::string Fault(const SixelScreen& screen, const Frame& frame, const CellArea& area) {
    int left = area.left * screen.cellWidth, top = area.top * screen.cellHeight;
    int width = area.columns * screen.cellWidth, height = ImageHeight(screen, area);
    std::vector<int> rowsShown(ScreenHeight), columnsShown(ScreenWidth);
    for (int y = 0; y < height; ++y) {
        ++rowsShown[y * ScreenHeight / height];
    }
    for (int x = 0; x < width; ++x) {
        ++columnsShown[x * ScreenWidth / width];
    }
    auto [fewestRows, mostRows] = std::minmax_element(rowsShown.begin(), rowsShown.end());
    auto [fewestColumns, mostColumns] =
        std::minmax_element(columnsShown.begin(), columnsShown.end());
    if (*mostRows - *fewestRows > 1 || *mostColumns - *fewestColumns > 1) {
        return "rows or columns not shown evenly";
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int wanted = frame.Percent(
                frame.screen[(y * ScreenHeight / height) * ScreenWidth + x * ScreenWidth / width]);
            int shown = screen.pixels[static_cast<size_t>(top + y) * screen.width + left + x];
            if (shown != wanted) {
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " +
                       std::to_string(shown) + ", not " + std::to_string(wanted);
            }
        }
    }
    return "";
}

// A terminal of `columns` x `rows` cells, each `cellWidth` x `cellHeight`
// pixels.
struct Terminal {
    int columns, rows, cellWidth, cellHeight;

    CellShape Cell() const {
        return {cellWidth * CellUnitsPerPixel, cellHeight * CellUnitsPerPixel};
    }
    CellArea Area() const { return PictureArea(columns, rows, Cell()); }
    std::unique_ptr<PictureEncoder> FittedEncoder() const {
        std::unique_ptr<PictureEncoder> encoder =
            MakeSixelEncoder(MakeHalfBlockEncoder(PictureColours::TrueColour));
        encoder->Fit(columns, rows, Cell());
        return encoder;
    }
    SixelScreen Screen() const { return SixelScreen(columns, rows, cellWidth, cellHeight); }
};

Frame TestFrame() {
    Frame frame;
    for (int i = 0; i < DacEntries; ++i) {
        frame.dac[3 * i] = static_cast<uint8_t>(i % 64);
        frame.dac[3 * i + 1] = static_cast<uint8_t>((i * 7) % 64);
        frame.dac[3 * i + 2] = static_cast<uint8_t>(63 - i % 64);
    }
    // Bands of a few colours, with single pixels of others: runs and gaps.
    for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) {
            frame.screen[y * ScreenWidth + x] = static_cast<uint8_t>(
                (x * 7 + y * 13) % 97 == 0 ? 200 + x % 50 : (x / 40 + y / 25) * 9);
        }
    }
    return frame;
}

TEST(SixelEncoder, DrawsEveryPixelScaledEvenlyAndSendsOnlyTheRowsThatChanged) {
    // Cells of xterm's fonts: 7 x 15 (the area as wide as the terminal),
    // 9 x 17 and 6 x 13 (as tall).
    const Terminal cases[] = {{120, 45, 7, 15}, {100, 40, 9, 17}, {160, 50, 6, 13}};
    for (const Terminal& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        Frame frame = TestFrame();
        CellArea area = c.Area();
        std::unique_ptr<PictureEncoder> encoder = c.FittedEncoder();
        SixelScreen screen = c.Screen();
        std::string image = encoder->Encode(frame.screen.data(), frame.dac.data());
        // A '-' before the end starts a band below the image, which a
        // terminal at the screen's bottom scrolls up for.
        EXPECT_EQ(image.find("-\x1b\\"), std::string::npos) << "a '-' ends the image";
        screen.Apply(image);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        EXPECT_EQ(screen.lastImageWidth, area.columns * c.cellWidth);
        EXPECT_EQ(screen.lastImageHeight, ImageHeight(screen, area));
        EXPECT_GT(screen.lastImageHeight, (area.rows - 1) * c.cellHeight - 6);
        EXPECT_EQ(Fault(screen, frame, area), "");

        EXPECT_EQ(encoder->Encode(frame.screen.data(), frame.dac.data()), "");

        // A few rows near the middle change: only their cells' rows again.
        for (int x = 0; x < ScreenWidth; ++x) {
            frame.screen[101 * ScreenWidth + x] = 3;
        }
        std::string change = encoder->Encode(frame.screen.data(), frame.dac.data());
        screen.Apply(change);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        EXPECT_EQ(screen.images, 2);
        EXPECT_LT(screen.lastImageHeight, area.rows * c.cellHeight / 4);
        EXPECT_EQ(screen.lastImageHeight % c.cellHeight, 0);
        // And one to the bottom, which must end in whole bands there.
        frame.screen[199 * ScreenWidth + 5] = 4;
        screen.Apply(encoder->Encode(frame.screen.data(), frame.dac.data()));
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        EXPECT_EQ(Fault(screen, frame, area), "");
        EXPECT_EQ(Fault(screen, frame, area), "");

        // A colour changes: the rows that show it.
        frame.dac[3 * 9] = 63;
        screen.Apply(encoder->Encode(frame.screen.data(), frame.dac.data()));
        EXPECT_EQ(Fault(screen, frame, area), "");
    }
}

// The real animation's frames, whose bands show one to three source rows
// each, many colours side by side: every pixel read back as the frame's,
// whole frames and the changes between them.
TEST(SixelEncoder, DrawsEveryPixelOfTheAnimationsFrames) {
    std::vector<Frame> frames;
    HeadlessScript script;
    script.framesMax = 48;
    script.observer = [&](const DisplayEvent& event) {
        if (event.kind == DisplayEvent::GraphicsChanged && event.wholeScreen) {
            Frame frame;
            frame.screen.assign(GraphicsMemoryView(), GraphicsMemoryView() + GraphicsMemoryBytes);
            frame.dac.assign(DacView(), DacView() + DacBytes);
            frames.push_back(frame);
        }
    };
    RunHeadless(script, MainRoutine);
    ASSERT_GE(frames.size(), 48u);
    // The figures' terminal (1281 x 942 pixels), a small one (fewer pixel
    // rows than source rows: up to six source rows a band) and xterm's 9 x 17.
    const Terminal cases[] = {{190, 64, 7, 15}, {40, 15, 6, 12}, {100, 40, 9, 17}};
    for (const Terminal& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        CellArea area = c.Area();
        std::unique_ptr<PictureEncoder> encoder = c.FittedEncoder();
        SixelScreen screen = c.Screen();
        for (size_t index = 40; index < frames.size(); ++index) {
            const Frame& frame = frames[index];
            screen.Apply(encoder->Encode(frame.screen.data(), frame.dac.data()));
            ASSERT_FALSE(testing::Test::HasFatalFailure());
            ASSERT_EQ(Fault(screen, frame, area), "") << "frame " << index;
        }
        // A whole frame on a screen not drawn on yet: every pixel painted.
        SixelScreen fresh = c.Screen();
        encoder->Fit(c.columns, c.rows, c.Cell());
        fresh.Apply(encoder->Encode(frames[44].screen.data(), frames[44].dac.data()));
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        EXPECT_EQ(Fault(fresh, frames[44], area), "");
    }
}

// Where the cells' pixels are not known, the picture is drawn the other way.
TEST(SixelEncoder, WithoutTheCellsPixelsTheOtherEncoderDraws) {
    Frame frame = TestFrame();
    std::unique_ptr<PictureEncoder> encoder =
        MakeSixelEncoder(MakeHalfBlockEncoder(PictureColours::TrueColour));
    encoder->Fit(80, 25, {});
    std::string out = encoder->Encode(frame.screen.data(), frame.dac.data());
    EXPECT_EQ(out.find("\x1bP"), std::string::npos);
    EXPECT_NE(out.find("\u2580"), std::string::npos);
}

}  // namespace
