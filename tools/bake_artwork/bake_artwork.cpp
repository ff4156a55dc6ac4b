// Bakes the artwork in assets/ into the program's constant blocks, and
// refuses (exit 1, naming the rule) when the artwork breaks a rule the
// animation relies on.
//
//   duskhorizon-bake-artwork TITLE.png CLOUD_BAND.png FAREWELL.txt OUT.cpp
#include <png.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "artwork/run_coding.h"
#include "platform/shared/text_encoding.h"

namespace {

constexpr int Width = 320;
constexpr int PictureHeight = 200;
constexpr int BandHeight = 50;
constexpr int PalettePixels = Width * PictureHeight;

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    std::vector<std::array<uint8_t, 3>> palette;  // 8-bit, as stored in the PNG
};

const char* currentFile = "";

[[noreturn]] void Refuse(const char* rule, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::fprintf(stderr, "duskhorizon-bake-artwork: %s: artwork rule broken: %s: ", currentFile,
                 rule);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::exit(1);
}

IndexedImage ReadIndexedPng(const char* path) {
    currentFile = path;
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        Refuse("readable source", "cannot open the file");
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        Refuse("readable source", "not a PNG file libpng can read");
    }
    png_init_io(png, file);
    png_read_png(png, info, PNG_TRANSFORM_PACKING, nullptr);
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE ||
        png_get_bit_depth(png, info) != 8) {
        Refuse("indexed image", "the PNG must be 8-bit indexed (colour type 3)");
    }
    IndexedImage image;
    image.width = static_cast<int>(png_get_image_width(png, info));
    image.height = static_cast<int>(png_get_image_height(png, info));
    png_bytepp rows = png_get_rows(png, info);
    for (int y = 0; y < image.height; ++y) {
        image.pixels.insert(image.pixels.end(), rows[y], rows[y] + image.width);
    }
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    for (int i = 0; i < count; ++i) {
        image.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return image;
}

void RequireSize(const IndexedImage& image, int width, int height) {
    if (image.width != width || image.height != height) {
        Refuse("size", "%d x %d, must be %d x %d", image.width, image.height, width, height);
    }
}

// --- Palette ------------------------------------------------------------------

int EightBitLevel(int sixBit) {
    return (sixBit * 255 + 31) / 63;
}

int SixBitLevel(int eightBit, int entry) {
    for (int level = 0; level < 64; ++level) {
        if (EightBitLevel(level) == eightBit) {
            return level;
        }
    }
    Refuse("6-bit levels", "entry %d has the 8-bit value %d, which is no 6-bit level", entry,
           eightBit);
}

// Entries 0 to 49: the pulse's two shades, white, the clouds' ramp.
std::array<int, 3> FixedEntry(int entry) {
    static const int low[10][3] = {{0, 0, 0},   {5, 0, 0},   {11, 0, 0},  {16, 0, 0},
                                   {22, 1, 0},  {27, 10, 0}, {33, 18, 0}, {38, 26, 0},
                                   {47, 44, 0}, {63, 63, 63}};
    if (entry < 10) {
        return {low[entry][0], low[entry][1], low[entry][2]};
    }
    if (entry == 49) {
        return {63, 63, 63};
    }
    int red = entry == 10 ? 7 : entry;
    int green = entry <= 21 ? 0 : (3 * entry - 64) / 2;
    int blue = entry <= 45 ? 0 : entry == 46 ? 3 : entry == 47 ? 6 : 10;
    return {red, green, blue};
}

std::vector<uint8_t> BakePalette(const IndexedImage& image) {
    if (image.palette.size() != 256) {
        Refuse("palette size", "%zu entries, must be 256", image.palette.size());
    }
    std::vector<uint8_t> levels;
    for (int entry = 0; entry < 256; ++entry) {
        for (int c = 0; c < 3; ++c) {
            levels.push_back(static_cast<uint8_t>(SixBitLevel(image.palette[entry][c], entry)));
        }
    }
    for (int entry = 0; entry < 50; ++entry) {
        std::array<int, 3> wanted = FixedEntry(entry);
        for (int c = 0; c < 3; ++c) {
            if (levels[3 * entry + c] != wanted[c]) {
                Refuse("palette entries 0 to 49", "entry %d is (%d, %d, %d), must be (%d, %d, %d)",
                       entry, levels[3 * entry], levels[3 * entry + 1], levels[3 * entry + 2],
                       wanted[0], wanted[1], wanted[2]);
            }
        }
    }
    return levels;
}

