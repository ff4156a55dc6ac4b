// The run decoder on small fixtures, the embedded blocks, the scene
// preparation, and the build's refusal of artwork that breaks a rule.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/program.h"
#include "artwork/artwork.h"
#include "artwork/run_coding.h"
#include "artwork_rules.h"
#include "platform/shared/vga_colour.h"

namespace {

namespace fs = std::filesystem;
// 320 columns by 200 rows, one byte a pixel, so the pixel in row r and column c lies at r * 320 +
// c.
constexpr int Pixels = 64000;

// The artwork's files: the committed ones in assets/, and broken copies of
// them for the baker.
struct Image {
    int width = 0, height = 0;
    // The bytes of each row follow one another without padding. They are palette indices only
    // where the PNG is an 8-bit palette image.
    std::vector<uint8_t> pixels;
    std::vector<png_color> palette;
};

// Reads the samples as stored: the identity transform neither expands palette indices to RGB nor
// unpacks small depths. Tests can therefore compare and change indices directly.
Image ReadPng(const std::string& path) {
    Image image;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    image.width = static_cast<int>(png_get_image_width(png, info));
    image.height = static_cast<int>(png_get_image_height(png, info));
    png_bytepp rows = png_get_rows(png, info);
    // Rows are copied by their length in bytes rather than by width, so an image with several
    // bytes a pixel keeps its whole rows too.
    size_t rowBytes = png_get_rowbytes(png, info);
    for (int y = 0; y < image.height; ++y) {
        image.pixels.insert(image.pixels.end(), rows[y], rows[y] + rowBytes);
    }
    png_colorp colours;
    int count;
    // An image without a palette leaves `palette` empty. The entries found belong to libpng's own
    // structures, so they have to be copied before those are destroyed below.
    if (png_get_PLTE(png, info, &colours, &count)) {
        image.palette.assign(colours, colours + count);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return image;
}

// Stores the image as an 8-bit palette PNG whatever rules its content breaks. `pixels` must hold
// at least width * height bytes, as each row is taken from y * width.
void WritePng(const std::string& path, const Image& image) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette has to be set before png_write_info, which writes the chunks that come ahead of
    // the pixel data.
    png_set_PLTE(png, info, image.palette.data(), static_cast<int>(image.palette.size()));
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        png_write_row(png, image.pixels.data() + y * image.width);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// Binary mode keeps every byte as it is, which the UTF-8 and byte-for-byte tests need. A file that
// cannot be opened reads as an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Asset(const char* name) {
    return std::string(DUSKHORIZON_SOURCE_DIR) + "/assets/" + name;
}

// Runs are pairs of bytes, colour then count, hence size / 2 of them. The buffer starts as 0xEE,
// not 0, so that a pixel the decoder fails to write is not mistaken for the transparent
// background.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& runs) {
    std::vector<uint8_t> picture(Pixels, 0xEE);  // exactly the picture: ASan sees any overrun
    DecodeRuns(runs.data(), static_cast<int>(runs.size() / 2), picture.data());
    return picture;
}

// Runs: a background of 0 up to `at`, then the runs given, then 0 to the end.
std::vector<uint8_t> Around(int at, const std::vector<uint8_t>& runs) {
    std::vector<uint8_t> all;
    // A count is one byte, so a long background takes several runs: for `at` = 1910, seven runs of
    // 255 make 1785 and an eighth of 125 the rest. With `at` = 0 none is added. No run is added
    // after the given ones either; the zeros to the end are the decoder's work.
    for (int left = at; left > 0; left -= 255) {
        all.push_back(0);
        all.push_back(static_cast<uint8_t>(std::min(left, 255)));
    }
    all.insert(all.end(), runs.begin(), runs.end());
    return all;
}

TEST(DecodeRuns, ARunGoesOnFromTheEndOfOneRowToTheNext) {
    // The run starts at 5 * 320 + 310 = 1910 and ends before 1925 = 6 * 320 + 5: ten pixels at the
    // end of row 5 and five at the start of row 6.
    std::vector<uint8_t> picture = Decode(Around(5 * 320 + 310, {7, 15}));
    for (int column = 310; column < 320; ++column) {
        EXPECT_EQ(picture[5 * 320 + column], 7);
    }
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(picture[6 * 320 + column], 7);
    }
    EXPECT_EQ(picture[6 * 320 + 5], 0);
    EXPECT_EQ(picture[5 * 320 + 309], 0);
}

