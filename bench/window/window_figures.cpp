// The desktop window's figures: CPU time per shown frame, peak memory, and
// the time from start to the first frame shown. Needs a display:
//
//   xvfb-run -s "-screen 0 1280x1024x24" build/bin/duskhorizon-window-figures [WAY]
//
// On a 1280 x 1024 screen the window opens at 960 x 720. The run is the
// real program; a key arrives after five seconds of animation. WAY is how
// the frames reach the desktop: "surface" (the window surface with no
// acceleration), "texture" (a renderer's streaming texture), or
// "sdl-texture" (the window surface SDL makes of a renderer's texture
// itself); the program's own choice where it is left out.
// bench/window/window_figures.sh sets them side by side on X11 and Wayland.
#include <SDL2/SDL.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/program.h"
#include "platform/core/machine.h"
#include "platform/window/window_machine.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr Uint32 AnimationMilliseconds = 5000;

Uint32 PressAKey(Uint32 /*interval*/, void* /*unused*/) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.text[0] = 'a';
    SDL_PushEvent(&event);
    return 0;
}

// CPU time (user and system) of the whole process so far.
double ProcessCpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto milliseconds = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
}

struct WindowFigures : FrameObserver {
    void FrameDrawn(double drawMilliseconds, long /*bytes*/, bool /*wholeScreen*/) override {
        if (framesShown++ == 0) {
            firstFrameMilliseconds =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            cpuMillisecondsAtFirstFrame = ProcessCpuMilliseconds();
        }
        this->drawMilliseconds += drawMilliseconds;
    }
    // With its output not a terminal, the farewell stays in the window: the
    // figures are the animation's, so it goes at once.
    void TextScreenKept() override { PressAKey(0, nullptr); }

    Clock::time_point start = Clock::now();
    long framesShown = 0;
    double firstFrameMilliseconds = -1;      // from `start`
    double cpuMillisecondsAtFirstFrame = 0;  // of the whole process
    double drawMilliseconds = 0;             // scaling and presenting, all frames
};

// The way named on the command line; false for a name there is none of.
bool TakeWay(const char* way) {
    if (std::strcmp(way, "surface") == 0) {
        TryFramePaths({FramePath::WindowSurface});
    } else if (std::strcmp(way, "texture") == 0) {
        TryFramePaths({FramePath::StreamingTexture});
    } else if (std::strcmp(way, "sdl-texture") == 0) {
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1", SDL_HINT_OVERRIDE);
        TryFramePaths({FramePath::WindowSurface});
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && !TakeWay(argv[1])) {
        std::fprintf(stderr, "duskhorizon-window-figures: no way to frames called %s\n", argv[1]);
        return 2;
    }
    WindowFigures figures;
    DisplayFound display;
    if (!WindowDisplayAvailable(display)) {
        std::fprintf(stderr, "duskhorizon-window-figures: no display (run it under xvfb-run): %s\n",
                     display.failure.c_str());
        return 2;
    }
    SDL_InitSubSystem(SDL_INIT_TIMER);
    SDL_AddTimer(AnimationMilliseconds, PressAKey, nullptr);
    std::unique_ptr<Machine> machine = MakeWindowMachine(&figures);
    int code = RunProgram(*machine, ShippedPoolBytes, MainRoutine);

    double cpu = ProcessCpuMilliseconds() - figures.cpuMillisecondsAtFirstFrame;
    long frames = figures.framesShown - 1;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("video driver %s, frames by %s\n", SDL_GetCurrentVideoDriver(),
                argc > 1 ? argv[1] : "the program's choice");
    std::printf("exit code %d, %ld frames shown\n", code, figures.framesShown);
    std::printf("CPU per shown frame: %.3f ms (drawing and presenting: %.3f ms)\n",
                frames > 0 ? cpu / frames : 0.0,
                figures.framesShown > 0 ? figures.drawMilliseconds / figures.framesShown : 0.0);
    std::printf("peak memory: %.1f MB\n", usage.ru_maxrss / 1024.0);
    std::printf("start to first frame shown: %.1f ms\n", figures.firstFrameMilliseconds);
    return code;
}
