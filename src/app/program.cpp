/*
 * Takes the intro from start to end: StartUp refuses or builds the scene, the animation runs, and
 * ShutDown leaves the farewell screen. StartUp must come first, because it allocates and fills the
 * three buffers that the frame loop works on and ShutDown releases. Both refusals come before any
 * allocation, and StartUp relies on Terminate not returning, as it would otherwise carry on.
 */
#include "program.h"

#include <string>

#include "animation/animation.h"
#include "artwork/artwork.h"
#include "platform/core/platform.h"

uint8_t* PictureBuffer;
uint8_t* BandBuffer;
uint8_t* WorkBuffer;
uint8_t SavedPalette[PaletteBytes];
uint8_t WorkPalette[PaletteBytes];

namespace {

constexpr uint8_t PrefixAttribute = 0x07;      // light grey
constexpr uint8_t MessageAttribute = 0x09;     // light blue
constexpr char MessagePrefix[] = "\x07\xFE ";  // bell, bullet, blank
// The cursor goes right below the farewell art, for the prompt.
constexpr int FarewellCursorRow = FarewellRows + 1;

void RefuseForMemory(int32_t freeBytes) {
    // The division rounds down: with 100,000 bytes free, 92,000 are lacking and the message says
    // 89K.
    int32_t shortfall = RequiredMemory - freeBytes;
    int32_t wholeKiB = shortfall / 1024;
    ShowMessage("(" + std::to_string(wholeKiB) + "K) of additional memory REQUIRED");
    Terminate(1);
}

void RefuseForDisplay() {
    SetVideoMode(TextMode);
    ShowMessage("VGA REQUIRED");
    Terminate(1);
}

}  // namespace

void ShowMessage(std::string_view text) {
    TextAttribute(PrefixAttribute);
    WriteConsole(MessagePrefix);
    TextAttribute(MessageAttribute);
    WriteConsole(text);
    WriteConsole("\r\n");
    TextAttribute(PrefixAttribute);
}

void StartUp() {
    int32_t freeBytes = FreeMemory();
    if (freeBytes < RequiredMemory) {
        RefuseForMemory(freeBytes);
    }
    SetVideoMode(GraphicsMode);
    if (CurrentVideoMode() != GraphicsMode) {
        RefuseForDisplay();
    }
    // Read between the mode switch and the WriteDac below, which overwrites the table; ShutDown
    // needs these values.
    ReadDac(0, SavedPalette, PaletteBytes);
    PictureBuffer = AllocateBlock(PixelBufferBytes);
    BandBuffer = AllocateBlock(PixelBufferBytes);
    WorkBuffer = AllocateBlock(PixelBufferBytes);
    DecodePicture();
    BuildBands();
    LoadWorkPalette();
    WriteDac(0, WorkPalette, PaletteBytes);
}

void ShutDown() {
    ReleaseBlock(PictureBuffer, PixelBufferBytes);
    ReleaseBlock(BandBuffer, PixelBufferBytes);
    ReleaseBlock(WorkBuffer, PixelBufferBytes);
    // Blanked before the colours change, so no pixel of the picture shows in the restored palette.
    GraphicsWrite(0, uint8_t{0}, PixelBufferBytes);
    WriteDac(0, SavedPalette, PaletteBytes);
    SetVideoMode(TextMode);
    ClearTextScreen();
    TextWrite(0, FarewellScreen, FarewellScreenBytes);
    PlaceCursor(1, FarewellCursorRow);
}

void MainRoutine() {
    StartUp();
    RunFrames();
    CloseScene();
    ShutDown();
    Terminate(0);
}
