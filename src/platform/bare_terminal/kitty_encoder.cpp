// The picture as one image of the kitty graphics protocol: its 320 x 200
// pixels in 24-bit colour, zlib-compressed, which the terminal scales to the
// picture's cells itself. Each frame that changes replaces the image in
// place (the same image and placement numbers); the picture's end deletes it.
#include <zlib.h>

#include <algorithm>
#include <array>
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

// The protocol's chunks carry at most 4096 bytes of base64 each.
constexpr size_t ChunkBytes = 4096;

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

        pixels_.resize(ScreenWidth * ScreenHeight * 3);
        for (int i = 0; i < ScreenWidth * ScreenHeight; ++i) {
            const uint8_t* levels = dac + 3 * screen[i];
            for (int channel = 0; channel < 3; ++channel) {
                pixels_[3 * i + channel] = EightBitLevel(levels[channel]);
            }
        }
        uLongf packedSize = compressBound(static_cast<uLong>(pixels_.size()));
        packed_.resize(packedSize);
        compress2(packed_.data(), &packedSize, pixels_.data(), static_cast<uLong>(pixels_.size()),
                  Z_BEST_SPEED);
        std::string data;
        AppendBase64(data, packed_.data(), packedSize);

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
                // Transmit and show, 24-bit, compressed, at the cursor without
                // moving it, over the area's cells; no answers.
                out += "a=T,f=24,o=z,s=" + std::to_string(ScreenWidth) +
                       ",v=" + std::to_string(ScreenHeight) + ",i=" + ImageId + ",p=" + ImageId +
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
    std::vector<uint8_t> pixels_, packed_;
};

}  // namespace

std::unique_ptr<PictureEncoder> MakeKittyEncoder() {
    return std::make_unique<KittyEncoder>();
}
