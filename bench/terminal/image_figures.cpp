// Bytes a frame of each way of drawing the picture in a terminal, on frames
// of the real animation (the headless run), and the same frames written as
// PNG files for other encoders to be measured on (bench/terminal/
// image_figures.sh runs img2sixel and chafa on them):
//   duskhorizon-image-figures FOLDER COLUMNS ROWS CELL_WIDTH CELL_HEIGHT
// writes FOLDER/frame-N.png (the 320 x 200 frame), FOLDER/sixel-N.png (the
// frame as the sixel image's pixels), FOLDER/frame-0.six (the first frame's
// sixel bytes) and prints one line per encoder: its
// mean bytes for a whole frame, and for a frame as the animation sends it
// (the changes since the last), and the time it takes to encode one.
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "animation_frames.h"
#include "app/program.h"
#include "platform/bare_terminal/picture_encoder.h"
#include "platform/core/machine.h"
#include "platform/core/platform.h"
#include "platform/headless/headless_machine.h"
#include "platform/shared/vga_colour.h"

namespace {

void WriteRgbPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), image.message);
        std::exit(1);
    }
}

// The frame's pixels scaled as the sixel image scales them (each source
// pixel repeated evenly) to `width` x `height`.
std::vector<uint8_t> Scaled(const AnimationFrame& frame, int width, int height) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t colour =
                frame.screen[(y * ScreenHeight / height) * ScreenWidth + x * ScreenWidth / width];
            for (int channel = 0; channel < 3; ++channel) {
                rgb.push_back(EightBitLevel(frame.dac[3 * colour + channel]));
            }
        }
    }
    return rgb;
}

// The image size in a sixel image's raster attributes ("1;1;W;H).
bool SixelSize(const std::string& bytes, int& width, int& height) {
    size_t at = bytes.find("\"1;1;");
    return at != std::string::npos &&
           std::sscanf(bytes.c_str() + at, "\"1;1;%d;%d", &width, &height) == 2;
}

void Measure(const char* name, std::unique_ptr<PictureEncoder> encoder,
             const std::vector<AnimationFrame>& frames, int columns, int rows, CellShape cell) {
    double whole = 0, changes = 0;
    encoder->Fit(columns, rows, cell);
    auto began = std::chrono::steady_clock::now();
    for (const AnimationFrame& frame : frames) {
        changes +=
            static_cast<double>(encoder->Encode(frame.screen.data(), frame.dac.data()).size());
    }
    double milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    for (const AnimationFrame& frame : frames) {
        encoder->Fit(columns, rows, cell);
        whole += static_cast<double>(encoder->Encode(frame.screen.data(), frame.dac.data()).size());
    }
    std::printf("%s: %.0f bytes a whole frame, %.0f a frame as sent, %.2f ms a frame\n", name,
                whole / frames.size(), changes / frames.size(), milliseconds / frames.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s FOLDER COLUMNS ROWS CELL_WIDTH CELL_HEIGHT\n", argv[0]);
        return 2;
    }
    std::string folder = argv[1];
    int columns = std::atoi(argv[2]), rows = std::atoi(argv[3]);
    CellShape pixels{std::atoi(argv[4]) * CellUnitsPerPixel,
                     std::atoi(argv[5]) * CellUnitsPerPixel};
    // Frames 40 to 47: the clouds moving under the whole title.
    std::vector<AnimationFrame> frames = AnimationFrames(48);
    frames.erase(frames.begin(), frames.end() - 8);

    std::unique_ptr<PictureEncoder> sixel =
        MakeSixelEncoder(MakeHalfBlockEncoder(PictureColours::TrueColour));
    sixel->Fit(columns, rows, pixels);
    int width = 0, height = 0;
    std::string image = sixel->Encode(frames[0].screen.data(), frames[0].dac.data());
    if (FILE* file = std::fopen((folder + "/frame-0.six").c_str(), "wb")) {
        std::fwrite(image.data(), 1, image.size(), file);
        std::fclose(file);
    }
    if (!SixelSize(image, width, height)) {
        std::fprintf(stderr, "no sixel image at that size\n");
        return 1;
    }
    std::printf("sixel image: %d x %d pixels\n", width, height);
    for (size_t i = 0; i < frames.size(); ++i) {
        WriteRgbPng(folder + "/frame-" + std::to_string(i) + ".png", ScreenWidth, ScreenHeight,
                    Scaled(frames[i], ScreenWidth, ScreenHeight));
        WriteRgbPng(folder + "/sixel-" + std::to_string(i) + ".png", width, height,
                    Scaled(frames[i], width, height));
    }
    Measure("sixel", MakeSixelEncoder(MakeHalfBlockEncoder(PictureColours::TrueColour)), frames,
            columns, rows, pixels);
    Measure("kitty", MakeKittyEncoder(), frames, columns, rows, pixels);
    Measure("half blocks, 24-bit", MakeHalfBlockEncoder(PictureColours::TrueColour), frames,
            columns, rows, {});
    Measure("half blocks, 256 colours", MakeHalfBlockEncoder(PictureColours::Standard256), frames,
            columns, rows, {});
    Measure("half blocks, 16 colours", MakeHalfBlockEncoder(PictureColours::Sixteen), frames,
            columns, rows, {});
    return 0;
}