// --- Picture ------------------------------------------------------------------

bool PictureMayUse(int colour) {
    // 9 to 49 fade, 50 to 67 are spare blacks, 222 and 255 are unused whites.
    return colour <= 8 || (colour >= 68 && colour <= 221) || (colour >= 223 && colour <= 254);
}

void CheckPicture(const IndexedImage& picture) {
    RequireSize(picture, Width, PictureHeight);
    for (int i = 0; i < PalettePixels; ++i) {
        if (!PictureMayUse(picture.pixels[i])) {
            Refuse("colours of the picture", "pixel (%d, %d) has colour %d", i % Width, i / Width,
                   picture.pixels[i]);
        }
        int x = i % Width;
        int y = i / Width;
        bool border = y == 0 || y == PictureHeight - 1 || x == 0 || x == Width - 1;
        if (border && picture.pixels[i] != 0) {
            Refuse("transparent border",
                   "pixel (%d, %d) has colour %d; rows 0 and 199 and "
                   "columns 0 and 319 must be colour 0",
                   x, y, picture.pixels[i]);
        }
    }
}

std::vector<uint8_t> BakeRuns(const IndexedImage& picture) {
    std::vector<uint8_t> runs = EncodeRuns(picture.pixels.data(), PalettePixels);
    long covered = 0;
    for (size_t run = 0; run < runs.size(); run += 2) {
        int count = runs[run + 1];
        covered += count;
        bool sameAsNext = run + 2 < runs.size() && runs[run + 2] == runs[run];
        if (count == 0 || (sameAsNext && count != 255)) {
            Refuse("coding rule", "run %zu breaks the coding rule", run / 2);
        }
    }
    if (covered != PalettePixels) {
        Refuse("run counts", "the runs cover %ld pixels, must be 64000", covered);
    }
    std::vector<uint8_t> decoded(PalettePixels);
    DecodeRuns(runs.data(), static_cast<int>(runs.size() / 2), decoded.data());
    if (decoded != picture.pixels) {
        Refuse("coding rule", "the runs do not decode to the picture");
    }
    return runs;
}

// --- Cloud band -----------------------------------------------------------------

void CheckBand(const IndexedImage& band) {
    RequireSize(band, Width, BandHeight);
    for (int y = 0; y < BandHeight; ++y) {
        for (int x = 0; x < Width; ++x) {
            int colour = band.pixels[y * Width + x];
            if (colour != 0 && (colour < 10 || colour > 49)) {
                Refuse("colours of the band", "pixel (%d, %d) has colour %d; only 0 and 10 to 49",
                       x, y, colour);
            }
            bool edge = y < 2 || x == 0 || x == 159 || x == 160 || x == 319;
            if (edge && colour != 0) {
                Refuse("black band edges",
                       "pixel (%d, %d) has colour %d; rows 0 and 1 and "
                       "columns 0, 159, 160 and 319 must be 0",
                       x, y, colour);
            }
            if (x >= 160 && colour != band.pixels[y * Width + x - 160]) {
                Refuse("identical halves", "pixel (%d, %d) differs from (%d, %d)", x, y, x - 160,
                       y);
            }
        }
    }
}

// --- Farewell screen --------------------------------------------------------------

std::vector<char32_t> DecodeUtf8(const std::string& text, int lineNumber) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        int length = byte < 0x80 ? 1 : byte >> 5 == 6 ? 2 : byte >> 4 == 14 ? 3 : 4;
        char32_t c = length == 1 ? byte : byte & (0x3F >> length);
        if (i + length > text.size()) {
            Refuse("farewell text", "line %d: broken UTF-8", lineNumber);
        }
        for (int k = 1; k < length; ++k) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        out.push_back(c);
        i += length;
    }
    return out;
}

