// PNG (libpng) and GIF (giflib) files of shown screens.
#include <gif_lib.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "output_file.h"
#include "platform/core/platform.h"
#include "platform/shared/vga_colour.h"
#include "recording.h"

namespace {

struct Rectangle {
    int left = 0, top = 0, width = 0, height = 0;
};

uint32_t Rgb(const Screen& screen, int pixel) {
    const uint8_t* entry = screen.dac.data() + 3 * screen.pixels[pixel];
    return uint32_t{entry[0]} << 16 | uint32_t{entry[1]} << 8 | entry[2];
}

// The smallest rectangle outside which both screens look the same.
Rectangle ChangedArea(const Screen& before, const Screen& after) {
    int left = ScreenWidth, right = -1, top = ScreenHeight, bottom = -1;
    for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) {
            int pixel = y * ScreenWidth + x;
            if (Rgb(before, pixel) != Rgb(after, pixel)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        return {};
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

struct GifColours {
    explicit GifColours(const Screen& screen) {
        GifColorType colours[256];
        for (int entry = 0; entry < 256; ++entry) {
            colours[entry].Red = EightBitLevel(screen.dac[3 * entry]);
            colours[entry].Green = EightBitLevel(screen.dac[3 * entry + 1]);
            colours[entry].Blue = EightBitLevel(screen.dac[3 * entry + 2]);
        }
        map = GifMakeMapObject(256, colours);
    }
    ~GifColours() { GifFreeMapObject(map); }
    ColorMapObject* map;
};

bool PutLoopForever(GifFileType* gif) {
    static const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A',
                                              'P', 'E', '2', '.', '0'};
    static const GifByteType loop[] = {1, 0, 0};
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof application, application) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK &&
           EGifPutExtensionTrailer(gif) == GIF_OK;
}

bool PutFrame(GifFileType* gif, const Screen& screen, Rectangle area, int delayHundredths) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = delayHundredths;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    size_t length = EGifGCBToExtension(&control, extension);
    GifColours colours(screen);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
            GIF_OK ||
        EGifPutImageDesc(gif, area.left, area.top, area.width, area.height, false, colours.map) !=
            GIF_OK) {
        return false;
    }
    for (int y = area.top; y < area.top + area.height; ++y) {
        auto* line = const_cast<GifPixelType*>(screen.pixels.data() + y * ScreenWidth + area.left);
        if (EGifPutLine(gif, line, area.width) != GIF_OK) {
            return false;
        }
    }
    return true;
}

int GifWrite(GifFileType* gif, const GifByteType* bytes, int count) {
    static_cast<OutputFile*>(gif->UserData)->Write(bytes, static_cast<size_t>(count));
    return count;
}

// libpng's messages go into the problem rather than onto standard error.
[[noreturn]] void PngFailed(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

void PngWarned(png_structp, png_const_charp) {}

void PngWrite(png_structp png, png_bytep bytes, size_t count) {
    static_cast<OutputFile*>(png_get_io_ptr(png))->Write(bytes, count);
}

void PngFlush(png_structp) {}

}  // namespace

bool WritePng(const std::string& path, const Screen& screen, std::string& error) {
    OutputFile file;
    if (!file.Open(path)) {
        error = file.Problem();
        return false;
    }
    std::string message;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, PngFailed, PngWarned);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "cannot write " + path + ": libpng: " + message;
        return false;
    }
    png_set_write_fn(png, &file, PngWrite, PngFlush);
    png_set_IHDR(png, info, ScreenWidth, ScreenHeight, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (int entry = 0; entry < 256; ++entry) {
        colours[entry] = {EightBitLevel(screen.dac[3 * entry]),
                          EightBitLevel(screen.dac[3 * entry + 1]),
                          EightBitLevel(screen.dac[3 * entry + 2])};
    }
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    for (int y = 0; y < ScreenHeight; ++y) {
        png_write_row(png, screen.pixels.data() + y * ScreenWidth);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (!file.Close()) {
        error = file.Problem();
        return false;
    }
    return true;
}

GifStream::GifStream(std::string path) : path_(std::move(path)) {
    stretch_.pixels.assign(GraphicsMemoryBytes, 0);
    previous_.pixels.assign(GraphicsMemoryBytes, 0);
}

GifStream::~GifStream() {
    if (gif_) {
        EGifCloseFile(gif_, &gifError_);
    }
}

void GifStream::Show(const Screen& screen, double milliseconds) {
    if (stretchOpen_ && ChangedArea(stretch_, screen).width == 0) {
        stretchMilliseconds_ += milliseconds;
        return;
    }
    if (stretchOpen_) {
        PutStretch();
    }
    stretch_.pixels = screen.pixels;
    stretch_.dac = screen.dac;
    stretchMilliseconds_ = milliseconds;
    stretchOpen_ = true;
}

void GifStream::PutStretch() {
    bool first = !anyPut_;
    anyPut_ = true;
    if (first) {
        // The first frame's colours are the file's own.
        gif_ = file_.Open(path_) ? EGifOpen(&file_, GifWrite, &gifError_) : nullptr;
        ok_ = gif_ != nullptr;
        if (ok_) {
            EGifSetGifVersion(gif_, true);
            GifColours colours(stretch_);
            ok_ = EGifPutScreenDesc(gif_, ScreenWidth, ScreenHeight, 8, 0, colours.map) == GIF_OK &&
                  PutLoopForever(gif_);
        }
    }
    elapsed_ += stretchMilliseconds_;
    long end = std::lround(elapsed_ / 10.0);
    int delay = static_cast<int>(end - written_);
    written_ = end;
    // Once the file is lost, compressing more frames for it is wasted.
    ok_ = ok_ && !file_.Lost();
    if (ok_) {
        Rectangle area =
            first ? Rectangle{0, 0, ScreenWidth, ScreenHeight} : ChangedArea(previous_, stretch_);
        if (area.width == 0) {
            area = {0, 0, 1, 1};
        }
        ok_ = PutFrame(gif_, stretch_, area, delay);
    }
    std::swap(previous_, stretch_);
}

bool GifStream::Close(std::string& error) {
    if (stretchOpen_) {
        PutStretch();
        stretchOpen_ = false;
    }
    if (!anyPut_) {
        error = "nothing was shown in mode 13h, so there is no GIF to write";
        return false;
    }
    bool closed = gif_ && EGifCloseFile(gif_, &gifError_) == GIF_OK;
    gif_ = nullptr;
    // A failed write is the file's problem; anything else is giflib's.
    if (!file_.Close()) {
        error = file_.Problem();
        return false;
    }
    if (!ok_ || !closed) {
        error = "cannot write " + path_ + ": giflib: " + GifErrorString(gifError_);
        return false;
    }
    return true;
}