TEST(DecodeRuns, LongStretchesAreRunsOf255AndTheRest) {
    std::vector<uint8_t> stretch(Pixels, 0);
    std::memset(stretch.data() + 1000, 9, 300);
    std::vector<uint8_t> runs = EncodeRuns(stretch.data(), Pixels);
    // The 1000 zeros are 3 * 255 + 235 and the 300 nines are 255 + 45. Only these first 12 bytes
    // are spelled out; the round trip below covers the long background after them.
    std::vector<uint8_t> expected = {0, 255, 0, 255, 0, 255, 0, 235, 9, 255, 9, 45};
    ASSERT_GE(runs.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(runs.begin(), runs.begin() + 12), expected);
    EXPECT_EQ(Decode(runs), stretch);
}

TEST(DecodeRuns, ARunOfCountZeroWritesNothingAnywhere) {
    std::vector<uint8_t> runs = Around(100, {5, 10, 6, 20});
    std::vector<uint8_t> reference = Decode(runs);
    // The fixture is three runs, {0, 100}, {5, 10} and {6, 20}, six bytes in all, so the offsets
    // 0, 2, 4 and 6 are every place between whole runs, both ends included. Colour 123 occurs
    // nowhere else and would show if a count of 0 were taken for 1 or 256.
    for (size_t at : {size_t{0}, size_t{2}, runs.size() - 2, runs.size()}) {
        std::vector<uint8_t> withEmpty = runs;
        withEmpty.insert(withEmpty.begin() + static_cast<long>(at), {123, 0});
        EXPECT_EQ(Decode(withEmpty), reference) << "empty run at byte " << at;
    }
}

TEST(DecodeRuns, ShortRunsLeaveTheRestTransparentAndExcessIsDropped) {
    std::vector<uint8_t> shortRuns = {4, 200};
    std::vector<uint8_t> picture = Decode(shortRuns);
    EXPECT_EQ(picture[199], 4);
    EXPECT_EQ(picture[200], 0);
    EXPECT_EQ(picture[Pixels - 1], 0);

    // Three pixels are left when the run of 250 begins, so it has to be cut there, and the run of
    // 9 after it starts wholly past the end. The last pixel must still be 8.
    std::vector<uint8_t> tooMany = Around(Pixels - 3, {8, 250, 9, 255});
    picture = Decode(tooMany);
    EXPECT_EQ(picture[Pixels - 3], 8);
    EXPECT_EQ(picture[Pixels - 1], 8);
}

TEST(EmbeddedPicture, CoversTheScreenExactlyAndCodesBackToItself) {
    long covered = 0;
    for (int run = 0; run < PictureRunCount; ++run) {
        // An empty run would not change the sum checked below, so it has to be caught here.
        ASSERT_NE(PictureRuns[2 * run + 1], 0) << "run " << run;
        covered += PictureRuns[2 * run + 1];
    }
    EXPECT_EQ(covered, Pixels);
    std::vector<uint8_t> picture(Pixels);
    DecodeRuns(PictureRuns, PictureRunCount, picture.data());
    // Equal bytes after decoding and coding again mean that the embedded runs are exactly what the
    // coder makes, with no stretch split where it would not split it.
    std::vector<uint8_t> again = EncodeRuns(picture.data(), Pixels);
    EXPECT_EQ(again, std::vector<uint8_t>(PictureRuns, PictureRuns + 2 * PictureRunCount));
    // The passages from row to row fall inside runs of the transparent border.
    for (int row = 0; row < 200; ++row) {
        EXPECT_EQ(picture[row * 320], 0);
        EXPECT_EQ(picture[row * 320 + 319], 0);
    }
}

