// The platform core: what the operations mean, for every machine.
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/shared/bios_keys.h"
#include "platform_state.h"

// The single state that the operations, the views and the machine's keystrokes work on. RunProgram
// resets it in place at the start of a run.
PlatformState Platform;

namespace {

// Terminate unwinds to RunProgram with this, the way DOS would end the
// process; the program's own code never sees it.
struct ProgramEnded {
    int code;
};

Machine& Display() {
    return *Platform.machine;
}

ConsoleView& Console() {
    return Platform.machine->Console();
}

// Modes 0 to 3 and 7 are the BIOS text modes. RunProgram replaces any other mode found at start-up
// with TextMode.
bool IsTextMode(uint8_t mode) {
    return mode <= 0x03 || mode == 0x07;
}

// --- Console model -------------------------------------------------------

uint8_t* CellAt(int column, int row) {
    // Rows lie 80 cells apart even when the console area is narrower, and a cell is two bytes:
    // column 3 of row 2 is at 2 * (2 * 80 + 3) = 326.
    return Platform.text + 2 * (row * TextColumns + column);
}

void ScrollConsoleUp() {
    // From the top down, so that each row is copied up before the next copy overwrites it. Just
    // the console area moves; cells to its right or below it keep what they hold.
    for (int row = 1; row < Platform.areaRows; ++row) {
        std::memmove(CellAt(0, row - 1), CellAt(0, row), 2 * Platform.areaColumns);
    }
    uint8_t* last = CellAt(0, Platform.areaRows - 1);
    for (int column = 0; column < Platform.areaColumns; ++column) {
        last[2 * column] = ' ';
        last[2 * column + 1] = Platform.attribute;
    }
}

// Leaves the column alone, so "\n" without "\r" goes on below the same column. On the bottom row
// the text moves up and the cursor stays.
void LineFeed() {
    if (Platform.cursorRow + 1 < Platform.areaRows) {
        ++Platform.cursorRow;
    } else {
        ScrollConsoleUp();
    }
}

void PutCharacter(uint8_t character) {
    switch (character) {
        case 7:
            Console().Bell();
            return;
        case 8:
            // Backspace moves without erasing and stops at the left edge; it does not go back to
            // the row above.
            if (Platform.cursorColumn > 0) {
                --Platform.cursorColumn;
            }
            return;
        case 10:
            LineFeed();
            return;
        case 13:
            Platform.cursorColumn = 0;
            return;
        default:
            break;
    }
    uint8_t* cell = CellAt(Platform.cursorColumn, Platform.cursorRow);
    cell[0] = character;
    cell[1] = Platform.attribute;
    // Wraps at once, so the cursor never rests past the last column. A character put in the bottom
    // right cell therefore scrolls the area straight away.
    if (++Platform.cursorColumn == Platform.areaColumns) {
        Platform.cursorColumn = 0;
        LineFeed();
    }
}

void ConsoleOutput(std::string_view text) {
    for (char c : text) {
        PutCharacter(static_cast<uint8_t>(c));
    }
    // Comes after the loop, so the machine finds the whole text already in the model. Bells within
    // the text have rung by then.
    Console().Written(text);
}

void BlankTextMemory() {
    for (int i = 0; i < TextMemoryBytes; i += 2) {
        Platform.text[i] = ' ';
        Platform.text[i + 1] = 0x07;
    }
}

// --- Keyboard queue ------------------------------------------------------

void DiscardKeystrokes() {
    // Setting the count to 0 is enough, since the tail is worked out from head and count. The
    // pending scan code goes too, or the second half of an extended key would outlive the queue.
    Platform.keyCount = 0;
    Platform.scanCodePending = false;
}

Keystroke PopKeystroke() {
    // The caller must have checked that keyCount is above 0: nothing here stops the count from
    // going negative.
    Keystroke key = Platform.keys[Platform.keyHead];
    Platform.keyHead = (Platform.keyHead + 1) % KeyQueueCapacity;
    --Platform.keyCount;
    return key;
}

// As function 00h and 01h do, a key only the enhanced read returns is taken
// out of the queue unseen.
void DiscardEnhancedOnlyKeys() {
    // Stops at the first ordinary key, so an enhanced-only key behind it stays until it reaches
    // the head.
    while (Platform.keyCount > 0) {
        const Keystroke& key = Platform.keys[Platform.keyHead];
        if (!OnlyEnhancedReadsReturn({key.character, key.scanCode})) {
            return;
        }
        PopKeystroke();
    }
}

// Asking can shorten the queue. A pending scan code counts as ready, so the second half of an
// extended key can be read while the queue is empty.
bool KeystrokeReady() {
    DiscardEnhancedOnlyKeys();
    return Platform.scanCodePending || Platform.keyCount > 0;
}

// --- The Pause key ---------------------------------------------------------

// Once the Pause key came, the program stays in here, the machine still
// showing the screen and answering its host, until the next keystroke or a
// Ctrl-Break: as a PC's keyboard interrupt holds the processor until then,
// so no frame is drawn and no pause's time runs out meanwhile.
void HoldWhilePaused() {
    // Tests pauseSeen and not pauseHeld, because one PollInput may bring both the Pause key and
    // the key that ends it. The loop below is then skipped, but the trace still gets both records.
    if (!Platform.pauseSeen) {
        return;
    }
    Platform.pauseSeen = false;
    TraceRecord("PauseHeld");
    while (Platform.pauseHeld) {
        // WaitForInput only blocks; it is PollInput that takes the key in, and through
        // PushKeystroke or NoteBreak reaches EndPause, which clears pauseHeld.
        Display().WaitForInput();
        Display().PollInput();
    }
    // A named record, so that it stays open for the fields added in either branch and is handed
    // over when the function returns.
    TraceRecord released("PauseReleased");
    if (Platform.pauseEndedByBreak) {
        released.Bool("break", true);
    } else {
        released.Int("character", Platform.pauseEndedBy.character)
            .Int("scanCode", Platform.pauseEndedBy.scanCode);
    }
}

void NotePause() {
    if (!Platform.pauseHeld) {
        Platform.pauseHeld = true;
        Platform.pauseSeen = true;
    }
}

// Leaves pauseSeen set if the hold has not been noticed yet, and keeps what ended it for the trace
// record in HoldWhilePaused.
void EndPause(Keystroke by, bool byBreak) {
    Platform.pauseHeld = false;
    Platform.pauseEndedBy = by;
    Platform.pauseEndedByBreak = byBreak;
}

// --- Ctrl-Break ----------------------------------------------------------

[[noreturn]] void ActOnBreak() {
    Platform.breakNoted = false;
    // Also removes the keystroke that NoteBreak put in the queue.
    DiscardKeystrokes();
    // PlatformConsoleOutput does not check for a break, so this cannot lead back into ActOnBreak.
    // EndProgram is likewise called directly, not through Terminate, which does check.
    PlatformConsoleOutput("^C\r\n");
    TraceRecord("Terminate").Int("code", 255);
    EndProgram(255);
}

void ActOnBreakIfNoted() {
    if (Platform.breakNoted) {
        ActOnBreak();
    }
}

}  // namespace

