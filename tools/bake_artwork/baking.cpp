#include "baking.h"

#include <png.h>

#include <cstring>
#include <utility>

#include "artwork/run_coding.h"
#include "broken_rule.h"

namespace baking {

namespace {

using artwork_rules::Broken;
using artwork_rules::RuleBroken;

constexpr int PicturePixels = artwork_rules::PictureWidth * artwork_rules::PictureHeight;

#ifdef DUSKHORIZON_FUZZING
// Mutants break libpng's rules by the thousand: it need not say so each time.
void QuietError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void QuietWarning(png_structp, png_const_charp) {}
constexpr png_error_ptr OnError = QuietError;
constexpr png_error_ptr OnWarning = QuietWarning;
#else
// libpng's own: it names what it could not read on stderr, before the refusal.
constexpr png_error_ptr OnError = nullptr;
constexpr png_error_ptr OnWarning = nullptr;
#endif

struct MemoryFile {
    std::span<const uint8_t> bytes;
    size_t at = 0;
};

// As libpng's own reader of a file: a file that ends early is a read error.
void ReadFromMemory(png_structp png, png_bytep out, size_t length) {
    auto* file = static_cast<MemoryFile*>(png_get_io_ptr(png));
    if (length > file->bytes.size() - file->at) {
        png_error(png, "Read Error");
    }
    std::memcpy(out, file->bytes.data() + file->at, length);
    file->at += length;
}

// Gives libpng its source of bytes.
using Connect = void (*)(png_structp png, void* source);

// All that libpng does that may end in its longjmp, which lands here: neither
// this frame nor the callbacks between hold an object with a destructor.
bool DecodePng(png_structp png, png_infop info, Connect connect, void* source) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_user_limits(png, LargestSide, LargestSide);
#ifdef DUSKHORIZON_FUZZING
    // Mutants rarely keep their checksums right; without this, few would get
    // past the first chunk to the rules.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
#endif
    connect(png, source);
    png_read_png(png, info, PNG_TRANSFORM_PACKING, nullptr);
    return true;
}

ReadImage ReadWith(Connect connect, void* source) {
    ReadImage read;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || !DecodePng(png, info, connect, source)) {
        read.broken = Broken("readable source", "not a PNG file libpng can read");
    } else if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE ||
               png_get_bit_depth(png, info) != 8) {
        read.broken = Broken("indexed image", "the PNG must be 8-bit indexed (colour type 3)");
    } else {
        IndexedImage& image = read.image;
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
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return read;
}

// The encoder's output, held to the coding rule before it goes into the
// program: full runs of 255 alone may repeat a colour, the runs cover the
// screen exactly and decode to the picture.
std::optional<RuleBroken> BakeRuns(const IndexedImage& picture, std::vector<uint8_t>& runs) {
    runs = EncodeRuns(picture.pixels.data(), PicturePixels);
    long covered = 0;
    for (size_t run = 0; run < runs.size(); run += 2) {
        int count = runs[run + 1];
        covered += count;
        bool sameAsNext = run + 2 < runs.size() && runs[run + 2] == runs[run];
        if (count == 0 || (sameAsNext && count != 255)) {
            return Broken("coding rule", "run %zu breaks the coding rule", run / 2);
        }
    }
    if (covered != PicturePixels) {
        return Broken("run counts", "the runs cover %ld pixels, must be 64000", covered);
    }
    std::vector<uint8_t> decoded(PicturePixels);
    DecodeRuns(runs.data(), static_cast<int>(runs.size() / 2), decoded.data());
    if (decoded != picture.pixels) {
        return Broken("coding rule", "the runs do not decode to the picture");
    }
    return std::nullopt;
}

}  // namespace

ReadImage ReadIndexedPng(std::span<const uint8_t> file) {
    MemoryFile memory{file};
    return ReadWith(
        [](png_structp png, void* source) { png_set_read_fn(png, source, ReadFromMemory); },
        &memory);
}

ReadImage ReadIndexedPng(std::FILE* file) {
    return ReadWith(
        [](png_structp png, void* source) { png_init_io(png, static_cast<std::FILE*>(source)); },
        file);
}

BakedPicture BakePicture(const IndexedImage& picture) {
    BakedPicture baked;
    baked.broken = artwork_rules::CheckPicture(Pixels(picture));
    if (baked.broken) {
        return baked;
    }
    artwork_rules::PaletteLevels palette = artwork_rules::SixBitPalette(picture.palette);
    baked.broken =
        palette.broken ? palette.broken : artwork_rules::CheckFixedPaletteEntries(palette.levels);
    if (baked.broken) {
        return baked;
    }
    baked.palette = std::move(palette.levels);
    baked.broken = BakeRuns(picture, baked.runs);
    return baked;
}

std::optional<RuleBroken> CheckBandImage(const IndexedImage& band, const IndexedImage& picture) {
    if (auto broken = artwork_rules::CheckBand(Pixels(band))) {
        return broken;
    }
    return artwork_rules::CheckOnePalette(picture.palette, band.palette);
}

}  // namespace baking
