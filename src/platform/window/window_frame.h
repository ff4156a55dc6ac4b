// How the window's pixels reach the desktop. Two ways, tried in this order:
// - the window's own surface, with no acceleration: on X11 its pixels go
//   straight to the server through shared memory, the cheapest there is;
// - an SDL renderer and a streaming texture, for desktops whose windows have
//   no surface without acceleration (Wayland): a GL context, software GL
//   where there is no GPU.
// Either way the machine draws XRGB pixels of the window's size in pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

enum class FramePath { WindowSurface, StreamingTexture };

const char* FramePathName(FramePath path);

// Where to draw one frame: `pitch` counts pixels.
struct FramePixels {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};

class WindowFrame {
  public:
    WindowFrame() = default;
    ~WindowFrame() { Release(); }
    WindowFrame(const WindowFrame&) = delete;
    WindowFrame& operator=(const WindowFrame&) = delete;

    // Gives `window` its frames the first way that works of `paths`. False,
    // with `why` in SDL's words, when none does: then nothing could ever be
    // seen in it.
    bool Take(SDL_Window* window, const std::vector<FramePath>& paths, std::string& why);
    // Lets go of the window (before it is destroyed).
    void Release();
    FramePath Path() const { return path_; }

    // The pixels of the next frame, or none (nothing is drawn) when the
    // desktop has none to give now.
    FramePixels Begin();
    // Shows what was drawn since Begin.
    void Show();

  private:
    bool TakeSurface(std::string& why);
    bool TakeRenderer(std::string& why);
    FramePixels BeginOnSurface();
    FramePixels BeginOnTexture();

    SDL_Window* window_ = nullptr;
    FramePath path_ = FramePath::WindowSurface;
    SDL_Surface* surface_ = nullptr;  // the window's, for this frame
    std::vector<uint32_t> staging_;   // where the surface is not XRGB
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0;
    int textureHeight_ = 0;
};
