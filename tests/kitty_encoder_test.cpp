// The picture as a kitty graphics image, read back as the terminal reads it:
// the commands' keys, the chunks joined, the base64 and zlib undone, the
// pixels compared with the frame's own.
#include <gtest/gtest.h>
#include <png.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bare_terminal/picture_encoder.h"
#include "platform/core/platform.h"
#include "platform/shared/vga_colour.h"

namespace {

// One image as the commands in a frame's bytes give it.
struct KittyImage {
    std::map<std::string, std::string> keys;  // the first command's
    std::string payload;                      // the chunks' data, joined
    int commands = 0;
    bool more = true;    // the last chunk said more were to come
    std::string cursor;  // the last cursor position set before the first command
    bool cleared = false;
};

// Splits "a=T,f=24" at the commas and then each pair at its '='. The last pair has no comma after
// it, so the search gives npos: substr then takes the rest, and the whole view is removed, which
// ends the loop. A key that comes twice keeps its later value.
std::map<std::string, std::string> Keys(std::string_view control) {
    std::map<std::string, std::string> keys;
    while (!control.empty()) {
        size_t end = control.find(',');
        std::string_view pair = control.substr(0, end);
        size_t equals = pair.find('=');
        keys[std::string(pair.substr(0, equals))] = std::string(pair.substr(equals + 1));
        control.remove_prefix(end == std::string_view::npos ? control.size() : end + 1);
    }
    return keys;
}

KittyImage Read(std::string_view bytes) {
    KittyImage image;
    size_t at = 0;
    while ((at = bytes.find('\x1b', at)) != std::string_view::npos) {
        if (bytes.substr(at, 3) == "\x1b_G") {
            size_t end = bytes.find("\x1b\\", at);
            EXPECT_NE(end, std::string_view::npos) << "a command never ended";
            std::string_view body = bytes.substr(at + 3, end - at - 3);
            size_t semicolon = body.find(';');
            auto keys = Keys(body.substr(0, semicolon));
            if (image.commands++ == 0) {
                image.keys = keys;
            }
            std::string_view chunk = body.substr(semicolon + 1);
            EXPECT_LE(chunk.size(), 4096u) << "a chunk too long";
            // A terminal decodes each chunk alone: none may end inside a
            // group of four, and only the last may be padded.
            EXPECT_EQ(chunk.size() % 4, 0u) << "chunk " << image.commands << " splits a group";
            EXPECT_EQ(image.payload.find('='), std::string::npos)
                << "padding before chunk " << image.commands;
            EXPECT_TRUE(image.more) << "chunk " << image.commands << " after the last";
            image.more = keys.count("m") && keys["m"] == "1";
            image.payload += chunk;
            at = end + 2;
        } else if (bytes[at + 1] == '[') {
            size_t end = bytes.find_first_of("HJmhl", at);
            if (bytes[end] == 'H' && image.commands == 0) {
                image.cursor = std::string(bytes.substr(at + 2, end - at - 2));
            }
            image.cleared = image.cleared || bytes[end] == 'J';
            at = end + 1;
        } else {
            ++at;
        }
    }
    return image;
}

// Collects six bits a character and takes out a byte as soon as eight are there. "TWE=" gives 19,
// 22 and 4: after two digits 1238 >> 4 is 77, after the third the low byte of 79236 >> 2 is 97,
// and the two bits left over are dropped at the '='.
std::vector<uint8_t> Unbase64(std::string_view text) {
    std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> bytes;
    uint32_t group = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') {
            break;
        }
        group = (group << 6) | static_cast<uint32_t>(digits.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<uint8_t>(group >> bits));
        }
    }
    return bytes;
}

// The image's pixels as 8-bit red, green and blue, read as a PNG; its
// colour type in `colourType`.
std::vector<uint8_t> Pixels(const KittyImage& image, int* colourType = nullptr) {
    EXPECT_FALSE(image.more) << "the last chunk never came";
    std::vector<uint8_t> packed = Unbase64(image.payload);
    if (colourType && packed.size() > 25) {
        *colourType = packed[25];  // in the IHDR chunk, right after the signature
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, packed.data(), packed.size())) {
        ADD_FAILURE() << "not a PNG: " << png.message;
        return {};
    }
    EXPECT_EQ(png.width, static_cast<png_uint_32>(ScreenWidth));
    EXPECT_EQ(png.height, static_cast<png_uint_32>(ScreenHeight));
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
    EXPECT_TRUE(png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) << png.message;
    return pixels;
}

