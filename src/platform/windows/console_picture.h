// Mode 13h in the console itself, where no window can be opened (or
// `--terminal` asks for it) and the console carries out escape sequences
// (Windows 10's conhost, Windows Terminal): half blocks in 24-bit colour on
// its alternate screen, by the bare terminal's encoder, each frame sending
// only the cells that changed. Standard C++: the console is reached through
// what the machine hands in, so the native tests drive it too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/bare_terminal/picture_encoder.h"

class ConsolePicture {
  public:
    using Write = std::function<void(std::string_view bytes)>;
    // The console's size in cells; false where it tells none.
    using Size = std::function<bool(int& columns, int& rows)>;

    // `cell`: the shape of the console's cells (its font's, where known).
    ConsolePicture(Write write, Size size, CellShape cell = {});
    ConsolePicture(const ConsolePicture&) = delete;
    ConsolePicture& operator=(const ConsolePicture&) = delete;
    ~ConsolePicture();  // the console's own screen back, on every path out

    // The console has room for a picture that can be made out.
    static bool Fits(const Size& size);

    // Onto the alternate screen, blank, the cursor hidden: the next Draw
    // draws the whole picture.
    void PutUp();
    // `screen` (ScreenWidth x ScreenHeight colour numbers) in the colours of
    // `dac`; drawn whole again where the console's size has changed.
    void Draw(const uint8_t* screen, const uint8_t* dac);
    // The console's own screen back, as it was.
    void TakeDown();
    bool Up() const { return up_; }

  private:
    void Fit();

    Write write_;
    Size size_;
    CellShape cell_;
    std::unique_ptr<PictureEncoder> encoder_ = MakeHalfBlockEncoder(PictureColours::TrueColour);
    int columns_ = 0;
    int rows_ = 0;
    bool up_ = false;
};
