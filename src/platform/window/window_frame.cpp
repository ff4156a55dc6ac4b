#include "window_frame.h"

#include <SDL2/SDL.h>

namespace {

bool IsXrgb(const SDL_PixelFormat* format) {
    return format->BytesPerPixel == 4 && format->Rmask == 0x00FF0000 &&
           format->Gmask == 0x0000FF00 && format->Bmask == 0x000000FF;
}

std::string SdlError(const char* what) {
    const char* error = SDL_GetError();
    return std::string(what) + ": " + (*error ? error : "SDL gave no reason");
}

}  // namespace

const char* FramePathName(FramePath path) {
    return path == FramePath::WindowSurface ? "window surface" : "streaming texture";
}

bool WindowFrame::Take(SDL_Window* window, const std::vector<FramePath>& paths, std::string& why) {
    Release();
    window_ = window;
    std::string reasons;
    for (FramePath path : paths) {
        std::string pathWhy;
        bool taken =
            path == FramePath::WindowSurface ? TakeSurface(pathWhy) : TakeRenderer(pathWhy);
        if (taken) {
            path_ = path;
            return true;
        }
        reasons += (reasons.empty() ? "" : "; ") + pathWhy;
    }
    window_ = nullptr;
    why = reasons.empty() ? "no way to draw in it was tried" : reasons;
    return false;
}

void WindowFrame::Release() {
    if (texture_) {
        SDL_DestroyTexture(texture_);
        texture_ = nullptr;
    }
    if (renderer_) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    textureWidth_ = textureHeight_ = 0;
    surface_ = nullptr;
    window_ = nullptr;
}

// SDL decides once, on the first window surface asked for, whether its
// surfaces are textures of a renderer: the hint keeps them the desktop's
// own, and where the desktop has none the renderer is ours.
bool WindowFrame::TakeSurface(std::string& why) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!SDL_GetWindowSurface(window_)) {
        why = SdlError("no window surface without acceleration");
        return false;
    }
    return true;
}

// No vsync: the paced display shows each refresh when it is due, and a
// present must never wait for a compositor that has hidden the window.
bool WindowFrame::TakeRenderer(std::string& why) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_) {
        why = SdlError("no accelerated renderer");
        return false;
    }
    if (!BeginOnTexture().pixels) {
        why = SdlError("no streaming texture");
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        return false;
    }
    SDL_UnlockTexture(texture_);
    return true;
}

FramePixels WindowFrame::Begin() {
    if (!window_) {
        return {};
    }
    return path_ == FramePath::WindowSurface ? BeginOnSurface() : BeginOnTexture();
}

FramePixels WindowFrame::BeginOnSurface() {
    surface_ = SDL_GetWindowSurface(window_);
    if (!surface_) {
        return {};
    }
    if (IsXrgb(surface_->format)) {
        SDL_LockSurface(surface_);
        return {static_cast<uint32_t*>(surface_->pixels), surface_->w, surface_->h,
                surface_->pitch / 4};
    }
    staging_.resize(static_cast<size_t>(surface_->w) * surface_->h);
    return {staging_.data(), surface_->w, surface_->h, surface_->w};
}

// The texture is the size of the window in the display's pixels: the
// scaler draws every pixel, and the renderer copies it one to one.
FramePixels WindowFrame::BeginOnTexture() {
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0 || width < 1 || height < 1) {
        return {};
    }
    if (width != textureWidth_ || height != textureHeight_) {
        if (texture_) {
            SDL_DestroyTexture(texture_);
        }
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                     width, height);
        textureWidth_ = texture_ ? width : 0;
        textureHeight_ = texture_ ? height : 0;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (!texture_ || SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) {
        return {};
    }
    return {static_cast<uint32_t*>(pixels), width, height, pitch / 4};
}

void WindowFrame::Show() {
    if (path_ == FramePath::StreamingTexture) {
        SDL_UnlockTexture(texture_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
        return;
    }
    if (IsXrgb(surface_->format)) {
        SDL_UnlockSurface(surface_);
    } else {
        SDL_ConvertPixels(surface_->w, surface_->h, SDL_PIXELFORMAT_RGB888, staging_.data(),
                          surface_->w * 4, surface_->format->format, surface_->pixels,
                          surface_->pitch);
    }
    SDL_UpdateWindowSurface(window_);
}
