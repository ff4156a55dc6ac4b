/*
 * Runs a program to its end without a display and gives back what it did. RunHeadless sets the
 * trace sink, has RunProgram drive a machine fed from the script, then traces the final state and
 * collects the counts. Whole-screen writes and waits for input move the script on, and keys and
 * breaks are queued as their frames are reached. Time is a counter that pauses and waits advance
 * at once, so nothing here sleeps.
 */
#include "headless_machine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/core/platform.h"
#include "platform/core/platform_state.h"
#include "platform/shared/vga_colour.h"

namespace {

// The console shows nothing; it is read back from text memory.
struct HeadlessConsole : ConsoleView {
    explicit HeadlessConsole(uint8_t startAttribute) : startAttribute(startAttribute) {}

    void StartScreen(uint8_t mode, uint8_t* textMemory, int& column, int& row, int& columns,
                     int& rows) override {
        ConsoleView::StartScreen(mode, textMemory, column, row, columns, rows);
        // A cell is a character byte followed by its attribute, so the odd offsets are the
        // attributes; the characters stay as the base call left them.
        for (int i = 1; i < TextMemoryBytes; i += 2) {
            textMemory[i] = startAttribute;
        }
    }
    void Bell() override { ++bells; }

    uint8_t startAttribute;
    int bells = 0;
};

class HeadlessMachine : public Machine {
  public:
    HeadlessMachine(const HeadlessScript& script, HeadlessResult& result)
        : script_(script), result_(result), console_(script.startAttribute) {}

    ConsoleView& Console() override { return console_; }
    uint8_t StartMode() override { return script_.startMode; }
    void Started() override { DeliverScripted(0); }

    bool TakesMode(uint8_t mode) override { return mode != GraphicsMode || script_.vga; }

    void ModeChanged(uint8_t mode) override {
        Notify({DisplayEvent::ModeChanged, mode, 0, false, WholeScreenWrites()});
    }

    void GraphicsChanged(int offset, int count, bool wholeScreen) override {
        int frame = WholeScreenWrites();
        Notify({DisplayEvent::GraphicsChanged, offset, count, wholeScreen, frame});
        if (!wholeScreen) {
            return;
        }
        // The script's frame runs ahead of the write count by the frames spent in waits: after
        // waits worth 5, write 10 delivers what is scripted for 15. The limit below counts writes
        // alone.
        DeliverScripted(ScriptFrame());
        if (script_.framesMax > 0 && frame >= script_.framesMax) {
            Stop(HeadlessResult::FramesMaxReached);
        }
    }

    void DacChanged(int firstEntry, int entries) override {
        Notify({DisplayEvent::DacChanged, firstEntry, entries, false, WholeScreenWrites()});
    }

    // The script's next frame that gives anything comes at once, its time
    // passing as a still screen; with nothing more to come, the run cannot
    // go on.
    void WaitForInput() override {
        std::optional<int> next = NextScriptedFrame();
        if (!next) {
            Stop(HeadlessResult::WaitsForAKeyNeverSent);
        }
        int frames = *next - ScriptFrame();
        framesWithoutWrites_ += frames;
        // Rounded once for the whole wait, so that errors do not add up frame by frame: 70 frames
        // last about 998.8 ms and count as 999. The cap keeps the value within the event's int.
        auto milliseconds = static_cast<int>(std::min<long long>(
            std::llround(frames * VgaRefreshMilliseconds), std::numeric_limits<int>::max()));
        Notify({DisplayEvent::Paused, 0, milliseconds, false, WholeScreenWrites()});
        clock_ += milliseconds;
        DeliverScripted(*next);
    }

    // Only the clock moves: the script's frame stays, so a pause delivers no keys.
    void Sleep(uint16_t milliseconds) override {
        Notify({DisplayEvent::Paused, 0, milliseconds, false, WholeScreenWrites()});
        clock_ += milliseconds;
    }

    uint64_t Milliseconds() override { return clock_; }

    int Bells() const { return console_.bells; }

  private:
    // The reason is stored first because EndRun does not come back; WaitForInput relies on that
    // before it reads its next frame.
    [[noreturn]] void Stop(HeadlessResult::Stop why) {
        result_.stopped = why;
        EndRun(StoppedRunExitCode);
    }

    int ScriptFrame() const { return WholeScreenWrites() + framesWithoutWrites_; }

    // Finds the nearest frame after the current one, in lists that need no order. The current
    // frame is left out, its entries being delivered already: at 5, with keys at 5 and 12 and a
    // break at 9, it gives 9.
    std::optional<int> NextScriptedFrame() const {
        std::optional<int> next;
        auto consider = [&](int frame) {
            if (frame > ScriptFrame() && (!next || frame < *next)) {
                next = frame;
            }
        };
        for (const auto& timed : script_.keys) {
            consider(timed.frame);
        }
        for (int breakFrame : script_.breaks) {
            consider(breakFrame);
        }
        return next;
    }

    void DeliverScripted(int frame) {
        for (const auto& timed : script_.keys) {
            if (timed.frame == frame) {
                PushKeystroke(timed.key.character, timed.key.scanCode);
            }
        }
        for (int breakFrame : script_.breaks) {
            if (breakFrame == frame) {
                NoteBreak();
            }
        }
    }

    void Notify(const DisplayEvent& event) {
        if (script_.observer) {
            script_.observer(event);
        }
    }

    const HeadlessScript& script_;
    HeadlessResult& result_;
    HeadlessConsole console_;
    uint64_t clock_ = 0;
    int framesWithoutWrites_ = 0;  // the script's frames that passed in waits
};

void TraceFinalState(int exitCode) {
    TraceRecord record("final");
    record.Int("exit", exitCode)
        .Int("mode", Platform.mode)
        .Raw("cursor",
             "[" + std::to_string(CursorColumn()) + "," + std::to_string(CursorRow()) + "]")
        .Hex("text", Platform.text, TextMemoryBytes)
        .Hex("dac", Platform.dac, DacBytes)
        .Int("free", PoolFree());
}

}  // namespace

HeadlessResult RunHeadless(const HeadlessScript& script, void (*mainRoutine)()) {
    HeadlessResult result;
    HeadlessMachine machine(script, result);
    if (script.traceSink) {
        TraceTo(script.traceSink);
    } else if (script.trace) {
        TraceTo([&result](std::string_view line) { result.trace += line; });
    } else {
        TraceTo({});
    }
    result.exitCode = RunProgram(machine, script.poolBytes, mainRoutine);
    TraceFinalState(result.exitCode);
    // The sink may refer to the local result, so it is dropped before returning, but only once the
    // final record has gone through it.
    TraceTo({});
    result.bells = machine.Bells();
    result.frames = WholeScreenWrites();
    return result;
}
