/*
 * Runs a program with scripted input, a virtual clock and an optional observer of what the display
 * would show. RunHeadless builds the machine, points the trace at the result if asked, runs the
 * program and adds the final state. The program's whole-screen writes act as the script's clock:
 * their running count decides which keystrokes and breaks are delivered and when the run is
 * aborted.
 */
#include "headless_machine.h"

#include <cstring>

#include "machine.h"
#include "platform.h"
#include "platform_state.h"

namespace {

class HeadlessMachine : public Machine {
  public:
    explicit HeadlessMachine(const HeadlessScript& script) : script_(script) {}

    uint8_t StartMode() override { return script_.startMode; }

    void StartScreen(uint8_t* textMemory, int& column, int& row, int& columns, int& rows) override {
        // The base call comes first, so the start attribute written to the odd bytes is what
        // remains.
        Machine::StartScreen(textMemory, column, row, columns, rows);
        for (int i = 1; i < TextMemoryBytes; i += 2) {
            textMemory[i] = script_.startAttribute;
        }
        // Keys for frame 0 are queued once the start screen is set up, before any whole-screen
        // write.
        DeliverScripted(0);
    }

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
        // Delivery precedes the limit check, so the last allowed frame still gets its keys. A
        // framesMax of 0 or less means no limit.
        DeliverScripted(frame);
        if (script_.framesMax > 0 && frame >= script_.framesMax) {
            AbortRun(3, "duskhorizon-capture: still running after " + std::to_string(frame) +
                            " frames (--frames-max)");
        }
    }

    void DacChanged(int firstEntry, int entries) override {
        Notify({DisplayEvent::DacChanged, firstEntry, entries, false, WholeScreenWrites()});
    }

    void Bell() override { ++bells; }

    void WaitForInput() override {
        // Input comes only from frames already written, so a program that waits here would wait
        // for good; the run is aborted with code 3.
        AbortRun(3,
                 "duskhorizon-capture: the program waits for a keystroke that the script "
                 "never sends");
    }

    void Sleep(uint16_t milliseconds) override {
        Notify({DisplayEvent::Paused, 0, milliseconds, false, WholeScreenWrites()});
        // The only place the clock moves, so a run's times depend on the program's sleeps and not
        // on the host.
        clock_ += milliseconds;
    }

    uint64_t Milliseconds() override { return clock_; }

    int bells = 0;

  private:
    void DeliverScripted(int frame) {
        // Equality, not order, picks the entries: the list may be unsorted, and an entry for a
        // frame that is not reached stays unused.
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

    // A reference, so the script must outlive the machine.
    const HeadlessScript& script_;
    uint64_t clock_ = 0;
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
    HeadlessMachine machine(script);
    TraceTo(script.trace ? &result.trace : nullptr);
    result.exitCode = RunProgram(machine, script.poolBytes, mainRoutine);
    TraceFinalState(result.exitCode);
    // The trace points into the local result, so it is detached before the return, after the final
    // record has been made.
    TraceTo(nullptr);
    result.bells = machine.bells;
    return result;
}
