// Bakes the artwork in assets/ into the program's constant blocks, and
// refuses (exit 1, naming the rule) when the artwork breaks a rule the
// animation relies on.
//
//   duskhorizon-bake-artwork TITLE.png CLOUD_BAND.png FAREWELL.txt OUT.cpp
#include <png.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "artwork/run_coding.h"
#include "artwork_rules.h"
#include "farewell_text.h"

namespace {

constexpr int PalettePixels = artwork_rules::PictureWidth * artwork_rules::PictureHeight;

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    std::vector<artwork_rules::Rgb> palette;  // 8-bit, as stored in the PNG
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

// --- Rules -------------------------------------------------------------------------

[[noreturn]] void Refuse(const artwork_rules::RuleBroken& broken) {
    Refuse(broken.rule.c_str(), "%s", broken.detail.c_str());
}

void Require(const std::optional<artwork_rules::RuleBroken>& broken) {
    if (broken) {
        Refuse(*broken);
    }
}

artwork_rules::IndexedPixels Pixels(const IndexedImage& image) {
    return {image.width, image.height, image.pixels};
}

std::vector<uint8_t> BakePalette(const IndexedImage& image) {
    artwork_rules::PaletteLevels palette = artwork_rules::SixBitPalette(image.palette);
    Require(palette.broken);
    Require(artwork_rules::CheckFixedPaletteEntries(palette.levels));
    return palette.levels;
}

// --- Picture -----------------------------------------------------------------------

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

// --- Farewell screen ---------------------------------------------------------------

std::vector<uint8_t> BakeFarewell(const char* path) {
    currentFile = path;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Refuse("readable source", "cannot open the file");
    }
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    artwork_rules::FarewellCells farewell = artwork_rules::ParseFarewell(text);
    Require(farewell.broken);
    return farewell.cells;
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
    Require(artwork_rules::CheckPicture(Pixels(picture)));
    std::vector<uint8_t> palette = BakePalette(picture);
    std::vector<uint8_t> runs = BakeRuns(picture);

    IndexedImage band = ReadIndexedPng(argv[2]);
    Require(artwork_rules::CheckBand(Pixels(band)));
    Require(artwork_rules::CheckOnePalette(picture.palette, band.palette));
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
