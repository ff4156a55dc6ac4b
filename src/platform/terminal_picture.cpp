#include "terminal_picture.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "platform.h"

namespace {

// Along an axis of `source` pixels and `output` samples, a pixel is `output`
// units long and a sample `source` units, so every overlap is a whole number
// of units and a sample's weights add up to `source`.
void BuildSpans(int source, int output, std::vector<PixelSpan>& spans,
                std::vector<uint16_t>& weights) {
    spans.clear();
    weights.clear();
    for (int sample = 0; sample < output; ++sample) {
        int start = sample * source;
        int end = start + source;
        int first = start / output;
        int last = (end - 1) / output;
        spans.push_back({static_cast<uint16_t>(first), static_cast<uint16_t>(last - first + 1),
                         static_cast<uint32_t>(weights.size())});
        for (int pixel = first; pixel <= last; ++pixel) {
            int overlap = std::min(end, (pixel + 1) * output) - std::max(start, pixel * output);
            weights.push_back(static_cast<uint16_t>(overlap));
        }
    }
}

// The weights of a sample in both directions add up to this.
constexpr uint32_t WeightTotal = ScreenWidth * ScreenHeight;

uint32_t EightBit(uint8_t level) {
    return ((level & 0x3F) * 255u + 31) / 63;
}

struct Palette {
    std::array<uint32_t, DacEntries> red, green, blue;
};

Palette PaletteOf(const uint8_t* dac) {
    Palette palette;
    for (int entry = 0; entry < DacEntries; ++entry) {
        palette.red[entry] = EightBit(dac[entry * 3]);
        palette.green[entry] = EightBit(dac[entry * 3 + 1]);
        palette.blue[entry] = EightBit(dac[entry * 3 + 2]);
    }
    return palette;
}

// The screen rows under one sample row, weighted and summed, per column.
struct ColumnSums {
    std::array<uint32_t, ScreenWidth> red, green, blue;
};

void SumRows(const uint8_t* screen, const Palette& palette, const PixelSpan& span,
             const uint16_t* weights, ColumnSums& sums) {
    sums.red.fill(0);
    sums.green.fill(0);
    sums.blue.fill(0);
    for (int i = 0; i < span.count; ++i) {
        const uint8_t* pixels = screen + (span.first + i) * ScreenWidth;
        uint32_t weight = weights[i];
        for (int x = 0; x < ScreenWidth; ++x) {
            sums.red[x] += weight * palette.red[pixels[x]];
            sums.green[x] += weight * palette.green[pixels[x]];
            sums.blue[x] += weight * palette.blue[pixels[x]];
        }
    }
}

// The sample over the columns of `span`.
Rgb Average(const ColumnSums& sums, const PixelSpan& span, const uint16_t* weights) {
    uint32_t red = WeightTotal / 2;  // rounds the division to the nearest
    uint32_t green = WeightTotal / 2;
    uint32_t blue = WeightTotal / 2;
    for (int i = 0; i < span.count; ++i) {
        int x = span.first + i;
        uint32_t weight = weights[i];
        red += weight * sums.red[x];
        green += weight * sums.green[x];
        blue += weight * sums.blue[x];
    }
    return {static_cast<uint8_t>(red / WeightTotal), static_cast<uint8_t>(green / WeightTotal),
            static_cast<uint8_t>(blue / WeightTotal)};
}

}  // namespace

CellArea PictureArea(int terminalColumns, int terminalRows) {
    int columns = std::max(terminalColumns, 0);
    int rows = std::max(terminalRows, 0);
    // columns : 2 * rows = 4 : 3, so columns = rows * 8 / 3; each rounded.
    int width = std::min(columns, (rows * 8 + 1) / 3);
    int height = std::min(rows, (width * 3 + 4) / 8);
    if (height == 0) {
        width = 0;
    }
    return {(columns - width) / 2, (rows - height) / 2, width, height};
}

void TerminalPicture::Resize(int terminalColumns, int terminalRows) {
    columns = std::max(terminalColumns, 0);
    rows = std::max(terminalRows, 0);
    area = PictureArea(columns, rows);
    BuildSpans(ScreenWidth, area.columns, columnSpans_, columnWeights_);
    BuildSpans(ScreenHeight, area.rows * 2, rowSpans_, rowWeights_);
}