// --- Start-up and ending ---------------------------------------------------

void ConsoleView::StartScreen(uint8_t mode, uint8_t* textMemory, int& column, int& row,
                              int& columns, int& rows) {
    for (int i = 0; i < TextMemoryBytes; i += 2) {
        textMemory[i] = ' ';
        textMemory[i + 1] = 0x07;
    }
    column = 0;
    row = 0;
    // Modes 0 and 1 are 40 columns wide.
    columns = mode <= 0x01 ? 40 : TextColumns;
    rows = TextRows;
}

void EndProgram(int code) {
    // RunToTheEnd catches this, so it must be thrown while the main routine runs. Destructors run
    // on the way up, and a catch (...) in between would stop the ending.
    throw ProgramEnded{code};
}

void EndRun(int code) {
    EndProgram(code);
}

namespace {

// The run's ending, once, whatever ended it: after a Terminate with its
// code; after anything else (an exception thrown by the host's libraries)
// before that goes on up.
int RunToTheEnd(Machine& machine, void (*mainRoutine)()) {
    int code;
    try {
        mainRoutine();
        // Inside the try, so that its exception lands in the handler below and sets the code. A
        // Ctrl-Break still noted at this point turns the 0 into 255.
        Terminate(0);  // a main routine that returns ends like DOS ends it
    } catch (const ProgramEnded& ended) {
        code = ended.code;
    } catch (...) {
        machine.Ending(-1);
        throw;
    }
    // Outside the try, so that an exception thrown by Ending itself cannot cause a second call of
    // Ending.
    machine.Ending(code);
    return code;
}

}  // namespace

