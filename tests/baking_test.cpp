// The baker's PNG reader, from memory as the fuzz target feeds it: what it
// takes, what it refuses and under which rule.
#include "baking.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Stream buffer iterators skip no whitespace, so binary data comes through unchanged. A file that
// cannot be opened gives an empty vector, the same input as the Empty case below.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// libpng calls this for each piece of output. The io pointer is the vector that MakePng
// registered, so the pieces join up there in file order.
void Append(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A PNG of `height` rows, each of `rowBytes` bytes of `fill` (as the PNG packs
// them), with a palette of `paletteEntries` greys for colour type 3.
std::vector<uint8_t> MakePng(int width, int height, int bitDepth, int colourType, uint8_t fill = 0,
                             int paletteEntries = 4) {
    std::vector<uint8_t> file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &file, Append, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 bitDepth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (int i = 0; i < paletteEntries; ++i) {
        auto grey = static_cast<png_byte>(i);
        palette.push_back({grey, grey, grey});
    }
    // png_write_info writes the palette, so it has to be set before that call. Colour type 3 needs
    // one, and a grey PNG may not have one.
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette.data(), paletteEntries);
    }
    png_write_info(png, info);
    // The row size is rounded up to whole bytes: 7 pixels of 2 bits are 14 bits, so 2 bytes.
    std::vector<uint8_t> row(png_get_rowbytes(png, info), fill);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file;
}

// The signature and the header chunk, 33 bytes together, lie within the half that is kept, so the
// refusal comes from what is lost after them.
std::vector<uint8_t> CutShort(std::vector<uint8_t> file) {
    file.resize(file.size() / 2);
    return file;
}

struct PngCase {
    const char* name;
    std::vector<uint8_t> file;
    const char* rule;  // nullptr: read, `width` x `height`, every pixel `pixel`
    int width = 0;
    int height = 0;
    uint8_t pixel = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PngCase. A failure then shows the case's name instead of a dump of the struct's bytes.
void PrintTo(const PngCase& png, std::ostream* out) {
    *out << png.name;
}

const std::vector<PngCase>& PngCases() {
    // The side limit is tried on one axis at a time, the other side being 1: LargestSide wide is
    // read, and one more, wide or tall, is refused. The one-bit case asks for two palette entries
    // because one bit can only name indexes 0 and 1. Rgb and Grey are whole files, so their colour
    // type is what gets them refused.
    static const std::vector<PngCase> cases = {
        {.name = "EightBitIndexed",
         .file = MakePng(5, 3, 8, PNG_COLOR_TYPE_PALETTE, 3),
         .rule = nullptr,
         .width = 5,
         .height = 3,
         .pixel = 3},
        // 0b10 in every two bits: index 2 in each pixel, unpacked to a byte.
        {.name = "TwoBitIndexedUnpacked",
         .file = MakePng(7, 2, 2, PNG_COLOR_TYPE_PALETTE, 0xAA),
         .rule = nullptr,
         .width = 7,
         .height = 2,
         .pixel = 2},
        {.name = "OneBitIndexedUnpacked",
         .file = MakePng(9, 1, 1, PNG_COLOR_TYPE_PALETTE, 0xFF, 2),
         .rule = nullptr,
         .width = 9,
         .height = 1,
         .pixel = 1},
        {.name = "LargestSideTaken",
         .file = MakePng(baking::LargestSide, 1, 8, PNG_COLOR_TYPE_PALETTE),
         .rule = nullptr,
         .width = baking::LargestSide,
         .height = 1,
         .pixel = 0},
        // Past the limit libpng refuses the header, before it allocates rows.
        {.name = "WiderThanTheLimit",
         .file = MakePng(baking::LargestSide + 1, 1, 8, PNG_COLOR_TYPE_PALETTE),
         .rule = "readable source"},
        {.name = "TallerThanTheLimit",
         .file = MakePng(1, baking::LargestSide + 1, 8, PNG_COLOR_TYPE_PALETTE),
         .rule = "readable source"},
        {.name = "Rgb", .file = MakePng(4, 4, 8, PNG_COLOR_TYPE_RGB), .rule = "indexed image"},
        {.name = "Grey", .file = MakePng(4, 4, 8, PNG_COLOR_TYPE_GRAY), .rule = "indexed image"},
        {.name = "CutShort",
         .file = CutShort(MakePng(64, 64, 8, PNG_COLOR_TYPE_PALETTE, 1)),
         .rule = "readable source"},
        {.name = "Empty", .file = {}, .rule = "readable source"},
        {.name = "NotAPng",
         .file = {'G', 'I', 'F', '8', '9', 'a', 0, 0},
         .rule = "readable source"},
    };
    return cases;
}

class ReadIndexedPngTest : public testing::TestWithParam<PngCase> {};

TEST_P(ReadIndexedPngTest, TakesIndexedImagesAndNamesTheRuleOfAnyOther) {
    const PngCase& png = GetParam();
    baking::ReadImage read = baking::ReadIndexedPng(png.file);
    if (png.rule) {
        ASSERT_TRUE(read.broken);
        EXPECT_EQ(read.broken->rule, png.rule) << read.broken->detail;
        return;
    }
    // The message is evaluated only when the assertion fails, which is just when broken has
    // something to show.
    ASSERT_FALSE(read.broken) << read.broken->rule << ": " << read.broken->detail;
    EXPECT_EQ(read.image.width, png.width);
    EXPECT_EQ(read.image.height, png.height);
    // One byte a pixel and no padding between rows: the 7 x 2 case gives 14 bytes of 2, though its
    // file packs each row into 2 bytes.
    EXPECT_EQ(read.image.pixels,
              std::vector<uint8_t>(static_cast<size_t>(png.width * png.height), png.pixel));
}

INSTANTIATE_TEST_SUITE_P(Pngs, ReadIndexedPngTest, testing::ValuesIn(PngCases()),
                         [](const testing::TestParamInfo<PngCase>& info) {
                             // This becomes the end of the test's name, so it must be unique among
                             // the cases and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST(ReadIndexedPng, MemoryAndFileGiveTheCommittedTitleAlike) {
    std::string path = std::string(DUSKHORIZON_SOURCE_DIR) + "/assets/title.png";
    baking::ReadImage fromMemory = baking::ReadIndexedPng(ReadBytes(path));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    baking::ReadImage fromFile = baking::ReadIndexedPng(file);
    std::fclose(file);
    // Checked before the comparisons, because two refused reads could hold equal, empty images and
    // pass as alike.
    ASSERT_FALSE(fromMemory.broken);
    ASSERT_FALSE(fromFile.broken);
    EXPECT_EQ(fromMemory.image.pixels, fromFile.image.pixels);
    EXPECT_EQ(fromMemory.image.palette, fromFile.image.palette);
    EXPECT_FALSE(baking::BakePicture(fromMemory.image).broken);
}

}  // namespace
