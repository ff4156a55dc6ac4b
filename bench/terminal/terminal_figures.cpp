// The bare terminal's figures, measured on a run of the real program inside
// a terminal: frames per second, frames skipped, bytes and drawing time per
// frame. Written to FILE at the end, since the terminal is busy meanwhile.
//
//   bench/terminal/terminal_figures.sh     (runs it in tmux at 160 x 60)
#include <chrono>
#include <cstdio>

#include "app/program.h"
#include "platform/bare_terminal/bare_terminal_machine.h"
#include "platform/core/machine.h"

namespace {

using Clock = std::chrono::steady_clock;

struct TerminalFigures : FrameObserver {
    void FrameDrawn(double drawMilliseconds, long bytes, bool wholeScreen) override {
        ++framesDrawn;
        bytesSent += bytes;
        this->drawMilliseconds += drawMilliseconds;
        if (wholeScreen && animationEndMs < 0) {
            ++animationFramesDrawn;
            if (firstAnimationFrameMs < 0) {
                firstAnimationFrameMs = SinceMade();
            }
        }
    }
    void FrameSkipped() override { ++framesSkipped; }
    void Paused() override {
        if (animationEndMs < 0) {
            animationEndMs = SinceMade();
        }
    }

    double SinceMade() const {
        return std::chrono::duration<double, std::milli>(Clock::now() - made).count();
    }

    Clock::time_point made = Clock::now();
    long framesDrawn = 0;
    long framesSkipped = 0;  // the terminal had not taken the previous one yet
    long bytesSent = 0;      // for the drawn frames
    double drawMilliseconds = 0;
    // The animation alone: its frames until the first pause (the hold).
    long animationFramesDrawn = 0;
    double firstAnimationFrameMs = -1;
    double animationEndMs = -1;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || !TerminalDisplayAvailable()) {
        std::fprintf(stderr, "usage, in a terminal: duskhorizon-terminal-figures FILE\n");
        return 2;
    }
    TerminalFigures figures;
    std::unique_ptr<Machine> machine = MakeBareTerminalMachine(&figures);
    int code = RunProgram(*machine, ShippedPoolBytes, MainRoutine);

    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        return 2;
    }
    double seconds = (figures.animationEndMs - figures.firstAnimationFrameMs) / 1000.0;
    long drawn = figures.framesDrawn > 0 ? figures.framesDrawn : 1;
    std::fprintf(out, "exit code %d\n", code);
    std::fprintf(out, "animation: %.1f frames per second (%ld frames in %.2f s)\n",
                 seconds > 0 ? figures.animationFramesDrawn / seconds : 0.0,
                 figures.animationFramesDrawn, seconds);
    std::fprintf(out, "frames skipped (terminal still busy): %ld of %ld\n", figures.framesSkipped,
                 figures.framesSkipped + figures.framesDrawn);
    std::fprintf(out, "bytes per drawn frame: %ld\n", figures.bytesSent / drawn);
    std::fprintf(out, "drawing per frame: %.3f ms\n", figures.drawMilliseconds / drawn);
    std::fclose(out);
    return code;
}