// The scene routines work through global buffer pointers. Each test aims them at vectors of its
// own, exactly one screen long and filled with 0xEE so that unwritten bytes show. The vectors die
// with the fixture, so the pointers have to be set anew before each test.
class ScenePreparation : public testing::Test {
  protected:
    void SetUp() override {
        PictureBuffer = picture_.data();
        BandBuffer = bands_.data();
        WorkBuffer = work_.data();
    }
    std::vector<uint8_t> picture_ = std::vector<uint8_t>(Pixels, 0xEE);
    std::vector<uint8_t> bands_ = std::vector<uint8_t>(Pixels, 0xEE);
    std::vector<uint8_t> work_ = std::vector<uint8_t>(Pixels, 0xEE);
};

TEST_F(ScenePreparation, BuildBandsStacksFourCopiesBelowAnUnshownRow) {
    BuildBands();
    auto row = [this](int r) {
        return std::vector<uint8_t>(&bands_[r * 320], &bands_[r * 320 + 320]);
    };
    auto bandRow = [](int r) {
        return std::vector<uint8_t>(&CloudBand[r * 320], &CloudBand[r * 320 + 320]);
    };
    EXPECT_EQ(row(0), std::vector<uint8_t>(320, 255));
    // Row 1 holds band row 0, row 50 holds band row 49, and row 51 starts the next copy. Below row
    // 0 there are 199 rows for four copies of 50, so the last copy ends at band row 48.
    for (int r = 1; r < 200; ++r) {
        ASSERT_EQ(row(r), bandRow((r - 1) % 50)) << "row " << r;
    }
    EXPECT_EQ(row(199), bandRow(48));
}

TEST_F(ScenePreparation, DecodePictureFillsEveryByteAndLoadWorkPaletteCopies) {
    DecodePicture();
    // The picture as drawn in assets/, not the embedded runs decoded once more:
    // a fault the coder and the decoder share shows here.
    EXPECT_EQ(picture_, ReadPng(Asset("title.png")).pixels);
    // Filled with a value no 6-bit level can have, so that an entry the copy leaves out cannot
    // match by chance.
    std::memset(WorkPalette, 0xEE, PaletteBytes);
    LoadWorkPalette();
    EXPECT_EQ(std::memcmp(WorkPalette, PicturePalette, PaletteBytes), 0);
    // Three bytes an entry put byte 21 at the red of entry 7, so these nine bytes pin entries 7, 8
    // and 9 in levels from 0 to 63.
    const uint8_t pulse[] = {38, 26, 0, 47, 44, 0, 63, 63, 63};
    EXPECT_EQ(std::memcmp(WorkPalette + 21, pulse, sizeof pulse), 0);
    EXPECT_EQ(WorkPalette[3 * 49], 63);
}

// --- The build refuses broken artwork -----------------------------------------

struct Breakage {
    const char* rule;  // what the baker's message names
    // Changes good copies in memory before they are written out for the baker. All three pieces
    // are passed to every case, so that one signature serves them all.
    void (*breakIt)(Image& title, Image& band, std::string& farewell);
};

