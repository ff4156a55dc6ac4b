/*
 * Runs the program's main routine on the headless machine and, from its display observer, copies
 * graphics memory and the colour table at whole-screen changes, so the frames outlast the run.
 */
#include "animation_frames.h"

#include "app/program.h"
#include "platform/core/machine.h"
#include "platform/core/platform.h"
#include "platform/headless/headless_machine.h"
#include "platform/shared/vga_colour.h"

std::vector<AnimationFrame> AnimationFrames(int refreshes) {
    std::vector<AnimationFrame> frames;
    HeadlessScript script;
    script.framesMax = refreshes;
    script.observer = [&frames](const DisplayEvent& event) {
        // Partial changes and other events add no frame, so the number of frames need not equal
        // `refreshes`.
        if (event.kind == DisplayEvent::GraphicsChanged && event.wholeScreen) {
            frames.push_back({std::vector<uint8_t>(GraphicsMemoryView(),
                                                   GraphicsMemoryView() + GraphicsMemoryBytes),
                              std::vector<uint8_t>(DacView(), DacView() + DacBytes)});
        }
    };
    RunHeadless(script, MainRoutine);
    return frames;
}
