/*
 * Decodes a GIF with giflib and lays its stored rectangles onto one canvas the size of the logical
 * screen, handing the whole picture to a callback after each one. The overload that returns frames
 * runs on the callback overload and collects copies. One PlayedFrame serves for the whole file,
 * and its canvas is both the output and the working picture, so a callback that keeps a frame must
 * copy it.
 */
#include "played_gif.h"

#include <gif_lib.h>

#include <utility>

namespace {

// A stored rectangle may reach past the logical screen; what lies outside must not be turned into
// a canvas index.
bool Inside(const GifFileType* gif, int x, int y) {
    return x >= 0 && y >= 0 && x < gif->SWidth && y < gif->SHeight;
}

}  // namespace

PlayedGif PlayGif(const std::string& path) {
    std::vector<PlayedFrame> frames;
    PlayedGif played =
        PlayGif(path, [&frames](const PlayedFrame& frame) { frames.push_back(frame); });
    played.frames = std::move(frames);
    return played;
}

PlayedGif PlayGif(const std::string& path, const std::function<void(const PlayedFrame&)>& shown) {
    PlayedGif played;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) {
        return played;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return played;
    }
    played.read = true;
    played.width = gif->SWidth;
    played.height = gif->SHeight;
    PlayedFrame frame;
    std::vector<uint32_t>& canvas = frame.canvas;
    canvas.assign(static_cast<size_t>(gif->SWidth) * gif->SHeight, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GraphicsControlBlock control{};
        // Stays in force when the image has no graphics control block; the zero from the
        // initializer would make colour index 0 transparent.
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &control);
        const ColorMapObject* map =
            image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        const GifImageDesc& area = image.ImageDesc;
        std::vector<uint32_t> before =
            control.DisposalMode == DISPOSE_PREVIOUS ? canvas : std::vector<uint32_t>{};
        for (int y = 0; y < area.Height; ++y) {
            for (int x = 0; x < area.Width; ++x) {
                int index = image.RasterBits[y * area.Width + x];
                if (index == control.TransparentColor ||
                    !Inside(gif, area.Left + x, area.Top + y)) {
                    continue;
                }
                // On a screen 320 wide, pixel (5, 1) of a rectangle at left 10, top 2 lands at 3 *
                // 320 + 15 = 975.
                int at = (area.Top + y) * gif->SWidth + area.Left + x;
                const GifColorType& colour = map->Colors[index];
                canvas[at] = uint32_t{colour.Red} << 16 | uint32_t{colour.Green} << 8 | colour.Blue;
            }
        }
        frame.delayHundredths = control.DelayTime;
        frame.disposal = control.DisposalMode;
        frame.left = area.Left;
        frame.top = area.Top;
        frame.width = area.Width;
        frame.height = area.Height;
        // Must come before the disposal, which would wipe what this frame is to show.
        shown(frame);
        // What the next frame is laid over.
        if (control.DisposalMode == DISPOSE_PREVIOUS) {
            canvas = before;
        } else if (control.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = area.Top; y < area.Top + area.Height; ++y) {
                for (int x = area.Left; x < area.Left + area.Width; ++x) {
                    if (Inside(gif, x, y)) {
                        // Clears to 0, the value the canvas started with, and only within the
                        // frame's own rectangle.
                        canvas[y * gif->SWidth + x] = 0;
                    }
                }
            }
        }
    }
    DGifCloseFile(gif, &error);
    return played;
}
