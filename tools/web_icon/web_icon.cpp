// duskhorizon-web-icon TITLE.png ICON.png: cuts the web page's icon out of
// the title picture, the emblem at the heart of the red disc, as an RGBA PNG
// (the picture's transparent colour 0 stays transparent). Run by the web
// build; the same bytes every run.
#include <png.h>

#include <cstdio>
#include <vector>

#include "baking.h"

namespace {

// The square around the emblem's hub, between the two title words.
constexpr int IconLeft = 137;
constexpr int IconTop = 78;
constexpr int IconSide = 44;

constexpr uint8_t TransparentColour = 0;

std::vector<uint8_t> CutIcon(const baking::IndexedImage& title) {
    std::vector<uint8_t> rgba;
    rgba.reserve(IconSide * IconSide * 4);
    for (int y = IconTop; y < IconTop + IconSide; ++y) {
        for (int x = IconLeft; x < IconLeft + IconSide; ++x) {
            uint8_t entry = title.pixels[static_cast<size_t>(y) * title.width + x];
            artwork_rules::Rgb colour{};
            if (entry < title.palette.size()) {
                colour = title.palette[entry];
            }
            rgba.insert(rgba.end(), {colour[0], colour[1], colour[2],
                                     entry == TransparentColour ? uint8_t{0} : uint8_t{255}});
        }
    }
    return rgba;
}

bool WriteRgbaPng(const char* path, const std::vector<uint8_t>& rgba) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written = false;
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, IconSide, IconSide, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < IconSide; ++y) {
            png_write_row(png, rgba.data() + static_cast<size_t>(y) * IconSide * 4);
        }
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: duskhorizon-web-icon TITLE.png ICON.png\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    if (!file) {
        std::fprintf(stderr, "duskhorizon-web-icon: cannot open %s\n", argv[1]);
        return 1;
    }
    baking::ReadImage read = baking::ReadIndexedPng(file);
    std::fclose(file);
    const baking::IndexedImage& title = read.image;
    if (read.broken || title.width < IconLeft + IconSide || title.height < IconTop + IconSide) {
        std::fprintf(stderr, "duskhorizon-web-icon: %s is not the title picture\n", argv[1]);
        return 1;
    }
    if (!WriteRgbaPng(argv[2], CutIcon(title))) {
        std::fprintf(stderr, "duskhorizon-web-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
