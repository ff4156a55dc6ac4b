// PNG (libpng) and GIF (giflib) files of shown screens.
#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "output_file.h"
#include "platform/core/platform.h"
#include "platform/display/dac_colours.h"
#include "platform/scaler/screen_scaler.h"
#include "platform/text_screen/text_screen.h"
#include "recording.h"

namespace {

// A PNG at 4:3 is the window's picture at three times 320 x 240, where its
// whole-multiple pass keeps the pixels crisp and its smooth pass only
// touches the seams between rows.
constexpr int FourByThreePngWidth = 960;
constexpr int FourByThreePngHeight = 720;
constexpr int GifWidth = 640;
constexpr int SquareGifHeight = 400;
constexpr int FourByThreeGifHeight = GifWidth * 3 / 4;

struct Rectangle {
    int left = 0, top = 0, width = 0, height = 0;
};

std::array<uint8_t, 768> EightBitColours(const Screen& screen) {
    std::array<uint8_t, 768> levels;
    for (int entry = 0; entry < DacEntries; ++entry) {
        Rgb colour = DacColour(screen.dac.data(), entry);
        levels[3 * entry] = colour.r;
        levels[3 * entry + 1] = colour.g;
        levels[3 * entry + 2] = colour.b;
    }
    return levels;
}

std::array<uint32_t, 256> RgbColours(const std::array<uint8_t, 768>& levels) {
    std::array<uint32_t, 256> colours;
    for (int entry = 0; entry < 256; ++entry) {
        colours[entry] = Xrgb({levels[3 * entry], levels[3 * entry + 1], levels[3 * entry + 2]});
    }
    return colours;
}

std::array<uint32_t, 256> RgbColours(const Screen& screen) {
    return DacColours<uint32_t>(screen.dac.data(), Xrgb);
}

bool LooksTheSame(const Screen& a, const Screen& b) {
    if (a.width != b.width || a.height != b.height) {
        return false;
    }
    if (a.pixels == b.pixels && a.dac == b.dac) {
        return true;
    }
    std::array<uint32_t, 256> coloursA = RgbColours(a);
    std::array<uint32_t, 256> coloursB = RgbColours(b);
    for (size_t pixel = 0; pixel < a.pixels.size(); ++pixel) {
        if (coloursA[a.pixels[pixel]] != coloursB[b.pixels[pixel]]) {
            return false;
        }
    }
    return true;
}

// Where two pictures look different: each pixel, and the smallest rectangle
// outside which they look the same (empty when they look alike).
struct Change {
    Rectangle area;
    std::vector<uint8_t> changed;  // 1 where the pixel looks different
};

Change ChangeBetween(const IndexedPicture& before, const IndexedPicture& after) {
    std::array<uint32_t, 256> coloursBefore = RgbColours(before.colours);
    std::array<uint32_t, 256> coloursAfter = RgbColours(after.colours);
    Change change;
    change.changed.resize(after.pixels.size());
    int left = after.width, right = -1, top = after.height, bottom = -1;
    for (int y = 0; y < after.height; ++y) {
        for (int x = 0; x < after.width; ++x) {
            int pixel = y * after.width + x;
            bool changed = coloursBefore[before.pixels[pixel]] != coloursAfter[after.pixels[pixel]];
            change.changed[pixel] = changed;
            if (changed) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right >= 0) {
        change.area = {left, top, right - left + 1, bottom - top + 1};
    }
    return change;
}

// The first frame: all of it.
Change WholePicture(const IndexedPicture& picture) {
    return {{0, 0, picture.width, picture.height}, std::vector<uint8_t>(picture.pixels.size(), 1)};
}

// The colour index that no changed pixel of the rectangle needs, to stand
// for the unchanged ones: runs of it pack to almost nothing. None when all
// are needed, or no pixel is unchanged.
int FreeIndex(const IndexedPicture& picture, const Change& change, Rectangle area) {
    bool used[256] = {};
    bool anyKept = false;
    for (int y = area.top; y < area.top + area.height; ++y) {
        for (int x = area.left; x < area.left + area.width; ++x) {
            int pixel = y * picture.width + x;
            anyKept = anyKept || !change.changed[pixel];
            used[picture.pixels[pixel]] = used[picture.pixels[pixel]] || change.changed[pixel];
        }
    }
    const bool* free = std::find(used, used + 256, false);
    return !anyKept || free == used + 256 ? NO_TRANSPARENT_COLOR : static_cast<int>(free - used);
}

struct GifColours {
    explicit GifColours(const std::array<uint8_t, 768>& levels) {
        GifColorType colours[256];
        for (int entry = 0; entry < 256; ++entry) {
            colours[entry] = {levels[3 * entry], levels[3 * entry + 1], levels[3 * entry + 2]};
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

// One frame: the changed rectangle of `picture` over the frame before,
// which stays where the rectangle is transparent. Colours the file already
// has are not repeated.
bool PutFrame(GifFileType* gif, const IndexedPicture& picture, const Change& change,
              int delayHundredths, const std::array<uint8_t, 768>& fileColours) {
    // A frame that changes nothing still lasts its delay: one pixel, kept.
    Rectangle area = change.area.width > 0 ? change.area : Rectangle{0, 0, 1, 1};
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = delayHundredths;
    control.TransparentColor = FreeIndex(picture, change, area);
    GifByteType extension[4];
    size_t length = EGifGCBToExtension(&control, extension);
    GifColours colours(picture.colours);
    ColorMapObject* ownColours = picture.colours == fileColours ? nullptr : colours.map;
    // giflib drops its copy of the frame before's own colours, unfreed, when
    // a frame has none.
    if (!ownColours && gif->Image.ColorMap) {
        GifFreeMapObject(gif->Image.ColorMap);
        gif->Image.ColorMap = nullptr;
    }
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
            GIF_OK ||
        EGifPutImageDesc(gif, area.left, area.top, area.width, area.height, false, ownColours) !=
            GIF_OK) {
        return false;
    }
    std::vector<GifPixelType> line(static_cast<size_t>(area.width));
    for (int y = area.top; y < area.top + area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            int pixel = y * picture.width + area.left + x;
            bool kept = control.TransparentColor != NO_TRANSPARENT_COLOR && !change.changed[pixel];
            line[x] =
                kept ? static_cast<GifPixelType>(control.TransparentColor) : picture.pixels[pixel];
        }
        if (EGifPutLine(gif, line.data(), area.width) != GIF_OK) {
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

// Graphics memory's own pixels, in the palette of the moment.
void PutIndexedPng(png_structp png, png_infop info, const Screen& screen) {
    png_set_IHDR(png, info, static_cast<png_uint_32>(screen.width),
                 static_cast<png_uint_32>(screen.height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::array<uint8_t, 768> levels = EightBitColours(screen);
    png_color colours[256];
    for (int entry = 0; entry < 256; ++entry) {
        colours[entry] = {levels[3 * entry], levels[3 * entry + 1], levels[3 * entry + 2]};
    }
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    for (int y = 0; y < screen.height; ++y) {
        png_write_row(png, screen.pixels.data() + y * screen.width);
    }
}

// The window's picture, in the colours its smooth pass blends.
void PutFourByThreePng(png_structp png, png_infop info, const Screen& screen) {
    ScreenScaler scaler(screen.width, screen.height);
    scaler.Resize(FourByThreePngWidth, FourByThreePngHeight);
    std::array<uint32_t, 256> palette = RgbColours(screen);
    std::vector<uint32_t> picture(size_t{FourByThreePngWidth} * FourByThreePngHeight);
    scaler.Draw(screen.pixels.data(), palette.data(), picture.data(), FourByThreePngWidth);
    png_set_IHDR(png, info, FourByThreePngWidth, FourByThreePngHeight, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t{FourByThreePngWidth} * 3);
    for (int y = 0; y < FourByThreePngHeight; ++y) {
        const uint32_t* pixels = picture.data() + size_t{FourByThreePngWidth} * y;
        for (int x = 0; x < FourByThreePngWidth; ++x) {
            row[3 * x] = static_cast<png_byte>(pixels[x] >> 16);
            row[3 * x + 1] = static_cast<png_byte>(pixels[x] >> 8);
            row[3 * x + 2] = static_cast<png_byte>(pixels[x]);
        }
        png_write_row(png, row.data());
    }
}

// The GIF's column for each of its 640: mode 13h's pixels twice, the text
// screen's cells without their ninth column.
const std::vector<uint16_t>& GifColumns(const Screen& screen) {
    static const std::vector<uint16_t> graphics = NearestSamples(ScreenWidth, GifWidth);
    static const std::vector<uint16_t> text = [] {
        std::vector<uint16_t> columns(GifWidth);
        for (int x = 0; x < GifWidth; ++x) {
            columns[x] = static_cast<uint16_t>(x / 8 * TextCellWidth + x % 8);
        }
        return columns;
    }();
    return screen.width == TextScreenWidth ? text : graphics;
}

// The screen as the GIF shows it.
void DrawIndexed(const Screen& screen, Aspect aspect, IndexedPicture& picture) {
    picture.colours = EightBitColours(screen);
    picture.width = GifWidth;
    picture.height = aspect == Aspect::SquarePixels ? SquareGifHeight : FourByThreeGifHeight;
    const std::vector<uint16_t>& columns = GifColumns(screen);
    std::vector<uint16_t> rows = NearestSamples(screen.height, picture.height);
    picture.pixels.resize(size_t{GifWidth} * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* row = screen.pixels.data() + size_t{rows[y]} * screen.width;
        uint8_t* out = picture.pixels.data() + static_cast<size_t>(y) * GifWidth;
        for (int x = 0; x < GifWidth; ++x) {
            out[x] = row[columns[x]];
        }
    }
}

}  // namespace

bool WritePng(const std::string& path, const Screen& screen, Aspect aspect, std::string& error) {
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
    if (aspect == Aspect::SquarePixels) {
        PutIndexedPng(png, info, screen);
    } else {
        PutFourByThreePng(png, info, screen);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (!file.Close()) {
        error = file.Problem();
        return false;
    }
    return true;
}

GifStream::GifStream(std::string path, Aspect aspect) : path_(std::move(path)), aspect_(aspect) {}

GifStream::~GifStream() {
    if (gif_) {
        EGifCloseFile(gif_, &gifError_);
    }
}

void GifStream::Show(const Screen& screen, double milliseconds) {
    double end = elapsed_ + milliseconds;
    for (double moment = looks_ * GifFrameMilliseconds; moment < end;
         moment = looks_ * GifFrameMilliseconds) {
        Look(screen, moment);
        ++looks_;
    }
    elapsed_ = end;
}

void GifStream::Look(const Screen& screen, double moment) {
    // A later moment has come, so the last look was shown for a whole frame.
    if (lookHeld_) {
        KeepLook();
    }
    look_ = screen;  // the vector keeps its room
    lookedAt_ = moment;
    lookHeld_ = true;
}

void GifStream::KeepLook() {
    lookHeld_ = false;
    if (pendingOpen_ && LooksTheSame(pending_, look_)) {
        return;
    }
    if (pendingOpen_) {
        PutPending(lookedAt_);
    }
    std::swap(pending_, look_);
    pendingOpen_ = true;
}

bool GifStream::OpenFile() {
    gif_ = file_.Open(path_) ? EGifOpen(&file_, GifWrite, &gifError_) : nullptr;
    if (!gif_) {
        return false;
    }
    EGifSetGifVersion(gif_, true);
    // The first frame's colours are the file's own.
    fileColours_ = picture_.colours;
    GifColours colours(fileColours_);
    return EGifPutScreenDesc(gif_, picture_.width, picture_.height, 8, 0, colours.map) == GIF_OK &&
           PutLoopForever(gif_);
}

void GifStream::PutPending(double endMilliseconds) {
    long end = std::lround(endMilliseconds / 10.0);
    int delay = static_cast<int>(end - written_);
    written_ = end;
    DrawIndexed(pending_, aspect_, picture_);
    bool first = !anyPut_;
    anyPut_ = true;
    if (first) {
        ok_ = OpenFile();
    }
    // Once the file is lost, compressing more frames for it is wasted.
    ok_ = ok_ && !file_.Lost();
    if (ok_) {
        Change change = first ? WholePicture(picture_) : ChangeBetween(previous_, picture_);
        ok_ = PutFrame(gif_, picture_, change, delay, fileColours_);
    }
    std::swap(previous_, picture_);
}

bool GifStream::Close(std::string& error) {
    // A last look shown for less than a whole frame goes to the frame before
    // it: a shorter delay would play too slowly. Only a run shorter than one
    // frame is a frame that short.
    if (lookHeld_ && (!pendingOpen_ || elapsed_ - lookedAt_ >= GifFrameMilliseconds)) {
        KeepLook();
    }
    lookHeld_ = false;
    if (pendingOpen_) {
        PutPending(elapsed_);
        pendingOpen_ = false;
    }
    if (!anyPut_) {
        error = "nothing was shown, so there is no GIF to write";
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
