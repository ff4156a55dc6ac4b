// The picture as one image of the kitty graphics protocol: its 320 x 200
// pixels as a PNG of the frame's own palette (8 bits a pixel, a colour map of
// its 256 colours), which the terminal scales to the picture's cells itself.
// A third the bytes of the same pixels in 24-bit colour, zlib-compressed. Each frame that changes
// replaces the image in place (the same image and placement numbers); the picture's end deletes it.
#include <png.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "picture_encoder.h"
#include "platform/core/platform.h"
#include "platform/shared/vga_colour.h"

namespace {

constexpr std::string_view Base64Digits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void AppendBase64(std::string& out, const uint8_t* bytes, size_t count) {
    for (size_t at = 0; at < count; at += 3) {
        uint32_t group = uint32_t{bytes[at]} << 16;
        if (at + 1 < count) {
            group |= uint32_t{bytes[at + 1]} << 8;
        }
        if (at + 2 < count) {
            group |= bytes[at + 2];
        }
        out += Base64Digits[(group >> 18) & 63];
        out += Base64Digits[(group >> 12) & 63];
        out += at + 1 < count ? Base64Digits[(group >> 6) & 63] : '=';
        out += at + 2 < count ? Base64Digits[group & 63] : '=';
    }
}

// The protocol's chunks carry at most 4096 bytes of base64 each, and each
// but the last a multiple of four (whole groups of three bytes).
constexpr size_t ChunkBytes = 4096;
static_assert(ChunkBytes % 4 == 0);

// The frame as a PNG: its colour numbers under a colour map of the DAC's
// colours in 8 bits.
void WritePng(const uint8_t* screen, const uint8_t* dac, std::vector<uint8_t>& png) {
    std::array<uint8_t, DacBytes> colourMap;
    for (int i = 0; i < DacBytes; ++i) {
        colourMap[i] = EightBitLevel(dac[i]);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = ScreenWidth;
    image.height = ScreenHeight;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = DacEntries;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, screen, ScreenWidth, colourMap.data());
    png.resize(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, screen, ScreenWidth,
                                   colourMap.data())) {
        throw std::runtime_error(std::string("the frame as a PNG: ") + image.message);
    }
    png.resize(size);
}

class KittyEncoder : public PictureEncoder {
  public:
    void Fit(int columns, int rows, CellShape cell) override {
        area_ = PictureArea(columns, rows, cell);
        shownScreen_.clear();  // the screen is blank: the image goes again
    }

    std::string Encode(const uint8_t* screen, const uint8_t* dac) override {
        if (area_.columns == 0) {
            return {};
        }
        bool fresh = shownScreen_.empty();
        if (!fresh &&
            std::equal(screen, screen + ScreenWidth * ScreenHeight, shownScreen_.begin()) &&
            std::equal(dac, dac + DacBytes, shownDac_.begin())) {
            return {};
        }
        shownScreen_.assign(screen, screen + ScreenWidth * ScreenHeight);
        shownDac_.assign(dac, dac + DacBytes);

        WritePng(screen, dac, png_);
        std::string data;
        AppendBase64(data, png_.data(), png_.size());

        std::string out = "\x1b[?2026h";
        if (fresh) {
            // Black around the picture, as the half blocks draw it.
            out += "\x1b[48;5;16m\x1b[2J\x1b[0m";
        }
        out += "\x1b[" + std::to_string(area_.top + 1) + ";" + std::to_string(area_.left + 1) + "H";
        for (size_t at = 0; at < data.size(); at += ChunkBytes) {
            bool last = at + ChunkBytes >= data.size();
            out += "\x1b_G";
            if (at == 0) {
                // Transmit and show a PNG at the cursor without moving it,
                // over the area's cells; no answers.
                out += std::string("a=T,f=100,i=") + ImageId + ",p=" + ImageId +
                       ",c=" + std::to_string(area_.columns) + ",r=" + std::to_string(area_.rows) +
                       ",C=1,q=2,";
            }
            out += last ? "m=0;" : "m=1;";
            out.append(data, at, ChunkBytes);
            out += "\x1b\\";
        }
        out += "\x1b[?2026l";
        return out;
    }

    std::string Leave() override {
        shownScreen_.clear();
        return std::string("\x1b_Ga=d,d=I,i=") + ImageId + ",q=2\x1b\\";
    }

  private:
    static constexpr const char* ImageId = "7";

    CellArea area_{};
    std::vector<uint8_t> shownScreen_, shownDac_;
    std::vector<uint8_t> png_;
};

}  // namespace

std::unique_ptr<PictureEncoder> MakeKittyEncoder() {
    return std::make_unique<KittyEncoder>();
}