// Each case should break the rule it names without tripping a neighbouring one. Band pixels are
// therefore changed in pairs 160 columns apart, which keeps the halves identical, and palette
// entries in both images, which keeps the palettes equal. The cases about the halves and the
// shared palette leave the partner alone on purpose.
const Breakage Breakages[] = {
    {"colours of the picture",
     [](Image& t, Image&, std::string&) { t.pixels[100 * 320 + 160] = 30; }},
    {"transparent border", [](Image& t, Image&, std::string&) { t.pixels[199 * 320 + 40] = 70; }},
    {"colours of the band",
     [](Image&, Image& b, std::string&) {
         b.pixels[20 * 320 + 50] = 9;
         b.pixels[20 * 320 + 210] = 9;
     }},
    {"black band edges",
     [](Image&, Image& b, std::string&) {
         // Columns 159 and 319 are the last ones of the left and the right half.
         b.pixels[30 * 320 + 159] = 20;
         b.pixels[30 * 320 + 319] = 20;
     }},
    {"identical halves",
     [](Image&, Image& b, std::string&) {
         uint8_t& pixel = b.pixels[25 * 320 + 250];
         // Picks whichever of two colours is not there already, so the pixel is sure to differ
         // from its partner at column 90.
         pixel = pixel == 10 ? 11 : 10;
     }},
    {"palette entries 0 to 49",
     [](Image& t, Image& b, std::string&) {
         t.palette[8].red = 255;
         b.palette[8].red = 255;
     }},
    {"6-bit levels",
     [](Image& t, Image& b, std::string&) {
         // 64 levels spread over 0 to 255 lie about 4 apart, so 1 falls between the first two.
         // Entry 100 is outside the entries 0 to 49 that have a rule of their own.
         t.palette[100].green = 1;
         b.palette[100].green = 1;
     }},
    {"one palette", [](Image&, Image& b, std::string&) { b.palette[120].red = 0; }},
    {"cloud bottoms dissolve",
     [](Image&, Image& b, std::string&) {
         for (int x = 20; x < 29; ++x) {  // nine pixels of one colour on the sky
             b.pixels[47 * 320 + x] = b.pixels[47 * 320 + x + 160] = 12;
             // Rows 48 and 49 are the band's last two. Clearing them under the nine pixels puts
             // sky directly below the run in row 47.
             b.pixels[48 * 320 + x] = b.pixels[48 * 320 + x + 160] = 0;
             b.pixels[49 * 320 + x] = b.pixels[49 * 320 + x + 160] = 0;
         }
     }},
    {"white on the rim",
     [](Image&, Image& b, std::string&) {
         for (int x : {40, 200})  // deep inside the big cloud
             b.pixels[38 * 320 + x] = 49;
     }},
    {"no lone outline pixel in the red",
     [](Image& t, Image&, std::string&) {
         // A dark dot on the ring, left of the black disc.
         t.pixels[100 * 320 + 70] = 1;
     }},
    {"size",
     [](Image&, Image& b, std::string&) {
         // WritePng follows the height, so the result is a well-formed PNG with a row too few;
         // only its size is wrong.
         b.height = 49;
         b.pixels.resize(49 * 320);
     }},
    {"no blink",
     [](Image&, Image&, std::string& f) { f.replace(f.find("\n. 0F\n"), 6, "\n. 8F\n"); }},
    {"farewell size", [](Image&, Image&, std::string& f) { f.erase(f.rfind('|') - 1, 1); }},
};

// --- The icons are the picture's own colours ----------------------------------

struct IconCase {
    const char* what;
    // Four bytes a pixel, red, green, blue and alpha; the length must be a multiple of 4, since
    // the width is worked out from it.
    std::vector<uint8_t> rgba;  // one row of pixels
    bool refused;
};

// Entry 8 (the emblem's yellow) in 8-bit levels, with an alpha.
std::vector<uint8_t> Yellow(uint8_t alpha) {
    // Entry 8 starts at byte 3 * 8 = 24. The palette holds 6-bit levels while an icon has 8-bit
    // ones, hence the conversion.
    return {EightBitLevel(PicturePalette[24]), EightBitLevel(PicturePalette[25]),
            EightBitLevel(PicturePalette[26]), alpha};
}

// The rows are built during static initialisation, so PicturePalette must already have its values
// by then.
const IconCase IconCases[] = {
    {"transparent and the emblem's yellow",
     [] {
         // The colour 1, 2, 3 is not one of the palette's, but with an alpha of 0 it must not
         // count.
         std::vector<uint8_t> row = {1, 2, 3, 0};
         std::vector<uint8_t> yellow = Yellow(255);
         row.insert(row.end(), yellow.begin(), yellow.end());
         return row;
     }(),
     false},
    {"half covered, as a smoothed edge is", Yellow(128), true},
    {"a colour between two of the palette's", {200, 10, 10, 255}, true},
    {"a cloud colour, which the picture never shows",
     [] {
         return std::vector<uint8_t>{EightBitLevel(PicturePalette[3 * 30]),
                                     EightBitLevel(PicturePalette[3 * 30 + 1]),
                                     EightBitLevel(PicturePalette[3 * 30 + 2]), 255};
     }(),
     true},
};

TEST(IconRule, TakesOnlyThePicturesColoursFullyOpaqueOrTransparent) {
    // The rule is given only the first PicturePaletteBytes bytes of the palette. A colour found
    // only beyond them has to be refused, as the case with entry 30 expects.
    std::vector<uint8_t> levels(PicturePalette, PicturePalette + PicturePaletteBytes);
    for (const IconCase& c : IconCases) {
        artwork_rules::RgbaPixels icon{static_cast<int>(c.rgba.size() / 4), 1, c.rgba};
        // CheckIcon returns a value when it finds a fault and nothing when the icon passes.
        EXPECT_EQ(artwork_rules::CheckIcon(icon, levels).has_value(), c.refused) << c.what;
    }
}

