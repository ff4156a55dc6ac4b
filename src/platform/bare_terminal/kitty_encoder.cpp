// The picture as one image of the kitty graphics protocol: its 320 x 200
// pixels as a PNG of the frame's own palette (8 bits a pixel, the colours it
// shows), which the terminal scales to the picture's cells itself: half the
// bytes of the same pixels in 24-bit colour, zlib-compressed. Each frame
// that changes replaces the image in place (the same image and placement
// numbers); the picture's end deletes it.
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

// The frame as a PNG: its colour numbers under a palette of the DAC's
// colours in 8 bits, unfiltered (the rows of colour numbers compress best
// as they are), at zlib's level 7 with all its memory: as small as an 8-bit
// PNG from ImageMagick in a third of the time level 9 takes (some 1.5 ms a
// frame against 4), for 1 % fewer bytes.
void WritePng(const uint8_t* screen, const uint8_t* dac, std::vector<uint8_t>& png) {
    png.clear();
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = writer ? png_create_info_struct(writer) : nullptr;
    if (!info || setjmp(png_jmpbuf(writer))) {
        png_destroy_write_struct(&writer, &info);
        throw std::runtime_error("the frame as a PNG: libpng failed");
    }
    png_set_write_fn(
        writer, &png,
        [](png_structp to, png_bytep bytes, png_size_t count) {
            auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(to));
            out->insert(out->end(), bytes, bytes + count);
        },
        nullptr);
    png_set_IHDR(writer, info, ScreenWidth, ScreenHeight, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Only the entries the frame shows, in the order first shown.
    std::array<int, DacEntries> index;
    index.fill(-1);
    std::array<png_color, DacEntries> palette;
    int used = 0;
    std::vector<uint8_t> pixels(screen, screen + ScreenWidth * ScreenHeight);
    for (uint8_t& pixel : pixels) {
        if (index[pixel] < 0) {
            palette[used] = {EightBitLevel(dac[3 * pixel]), EightBitLevel(dac[3 * pixel + 1]),
                             EightBitLevel(dac[3 * pixel + 2])};
            index[pixel] = used++;
        }
        pixel = static_cast<uint8_t>(index[pixel]);
    }
    png_set_PLTE(writer, info, palette.data(), used);
    png_set_filter(writer, 0, PNG_FILTER_NONE);
    png_set_compression_level(writer, 7);
    png_set_compression_mem_level(writer, 9);
    png_write_info(writer, info);
    for (int y = 0; y < ScreenHeight; ++y) {
        png_write_row(writer, pixels.data() + y * ScreenWidth);
    }
    png_write_end(writer, nullptr);
    png_destroy_write_struct(&writer, &info);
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
