/*
 * Draws the picture as half-block text cells: each frame is sampled down to two-colour cells,
 * dithered where the terminal has a fixed palette, and sent as the difference from the cells of
 * the frame before.
 */
#include <vector>

#include "picture_encoder.h"
#include "standard_dither.h"
#include "terminal_picture.h"

namespace {

// Leave stays the base's empty one: text cells leave no image behind to delete.
class HalfBlockEncoder : public PictureEncoder {
  public:
    explicit HalfBlockEncoder(PictureColours colours) : colours_(colours) {}

    void Fit(int columns, int rows, CellShape cell) override {
        cells_.Resize(columns, rows, cell);
        shown_.clear();  // another size to DrawChangedCells: every cell is sent
    }

    std::string Encode(const uint8_t* screen, const uint8_t* dac) override {
        cells_.Render(screen, dac, wanted_);
        // Dithering changes the cells in place, so it has to come before the comparison below:
        // that one must see the colours really sent. True colour goes as rendered.
        switch (colours_) {
            case PictureColours::Sixteen:
                DitherToTextColours(wanted_, cells_.columns);
                break;
            case PictureColours::Standard256:
                DitherToStandardColours(wanted_, cells_.columns);
                break;
            case PictureColours::TrueColour:
                break;
        }
        // Besides the clear in Fit, only this call touches shown_.
        return DrawChangedCells(shown_, wanted_, cells_.columns, cells_.rows, colours_);
    }

  private:
    PictureColours colours_;
    TerminalPicture cells_;
    std::vector<CellColours> shown_;
    std::vector<CellColours> wanted_;
};

}  // namespace

std::unique_ptr<PictureEncoder> MakeHalfBlockEncoder(PictureColours colours) {
    return std::make_unique<HalfBlockEncoder>(colours);
}