void TerminalPicture::Render(const uint8_t* screen, const uint8_t* dac,
                             std::vector<CellColours>& cells) const {
    cells.assign(static_cast<size_t>(columns) * rows, CellColours{});
    const Palette palette = PaletteOf(dac);
    ColumnSums sums;
    for (int half = 0; half < area.rows * 2; ++half) {
        const PixelSpan& rowSpan = rowSpans_[half];
        SumRows(screen, palette, rowSpan, &rowWeights_[rowSpan.weightsAt], sums);
        CellColours* cellRow =
            &cells[static_cast<size_t>(area.top + half / 2) * columns + area.left];
        for (int x = 0; x < area.columns; ++x) {
            const PixelSpan& columnSpan = columnSpans_[x];
            Rgb colour = Average(sums, columnSpan, &columnWeights_[columnSpan.weightsAt]);
            (half % 2 == 0 ? cellRow[x].top : cellRow[x].bottom) = colour;
        }
    }
}

namespace {

constexpr std::string_view UpperHalfBlock = "\u2580";

// The most one cell takes: "ESC[row;columnH", "ESC[38;2;r;g;b;48;2;r;g;bm"
// and the glyph.
constexpr size_t MostCellBytes = 16 + 40 + UpperHalfBlock.size();

// The decimal text of 0 to 255, for colour levels and numbers.
struct ByteDigits {
    char text[3];
    uint8_t length;
};

constexpr std::array<ByteDigits, 256> Decimal = [] {
    std::array<ByteDigits, 256> table{};
    for (int value = 0; value < 256; ++value) {
        ByteDigits& digits = table[value];
        if (value >= 100) {
            digits.text[digits.length++] = static_cast<char>('0' + value / 100);
        }
        if (value >= 10) {
            digits.text[digits.length++] = static_cast<char>('0' + value / 10 % 10);
        }
        digits.text[digits.length++] = static_cast<char>('0' + value % 10);
    }
    return table;
}();

// The bytes of one cell are put together here, then appended in one go.
struct CellBytes {
    char text[MostCellBytes];
    size_t length = 0;