// Screen bytes are palette indices, and the palette has three bytes an entry, so pixel 17 takes
// its colour from bytes 51 to 53.
struct Frame {
    std::vector<uint8_t> screen = std::vector<uint8_t>(ScreenWidth * ScreenHeight);
    std::vector<uint8_t> dac = std::vector<uint8_t>(DacBytes);

    std::vector<uint8_t> Rgb() const {
        std::vector<uint8_t> rgb;
        for (uint8_t pixel : screen) {
            for (int channel = 0; channel < 3; ++channel) {
                rgb.push_back(EightBitLevel(dac[3 * pixel + channel]));
            }
        }
        return rgb;
    }
};

TEST(KittyEncoder, SendsTheWholePictureScaledToItsCellsReplacedInPlace) {
    Frame frame;
    for (int i = 0; i < DacEntries; ++i) {
        frame.dac[3 * i] = static_cast<uint8_t>(i % 64);
        frame.dac[3 * i + 1] = static_cast<uint8_t>((i * 7) % 64);
        frame.dac[3 * i + 2] = static_cast<uint8_t>(63 - i % 64);
    }
    // Noise, which compresses into more than one chunk.
    uint32_t seed = 12345;
    for (uint8_t& pixel : frame.screen) {
        seed = seed * 1103515245 + 12345;
        pixel = static_cast<uint8_t>(seed >> 24);
    }
    std::unique_ptr<PictureEncoder> encoder = MakeKittyEncoder();
    // 160 x 45 cells of 7 x 15 pixels: 4:3 is 129 columns, from column 16.
    CellArea area = PictureArea(160, 45, {7, 15});
    ASSERT_EQ(area.columns, 129);
    ASSERT_EQ(area.left, 15);
    std::string id;
    for (int fit = 1; fit <= 2; ++fit) {
        SCOPED_TRACE("fit " + std::to_string(fit));
        encoder->Fit(160, 45, {7, 15});
        KittyImage image = Read(encoder->Encode(frame.screen.data(), frame.dac.data()));
        EXPECT_TRUE(image.cleared);
        EXPECT_EQ(image.cursor, std::to_string(area.top + 1) + ";" + std::to_string(area.left + 1));
        EXPECT_EQ(image.keys["a"], "T");
        EXPECT_EQ(image.keys["f"], "100");  // a PNG
        EXPECT_EQ(image.keys.count("o"), 0u);
        EXPECT_EQ(image.keys["c"], std::to_string(area.columns));
        EXPECT_EQ(image.keys["r"], std::to_string(area.rows));
        EXPECT_EQ(image.keys["C"], "1");  // the cursor stays
        EXPECT_GT(image.commands, 1);     // more than one chunk
        int colourType = -1;
        EXPECT_EQ(Pixels(image, &colourType), frame.Rgb());
        EXPECT_EQ(colourType, 3) << "not indexed";
        id = image.keys["i"];

        EXPECT_EQ(encoder->Encode(frame.screen.data(), frame.dac.data()), "");
        frame.dac[3 * 17] = 63;
        KittyImage changed = Read(encoder->Encode(frame.screen.data(), frame.dac.data()));
        EXPECT_FALSE(changed.cleared);
        EXPECT_EQ(changed.keys["i"], id);
        EXPECT_EQ(changed.keys["p"], image.keys["p"]);  // the same placement: in place
        EXPECT_EQ(Pixels(changed), frame.Rgb());
        frame.dac[3 * 17] = 17;
    }
    std::string leave = encoder->Leave();
    EXPECT_NE(leave.find("a=d"), std::string::npos) << leave;
    EXPECT_NE(leave.find("i=" + id), std::string::npos) << leave;
}

}  // namespace