int RunProgram(Machine& machine, int32_t poolBytes, void (*mainRoutine)()) {
    // The sink is set before the run starts, so it is carried across the reset that would
    // otherwise drop it.
    TraceSink trace = std::move(Platform.trace);
    Platform = PlatformState{};
    Platform.trace = std::move(trace);
    Platform.machine = &machine;
    ResetPool(poolBytes);

    Platform.mode = machine.StartMode();
    machine.Console().StartScreen(Platform.mode, Platform.text, Platform.cursorColumn,
                                  Platform.cursorRow, Platform.areaColumns, Platform.areaRows);
    // Scrolling, clearing and CellAt rely on an area that fits text memory: a machine that reports
    // 132 columns gets 80.
    Platform.areaColumns = std::clamp(Platform.areaColumns, 1, TextColumns);
    Platform.areaRows = std::clamp(Platform.areaRows, 1, TextRows);
    // The run begins in a text mode in any case. The machine is told of the mode only here, where
    // it differs from the one it reported.
    if (!IsTextMode(Platform.mode)) {
        Platform.mode = TextMode;
        LoadDefaultDac(TextMode, Platform.dac);
        BlankTextMemory();
        Platform.cursorColumn = Platform.cursorRow = 0;
        machine.ModeChanged(TextMode);
    } else {
        LoadDefaultDac(Platform.mode, Platform.dac);
    }
    // Output goes on in the colours found under the cursor, without the top bit, which is blink in
    // text modes: 0x9F becomes 0x1F.
    Platform.attribute = CellAt(Platform.cursorColumn, Platform.cursorRow)[1] & 0x7F;
    machine.Started();
    return RunToTheEnd(machine, mainRoutine);
}

void Terminate(uint8_t code) {
    TraceRecord("Terminate").Int("code", code);
    // A break noted but not yet acted on wins over the program's own code: the run then ends with
    // 255, and the trace holds a second Terminate record.
    ActOnBreakIfNoted();
    EndProgram(code);
}