    void Add(std::string_view bytes) {
        std::memcpy(text + length, bytes.data(), bytes.size());
        length += bytes.size();
    }
    void Add(char c) { text[length++] = c; }
    void AddByte(uint8_t value) {
        const ByteDigits& digits = Decimal[value];
        std::memcpy(text + length, digits.text, sizeof digits.text);
        length += digits.length;
    }
    void AddNumber(int value) {
        length =
            static_cast<size_t>(std::to_chars(text + length, text + 12 + length, value).ptr - text);
    }
};

int DigitCount(int number) {
    int count = 1;
    while (number >= 10) {
        number /= 10;
        ++count;
    }
    return count;
}

// What the output has done to the terminal so far.
struct Pen {
    bool trueColour;
    int row = -1;  // the cursor, from 0; -1 when not known
    int column = 0;
    // The colours set, as 0xRRGGBB or a colour number; -1 for none set yet.
    int32_t foreground = -1;
    int32_t background = -1;
};

void MoveTo(CellBytes& out, Pen& pen, int row, int column) {
    if (pen.row == row && pen.column == column) {
        return;
    }
    // CUF "ESC[nC" against CUP "ESC[row;columnH".
    bool forward = pen.row == row && column > pen.column;
    if (forward &&
        DigitCount(column - pen.column) < DigitCount(row + 1) + 1 + DigitCount(column + 1)) {
        out.Add("\x1b[");
        out.AddNumber(column - pen.column);
        out.Add('C');
    } else {
        out.Add("\x1b[");
        out.AddNumber(row + 1);
        out.Add(';');
        out.AddNumber(column + 1);
        out.Add('H');
    }
    pen.row = row;
    pen.column = column;
}

int32_t ColourCode(Rgb colour, bool trueColour) {
    return trueColour ? (colour.r << 16) | (colour.g << 8) | colour.b : Nearest256(colour);
}

// "38;..." or "48;..." for a colour code; `layer` is '3' or '4'.
void AddColour(CellBytes& out, char layer, int32_t code, bool trueColour) {
    out.Add(layer);
    if (trueColour) {
        out.Add("8;2;");
        out.AddByte(static_cast<uint8_t>(code >> 16));
        out.Add(';');
        out.AddByte(static_cast<uint8_t>(code >> 8));
        out.Add(';');
        out.AddByte(static_cast<uint8_t>(code));
    } else {
        out.Add("8;5;");
        out.AddByte(static_cast<uint8_t>(code));
    }
}

void SetColours(CellBytes& out, Pen& pen, const CellColours& cell) {
    int32_t foreground = ColourCode(cell.top, pen.trueColour);
    int32_t background = ColourCode(cell.bottom, pen.trueColour);
    bool newForeground = foreground != pen.foreground;
    bool newBackground = background != pen.background;
    if (!newForeground && !newBackground) {
        return;
    }
    out.Add("\x1b[");
    if (newForeground) {
        AddColour(out, '3', foreground, pen.trueColour);
    }
    if (newForeground && newBackground) {
        out.Add(';');
    }
    if (newBackground) {
        AddColour(out, '4', background, pen.trueColour);
    }
    out.Add('m');
    pen.foreground = foreground;
    pen.background = background;
}

void DrawCell(std::string& out, Pen& pen, int row, int column, int columns,
              const CellColours& cell) {
    CellBytes bytes;
    MoveTo(bytes, pen, row, column);
    SetColours(bytes, pen, cell);
    bytes.Add(UpperHalfBlock);
    out.append(bytes.text, bytes.length);
    // After the last column the cursor waits to wrap, and terminals differ
    // on where the next move counts from: take it as not known.
    pen.column = column + 1;
    if (pen.column == columns) {
        pen.row = -1;
    }
}

// The nearest of the cube's levels 0, 95, 135, 175, 215, 255 to each 8-bit level.
constexpr std::array<uint8_t, 256> CubeStep = [] {
    std::array<uint8_t, 256> table{};
    for (int level = 0; level < 256; ++level) {
        int step = level < 48 ? 0 : level < 115 ? 1 : (level - 35) / 40;
        table[level] = static_cast<uint8_t>(step);
    }
    return table;
}();

int CubeLevel(int step) {
    return step == 0 ? 0 : 55 + 40 * step;
}

int SquaredDistance(Rgb colour, int r, int g, int b) {
    return (colour.r - r) * (colour.r - r) + (colour.g - g) * (colour.g - g) +
           (colour.b - b) * (colour.b - b);
}

}  // namespace

std::string DrawChangedCells(std::vector<CellColours>& shown,
                             const std::vector<CellColours>& wanted, int columns, int rows,
                             bool trueColour) {
    size_t cellCount = static_cast<size_t>(std::max(columns, 0)) * std::max(rows, 0);
    cellCount = std::min(cellCount, wanted.size());
    bool drawAll = shown.size() != wanted.size();
    size_t changed = 0;
    for (size_t i = 0; i < cellCount; ++i) {
        changed += drawAll || shown[i] != wanted[i];
    }
    std::string out;
    out.reserve(changed * MostCellBytes);
    Pen pen{trueColour};
    for (size_t i = 0; i < cellCount; ++i) {
        if (drawAll || shown[i] != wanted[i]) {
            int row = static_cast<int>(i / columns);
            int column = static_cast<int>(i % columns);
            DrawCell(out, pen, row, column, columns, wanted[i]);
        }
    }
    shown = wanted;
    return out;
}

int Nearest256(Rgb colour) {
    int r = CubeStep[colour.r];
    int g = CubeStep[colour.g];
    int b = CubeStep[colour.b];
    int cube = 16 + 36 * r + 6 * g + b;
    int cubeDistance = SquaredDistance(colour, CubeLevel(r), CubeLevel(g), CubeLevel(b));
    // The squared distance to a grey grows with its distance from the mean
    // of the channels, so the nearest grey is the one nearest that mean:
    // level 8 + 10 k nearest sum / 3 is k = round((sum - 24) / 30).
    int sum = colour.r + colour.g + colour.b;
    int step = std::clamp((sum - 9) / 30, 0, 23);
    int grey = 8 + 10 * step;
    int greyDistance = SquaredDistance(colour, grey, grey, grey);
    return greyDistance < cubeDistance ? 232 + step : cube;
}