// The 80 characters between the '|' marks of one screen row.
std::vector<char32_t> ScreenRow(const std::string& line, int lineNumber) {
    std::vector<char32_t> row = DecodeUtf8(line, lineNumber);
    if (row.size() != 82 || row.front() != U'|' || row.back() != U'|') {
        Refuse("farewell size", "line %d must be '|', 80 characters, '|'", lineNumber);
    }
    return {row.begin() + 1, row.end() - 1};
}

std::vector<uint8_t> BakeFarewell(const char* path) {
    currentFile = path;
    std::ifstream in(path);
    if (!in) {
        Refuse("readable source", "cannot open the file");
    }
    std::map<char32_t, uint8_t> legend;
    std::vector<std::vector<char32_t>> glyphRows;
    std::vector<std::vector<char32_t>> colourRows;
    std::string section;
    std::string line;
    for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line == "legend" || line == "glyphs" || line == "colours") {
            section = line;
        } else if (section == "legend") {
            unsigned value = 0;
            if (line.size() != 4 || line[1] != ' ' ||
                std::sscanf(line.c_str() + 2, "%2x", &value) != 1) {
                Refuse("farewell legend", "line %d must be a letter, a blank, two hex digits",
                       lineNumber);
            }
            legend[static_cast<unsigned char>(line[0])] = static_cast<uint8_t>(value);
        } else if (section == "glyphs") {
            glyphRows.push_back(ScreenRow(line, lineNumber));
        } else if (section == "colours") {
            colourRows.push_back(ScreenRow(line, lineNumber));
        } else {
            Refuse("farewell text", "line %d stands outside a section", lineNumber);
        }
    }
    if (glyphRows.size() != 16 || colourRows.size() != 16) {
        Refuse("farewell size", "%zu glyph rows and %zu colour rows, must be 16 each",
               glyphRows.size(), colourRows.size());
    }
    std::vector<uint8_t> cells;
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 80; ++column) {
            std::optional<uint8_t> glyph = UnicodeToCp437(glyphRows[row][column]);
            if (!glyph) {
                Refuse("farewell glyphs", "row %d, column %d: U+%04X is no code page 437 glyph",
                       row, column, static_cast<unsigned>(glyphRows[row][column]));
            }
            auto attribute = legend.find(colourRows[row][column]);
            if (attribute == legend.end()) {
                Refuse("farewell legend", "row %d, column %d: letter not in the legend", row,
                       column);
            }
            if (attribute->second & 0x80) {
                Refuse("no blink", "row %d, column %d: attribute %02X sets the blink bit", row,
                       column, attribute->second);
            }
            cells.push_back(*glyph);
            cells.push_back(attribute->second);
        }
    }
    return cells;
}

// --- Output ----------------------------------------------------------------------

void WriteArray(std::ostream& out, const char* declaration, const std::vector<uint8_t>& bytes) {
    out << declaration << " = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
        out << (i % 20 == 0 ? "\n   " : "") << ' ' << static_cast<int>(bytes[i]) << ',';
    }
    out << "\n};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: duskhorizon-bake-artwork TITLE.png CLOUD_BAND.png FAREWELL.txt "
                     "OUT.cpp\n");
        return 2;
    }
    IndexedImage picture = ReadIndexedPng(argv[1]);
    CheckPicture(picture);
    std::vector<uint8_t> palette = BakePalette(picture);
    std::vector<uint8_t> runs = BakeRuns(picture);

    IndexedImage band = ReadIndexedPng(argv[2]);
    CheckBand(band);
    if (band.palette != picture.palette) {
        Refuse("one palette", "the band's palette differs from the picture's");
    }
    std::vector<uint8_t> farewell = BakeFarewell(argv[3]);

    std::ostringstream out;
    out << "// Baked from assets/ by duskhorizon-bake-artwork. Do not edit.\n"
        << "#include \"artwork/artwork.h\"\n\n";
    WriteArray(out, "const uint8_t PictureRuns[]", runs);
    out << "const int PictureRunCount = " << runs.size() / 2 << ";\n\n";
    WriteArray(out, "const uint8_t CloudBand[CloudBandBytes]", band.pixels);
    WriteArray(out, "const uint8_t PicturePalette[PicturePaletteBytes]", palette);
    WriteArray(out, "const uint8_t FarewellScreen[FarewellScreenBytes]", farewell);
    std::ofstream file(argv[4]);
    file << out.str();
    return file ? 0 : 1;
}
