// The 320 x 200 graphics screen drawn in a terminal: each character cell
// shows two stacked picture samples, drawn with the half blocks "▀" and "▄"
// in its foreground and background colours (a blank on the background
// where both are one colour, never a full block, which shows seams). The picture keeps 4:3 and is
// centred; only the cells that change are sent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/shared/standard_colours.h"

// The colours cells are sent in: the 16 text colours (as the terminal's own
// 16, by number: a picture in them has no others), the 256 standard colours,
// or any 24-bit colour.
enum class PictureColours { Sixteen, Standard256, TrueColour };

struct CellColours {
    Rgb top, bottom;
    bool operator==(const CellColours&) const = default;
};

struct CellArea {
    int left, top, columns, rows;  // in cells, from 0
};

// The shape of one cell of the terminal: its width and height in any one
// unit (pixels, say). Where the terminal does not tell, a cell is taken as
// twice as tall as wide, which most fonts are near.
struct CellShape {
    int width = 1;
    int height = 2;
};

// Where the terminal tells its cells' pixels, the bare terminal gives their
// shape in 64ths of a pixel: a text area of no whole number of cells (xterm
// counts its border in) still gives its cells' shape, and an image drawn in
// pixels (sixel) knows them.
constexpr int CellUnitsPerPixel = 64;

// The largest area of `terminalColumns` x `terminalRows` cells of the shape
// `cell` that shows 4:3 on the screen, centred: `columns` x `rows` cells
// whose width `columns` * `cell.width` is 4:3 of their height `rows` *
// `cell.height`. The samples are still two a cell, `columns` x 2 * `rows`.
CellArea PictureArea(int terminalColumns, int terminalRows, CellShape cell = {});

// The source pixels one sample covers along one axis: `count` pixels from
// `first`, their weights at `weightsAt` in the axis's weight table.
struct PixelSpan {
    uint16_t first;
    uint16_t count;
    uint32_t weightsAt;
};

// The sampling for one terminal size. Each sample is the area-weighted
// average of the screen pixels under it: along an axis the weight of a pixel
// is how much of the sample's length it covers, so a pixel cut by a sample's
// edge counts in part on both sides.
struct TerminalPicture {
    void Resize(int terminalColumns, int terminalRows, CellShape cell = {});
    // Every cell's two colours (`columns` x `rows`, row-major): inside the
    // area the averages over `screen` (ScreenWidth x ScreenHeight colour
    // numbers) in the colours of `dac` (DacBytes 6-bit levels); black outside.
    void Render(const uint8_t* screen, const uint8_t* dac, std::vector<CellColours>& cells) const;

    int columns = 0;
    int rows = 0;
    CellArea area{};

  private:
    std::vector<PixelSpan> columnSpans_;  // one per area column
    std::vector<PixelSpan> rowSpans_;     // one per half-cell row of the area
    std::vector<uint16_t> columnWeights_;
    std::vector<uint16_t> rowWeights_;
};

// The bytes that turn what the terminal shows (`shown`) into `wanted`
// (`columns` x `rows` cells, row-major), then makes `shown` equal `wanted`.
// The fewest bytes found: only changed cells are sent (and unchanged ones
// between them where that is shorter than jumping); each cell is an upper or
// lower half block, or a blank where it is of one colour, whichever reuses the colours
// already set in this output (none at first); the cursor takes the shortest
// move. When `shown` is of another size, every cell is sent. With
// TrueColour the colours are exact (a standard colour by its number); in
// Standard256 the nearest of the 256 standard colours, and a cell whose
// nearest colours did not change is not sent; in Sixteen the nearest text
// colour (TextColourRgb) as SGR 30 to 37 and 90 to 97, 40 to 47 and 100 to
// 107. All of it is one synchronized update
// (nothing at all when nothing changed); no reset at the end.
std::string DrawChangedCells(std::vector<CellColours>& shown,
                             const std::vector<CellColours>& wanted, int columns, int rows,
                             PictureColours colours);

// Every cell's colours as the nearest standard colours show them, so that
// cells whose colours change but still look the same are not sent again.
void KeepToStandardColours(std::vector<CellColours>& cells);