void PlatformConsoleOutput(std::string_view text) {
    TraceRecord("WriteConsole")
        .Hex("text", reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
    ConsoleOutput(text);
}

// --- Display adapter -------------------------------------------------------

void SetVideoMode(uint8_t mode) {
    TraceRecord("SetVideoMode").Int("mode", mode);
    // A mode the display can't enter changes nothing, though the attempt is in the trace.
    if (!Display().TakesMode(mode)) {
        return;
    }
    Platform.mode = mode;
    LoadDefaultDac(mode, Platform.dac);
    // Only the memory of the new mode is cleared; the other keeps its content. Any accepted mode
    // but GraphicsMode is treated as text.
    if (mode == GraphicsMode) {
        std::memset(Platform.graphics, 0, GraphicsMemoryBytes);
    } else {
        BlankTextMemory();
    }
    Platform.cursorColumn = 0;
    Platform.cursorRow = 0;
    // Told last, so that the machine finds the new mode, colours, memory and cursor in place.
    Display().ModeChanged(mode);
}

uint8_t CurrentVideoMode() {
    TraceRecord("CurrentVideoMode").Int("result", Platform.mode);
    return Platform.mode;
}

void ReadDac(uint8_t start, uint8_t* bytes, int count) {
    // `start` counts entries, the index counts bytes. Six bytes from entry 255 are read at 765,
    // 766, 767, then 0, 1 and 2, which is entry 0.
    int index = start * 3;
    for (int i = 0; i < count; ++i) {
        bytes[i] = Platform.dac[index];
        index = (index + 1) % DacBytes;
    }
    TraceRecord("ReadDac").Int("start", start).Hex("bytes", bytes, count);
}

void WriteDac(uint8_t start, const uint8_t* bytes, int count) {
    // Records the bytes as given, before they are cut to 6 bits.
    TraceRecord("WriteDac").Int("start", start).Hex("bytes", bytes, count);
    int index = start * 3;
    for (int i = 0; i < count; ++i) {
        Platform.dac[index] = bytes[i] & 0x3F;
        index = (index + 1) % DacBytes;
    }
    // Rounds up, so 4 bytes report 2 entries, and a write that goes round the whole table reports
    // no more than 256.
    int entries = std::min((count + 2) / 3, DacEntries);  // a part entry counts
    if (entries > 0) {
        // The range is not cut at entry 255: 30 bytes from entry 250 report 10 entries, the last
        // four being 0 to 3.
        Display().DacChanged(start, entries);
    }
}

namespace {

// Clips a write of `count` bytes at `offset` to a memory of `size` bytes.
bool ClipWrite(int& offset, int& count, int size, int& skipped) {
    // `skipped` tells the caller how many source bytes to pass over: offset -10 with count 30
    // becomes offset 0, count 20, skipped 10.
    skipped = 0;
    if (offset < 0) {
        skipped = -offset;
        count -= skipped;
        offset = 0;
    }
    // An offset past the end makes the count negative. The result is then false, and the caller
    // must not copy.
    count = std::min(count, size - offset);
    return count > 0;
}

// Takes the range as asked for, before clipping, so a write from 0 that is longer than the memory
// does not count as a whole screen.
bool IsWholeScreen(int offset, int count) {
    return offset == 0 && count == GraphicsMemoryBytes;
}

void GraphicsWriteComing(int offset, int count) {
    if (IsWholeScreen(offset, count)) {
        Display().WholeScreenComing();
    }
    // Held before the memory changes, so the old picture stands during the hold. It comes after
    // WholeScreenComing, so a Pause key taken in during that call still holds this write.
    HoldWhilePaused();
}

void GraphicsWritten(int offset, int count) {
    bool wholeScreen = IsWholeScreen(offset, count);
    if (wholeScreen) {
        ++Platform.wholeScreenWrites;
    }
    // The checksum covers all of graphics memory after the write, not just the bytes written.
    TraceRecord("GraphicsWrite")
        .Int("offset", offset)
        .Int("count", count)
        .Crc32("crc32", Platform.graphics, GraphicsMemoryBytes);
    // Gets the range as asked for, unclipped, and is called even when no byte fell inside the
    // memory.
    Display().GraphicsChanged(offset, count, wholeScreen);
}

}  // namespace

void GraphicsWrite(int offset, const uint8_t* bytes, int count) {
    GraphicsWriteComing(offset, count);
    int skipped;
    // Clipping works on copies, because GraphicsWritten needs the offset and count as they were
    // asked for.
    int place = offset;
    int length = count;
    if (ClipWrite(place, length, GraphicsMemoryBytes, skipped)) {
        std::memcpy(Platform.graphics + place, bytes + skipped, static_cast<size_t>(length));
    }
    GraphicsWritten(offset, count);
}

// Fills with one value. A literal 0 needs a cast to uint8_t, since it would fit the pointer
// overload equally well.
void GraphicsWrite(int offset, uint8_t value, int count) {
    GraphicsWriteComing(offset, count);
    int skipped;
    int place = offset;
    int length = count;
    if (ClipWrite(place, length, GraphicsMemoryBytes, skipped)) {
        std::memset(Platform.graphics + place, value, static_cast<size_t>(length));
    }
    GraphicsWritten(offset, count);
}

void TextWrite(int offset, const uint8_t* bytes, int count) {
    TraceRecord("TextWrite").Int("offset", offset).Int("count", count);
    int skipped;
    int place = offset;
    int length = count;
    if (ClipWrite(place, length, TextMemoryBytes, skipped)) {
        std::memcpy(Platform.text + place, bytes + skipped, static_cast<size_t>(length));
        // Unlike GraphicsChanged, this gets the clipped range and is not called when nothing was
        // written. The cursor stays where it is.
        Console().TextWritten(place, length);
    }
}

// --- Console ----------------------------------------------------------------

void TextAttribute(uint8_t value) {
    TraceRecord("TextAttribute").Int("value", value);
    Platform.attribute = value;
}

void WriteConsole(std::string_view text) {
    TraceRecord("WriteConsole")
        .Hex("text", reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
    ConsoleOutput(text);
    // Checked after the output, so the text is on the screen before "^C" follows it.
    ActOnBreakIfNoted();
}

void ClearTextScreen() {
    TraceRecord("ClearTextScreen");
    // Clears the console area alone, in the current attribute, whereas BlankTextMemory covers all
    // of text memory in 0x07.
    for (int row = 0; row < Platform.areaRows; ++row) {
        for (int column = 0; column < Platform.areaColumns; ++column) {
            uint8_t* cell = CellAt(column, row);
            cell[0] = ' ';
            cell[1] = Platform.attribute;
        }
    }
    Platform.cursorColumn = 0;
    Platform.cursorRow = 0;
    Console().Cleared();
}

void PlaceCursor(int column, int row) {
    TraceRecord("PlaceCursor").Int("col", column).Int("row", row);
    // A place outside the console area is ignored, leaving the cursor where it was. This keeps
    // PutCharacter's cell inside the area.
    if (column < 1 || column > Platform.areaColumns || row < 1 || row > Platform.areaRows) {
        return;
    }
    Platform.cursorColumn = column - 1;
    Platform.cursorRow = row - 1;
    Console().CursorPlaced();
}

// --- Keyboard ---------------------------------------------------------------

void PushKeystroke(uint8_t character, uint8_t scanCode) {
    // Tested before the hold, so that a Pause key pressed during one does not end it.
    if (IsPauseKey({character, scanCode})) {
        NotePause();
        return;
    }
    // Comes before the test for a full queue, so a hold can be ended even when the queue has no
    // room.
    if (Platform.pauseHeld) {
        EndPause({character, scanCode}, false);  // swallowed
        return;
    }
    if (Platform.keyCount == KeyQueueCapacity) {
        Console().Bell();
        return;
    }
    // The queue is a ring: with the head at 12 and 5 keys waiting, the next one goes to (12 + 5) %
    // 15 = 2.
    int tail = (Platform.keyHead + Platform.keyCount) % KeyQueueCapacity;
    Platform.keys[tail] = Keystroke{character, scanCode};
    ++Platform.keyCount;
}

void NoteBreak() {
    // Must come before the PushKeystroke below, which would otherwise end the hold itself: its
    // keystroke would be swallowed and the trace would name a key instead of the break.
    if (Platform.pauseHeld) {
        EndPause({0, 0}, true);
    }
    Platform.breakNoted = true;
    // With a full queue this is dropped and the bell rings, but breakNoted is already set, so the
    // break still takes effect.
    PushKeystroke(0, 0);
}

bool KeyWaiting() {
    Display().PollInput();
    // Held before the queue is looked at, so the answer takes in keys that arrived during the
    // hold.
    HoldWhilePaused();
    bool waiting = KeystrokeReady();
    TraceRecord("KeyWaiting").Bool("result", waiting);
    return waiting;
}

uint8_t TakeKey() {
    Display().PollInput();
    HoldWhilePaused();
    // A noted break ends the wait even if no key is ready, and below it goes ahead of keys still
    // in the queue.
    while (!Platform.breakNoted && !KeystrokeReady()) {
        Display().WaitForInput();
        Display().PollInput();
        HoldWhilePaused();
    }
    if (Platform.breakNoted) {
        TraceRecord("TakeKey").Null("result");
        ActOnBreak();
    }
    uint8_t result;
    if (Platform.scanCodePending) {
        Platform.scanCodePending = false;
        result = Platform.pendingScanCode;
    } else {
        Keystroke key = PopKeystroke();
        result = key.character;
        // An extended key takes two calls: F1, with character 0 and scan code 0x3B, gives 0 now
        // and 0x3B on the next call, ahead of any queued key.
        if (key.character == 0) {
            Platform.scanCodePending = true;
            Platform.pendingScanCode = key.scanCode;
        }
    }
    TraceRecord("TakeKey").Int("result", result);
    return result;
}

// --- Timing -----------------------------------------------------------------

void Pause(uint16_t milliseconds) {
    TraceRecord("Pause").Int("duration", milliseconds);
    Display().Sleep(milliseconds);
    // After the sleep, so that a Pause key taken in while sleeping holds the program before it
    // goes on.
    HoldWhilePaused();
}

// --- Views --------------------------------------------------------------------

const uint8_t* GraphicsMemoryView() {
    // Points into the live state, not at a copy: later writes show through it, and a new run
    // refills the same memory.
    return Platform.graphics;
}
const uint8_t* TextMemoryView() {
    return Platform.text;
}
const uint8_t* DacView() {
    return Platform.dac;
}
int CursorColumn() {
    // The model counts from 0, while this view counts from 1, as PlaceCursor does.
    return Platform.cursorColumn + 1;
}
int CursorRow() {
    return Platform.cursorRow + 1;
}
int ConsoleColumns() {
    return Platform.areaColumns;
}
int ConsoleRows() {
    return Platform.areaRows;
}
int WholeScreenWrites() {
    // Counts from the start of the run, since RunProgram resets it.
    return Platform.wholeScreenWrites;
}
uint8_t CurrentAttribute() {
    return Platform.attribute;
}