// A folder of its own for each run of the baker.
class BakerFolder : public testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart, and the fixture's
        // address keeps apart fixtures alive at once in one process.
        folder_ = fs::temp_directory_path() /
                  ("duskhorizon-baker-" + std::to_string(getpid()) + "-" +
                   std::to_string(testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   std::to_string(reinterpret_cast<uintptr_t>(this)));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Runs the baker on the files WriteAssets has put in the folder, so that call must come first.
    // Its error output goes through a file, since std::system hands back only a status; `errors`
    // is replaced as a whole.
    int Bake(std::string& errors) {
        std::string err = (folder_ / "stderr").string();
        std::string command = std::string(DUSKHORIZON_BAKER) + " " + Path("title.png") + " " +
                              Path("cloud_band.png") + " " + Path("farewell.txt") + " " +
                              Path("out.cpp") + " 2>" + err;
        int status = std::system(command.c_str());
        errors = ReadText(err);
        // std::system returns a wait status, which has to be unpacked. A baker that crashes gives
        // -1 or the shell's 128 plus the signal, never the 1 the tests take for a refusal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Path(const char* name) { return (folder_ / name).string(); }
    void WriteAssets(const Image& title, const Image& band, const std::string& farewell) {
        WritePng(Path("title.png"), title);
        WritePng(Path("cloud_band.png"), band);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the baker opens it.
        std::ofstream(Path("farewell.txt"), std::ios::binary) << farewell;
    }
    fs::path folder_;
};

class BakerTest : public BakerFolder, public testing::WithParamInterface<Breakage> {};

TEST_P(BakerTest, RefusesArtworkThatBreaksARuleAndNamesIt) {
    Image title = ReadPng(Asset("title.png"));
    Image band = ReadPng(Asset("cloud_band.png"));
    std::string farewell = ReadText(Asset("farewell.txt"));
    // The committed artwork is the starting point, so the one change made here is what the baker
    // has to object to.
    GetParam().breakIt(title, band, farewell);
    WriteAssets(title, band, farewell);
    std::string errors;
    EXPECT_EQ(Bake(errors), 1);
    EXPECT_NE(errors.find(std::string("artwork rule broken: ") + GetParam().rule),
              std::string::npos)
        << errors;
}

INSTANTIATE_TEST_SUITE_P(Rules, BakerTest, testing::ValuesIn(Breakages),
                         [](const testing::TestParamInfo<Breakage>& info) {
                             std::string name = info.param.rule;
                             for (char& c : name) {
                                 // Test names may hold only letters, digits and underscores:
                                 // "6-bit levels" becomes "6_bit_levels". The cast is needed
                                 // because isalnum is undefined for negative values, which a plain
                                 // char can have.
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// GoogleTest finds this through the type's namespace and uses it in failure messages; without it
// the parameter would be printed as raw bytes.
void PrintTo(const Breakage& breakage, std::ostream* out) {
    *out << breakage.rule;
}

// Malformed UTF-8 in place of one character of farewell.txt, where line 11
// is its first glyph row (block glyphs before column 30) and line 40 a colour row.
struct MalformedText {
    // Used unchanged as the test's name, so it may hold only letters and digits and must differ
    // from the others.
    const char* name;
    int line;
    int column;  // of the character replaced, counted in characters from 1
    // Ends at the first zero byte, so a sequence containing one cannot be given here.
    const char* bytes;
};

// C0 A0 and E0 80 A0 both carry the bits of 0x20, a blank, in more bytes than it needs, so a
// decoder that merely joins the bits would accept them. ED A0 80 is U+D800, a surrogate. E2 96 is
// a three-byte character without its third byte, and FF never occurs in UTF-8.
const MalformedText MalformedTexts[] = {
    {.name = "OverlongTwoByteBlank", .line = 11, .column = 30, .bytes = "\xC0\xA0"},
    {.name = "OverlongThreeByteBlank", .line = 11, .column = 30, .bytes = "\xE0\x80\xA0"},
    {.name = "Surrogate", .line = 11, .column = 30, .bytes = "\xED\xA0\x80"},
    {.name = "ContinuationByteAlone", .line = 11, .column = 30, .bytes = "\x80"},
    {.name = "BlockBrokenOffByABlank", .line = 11, .column = 30, .bytes = "\xE2\x96 "},
    {.name = "BlockCutOffByTheLineEnd", .line = 11, .column = 82, .bytes = "\xE2\x96"},
    {.name = "ByteThatStartsNothing", .line = 40, .column = 5, .bytes = "\xFF"},
};

// Where character `column` (from 1) of line `line` (from 1) starts, and its length.
std::pair<size_t, size_t> CharacterAt(const std::string& text, int line, int column) {
    size_t at = 0;
    for (int skipped = 1; skipped < line; ++skipped) {
        at = text.find('\n', at) + 1;
    }
    // Bytes after the first of a UTF-8 character have the form 10xxxxxx: 0x96 & 0xC0 is 0x80,
    // while a blank, 0x20, gives 0.
    auto continues = [&](size_t i) { return (static_cast<uint8_t>(text[i]) & 0xC0) == 0x80; };
    for (int skipped = 1; skipped < column; ++skipped) {
        // Leaves the first byte before testing, then passes over its continuation bytes, so a
        // block glyph of three bytes counts as one column.
        do {
            ++at;
        } while (continues(at));
    }
    size_t length = 1;
    // For E2 96 88 the length becomes 3. At the end of the text the index size() reads as a zero
    // byte, which stops the loop.
    while (continues(at + length)) {
        ++length;
    }
    return {at, length};
}

class MalformedFarewell : public BakerFolder, public testing::WithParamInterface<MalformedText> {};

TEST_P(MalformedFarewell, IsRefusedNamingTheLineAndColumn) {
    std::string farewell = ReadText(Asset("farewell.txt"));
    auto [at, length] = CharacterAt(farewell, GetParam().line, GetParam().column);
    // The whole character is replaced, so none of its old bytes can complete or follow the
    // malformed ones.
    farewell.replace(at, length, GetParam().bytes);
    WriteAssets(ReadPng(Asset("title.png")), ReadPng(Asset("cloud_band.png")), farewell);
    std::string errors;
    EXPECT_EQ(Bake(errors), 1);
    // The column is expected in characters, as CharacterAt counts it. A baker counting bytes would
    // report a larger number after the block glyphs earlier in the line.
    std::string expected = "artwork rule broken: farewell text: line " +
                           std::to_string(GetParam().line) + ", column " +
                           std::to_string(GetParam().column) + ": broken UTF-8";
    EXPECT_NE(errors.find(expected), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(Utf8, MalformedFarewell, testing::ValuesIn(MalformedTexts),
                         [](const testing::TestParamInfo<MalformedText>& info) {
                             return std::string(info.param.name);
                         });

void PrintTo(const MalformedText& text, std::ostream* out) {
    *out << text.name;
}

// Two runs of the generator, with the review sheet, each into a folder of
// its own; a build without the tools has no generator to run.
#ifdef DUSKHORIZON_DRAW_ARTWORK
class Generator : public testing::Test {
  protected:
    // Runs once for the suite, and its tests only read what the two runs left behind.
    static void SetUpTestSuite() {
        for (int run = 0; run < 2; ++run) {
            Runs[run] =
                fs::temp_directory_path() /
                ("duskhorizon-draw-" + std::to_string(getpid()) + "-" + std::to_string(run));
            fs::create_directories(Runs[run]);
            std::string folder = Runs[run].string();
            // The review sheet and the artwork go to the same folder, as Drawn looks for both
            // there.
            std::string command = std::string(DUSKHORIZON_DRAW_ARTWORK) + " --review " + folder +
                                  " " + folder + " >/dev/null";
            ExitCodes[run] = std::system(command.c_str());
        }
    }
    static void TearDownTestSuite() {
        for (const fs::path& run : Runs) {
            fs::remove_all(run);
        }
    }
    void SetUp() override {
        // The raw wait status is 0 only after a normal exit with 0, and the initial -1 fails too.
        // A fatal failure in SetUp keeps the test body from running, so no test reads files that
        // were not drawn.
        ASSERT_EQ(ExitCodes[0], 0);
        ASSERT_EQ(ExitCodes[1], 0);
    }
    static std::string Drawn(int run, const char* name) { return (Runs[run] / name).string(); }

    static inline fs::path Runs[2];
    static inline int ExitCodes[2] = {-1, -1};
};

constexpr const char* ReviewNames[] = {"title-frame-4x3.png", "cloud-band-4x3.png",
                                       "farewell-window-4x3.png", "farewell-terminal.png"};

// Compares decoded pixels and palettes, not file bytes, so a different compression of the same
// picture still passes.
void ExpectSamePicture(const Image& drawn, const Image& committed, const std::string& name) {
    EXPECT_EQ(drawn.width, committed.width) << name;
    EXPECT_EQ(drawn.height, committed.height) << name;
    EXPECT_EQ(drawn.pixels, committed.pixels) << name;
    // Has to stop here on a difference, as the loop indexes both palettes by the size of the
    // first. It leaves only this function; the caller goes on to the next picture.
    ASSERT_EQ(drawn.palette.size(), committed.palette.size()) << name;
    for (size_t i = 0; i < drawn.palette.size(); ++i) {
        EXPECT_EQ(drawn.palette[i].red, committed.palette[i].red) << name << " entry " << i;
        EXPECT_EQ(drawn.palette[i].green, committed.palette[i].green) << name << " entry " << i;
        EXPECT_EQ(drawn.palette[i].blue, committed.palette[i].blue) << name << " entry " << i;
    }
}

TEST_F(Generator, DrawsExactlyTheCommittedAssetsAndReviewSheet) {
    for (const char* name : {"title.png", "cloud_band.png"}) {
        ExpectSamePicture(ReadPng(Drawn(0, name)), ReadPng(Asset(name)), name);
    }
    EXPECT_EQ(ReadText(Drawn(0, "farewell.txt")), ReadText(Asset("farewell.txt")));
    for (const char* name : ReviewNames) {
        std::string committed = std::string(DUSKHORIZON_SOURCE_DIR) + "/docs/" + name;
        ExpectSamePicture(ReadPng(Drawn(0, name)), ReadPng(committed), name);
    }
    // Three times enlarged at 4:3, where a pixel is 1.2 times as tall as wide.
    Image frame = ReadPng(Drawn(0, "title-frame-4x3.png"));
    // 200 rows at 1.2 make 240, so the frame is 960 x 720; the band's 50 rows make 60, enlarged to
    // 180.
    EXPECT_EQ(frame.width, 3 * 320);
    EXPECT_EQ(frame.height, 3 * 240);
    EXPECT_EQ(ReadPng(Drawn(0, "cloud-band-4x3.png")).height, 3 * 60);
    // The window's text mode at the 4:3 it shows, and a terminal's 80 x 16
    // cells of its own shape.
    Image window = ReadPng(Drawn(0, "farewell-window-4x3.png"));
    // Multiplied crosswise, so that no division rounds a slightly wrong shape to the right one.
    EXPECT_EQ(window.width * 3, window.height * 4);
    Image terminal = ReadPng(Drawn(0, "farewell-terminal.png"));
    // Cells twice as tall as wide: with cells of 8 x 16 the picture would be 640 x 256, and 640 *
    // 32 equals 256 * 80.
    EXPECT_EQ(terminal.width * 2 * 16, terminal.height * 80);
}

TEST_F(Generator, WritesTheSameBytesEveryRun) {
    for (const char* name :
         {"title.png", "cloud_band.png", "farewell.txt", "title-frame-4x3.png",
          "cloud-band-4x3.png", "farewell-window-4x3.png", "farewell-terminal.png"}) {
        std::string first = ReadText(Drawn(0, name));
        // ReadText gives an empty string for a missing file, so two missing files would otherwise
        // compare as equal.
        EXPECT_FALSE(first.empty()) << name;
        EXPECT_EQ(first, ReadText(Drawn(1, name))) << name;
    }
}

#endif  // DUSKHORIZON_DRAW_ARTWORK

}  // namespace
