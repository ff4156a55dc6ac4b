#include "terminal_picture.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>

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

struct Palette {
    std::array<uint32_t, DacEntries> red, green, blue;
};

uint32_t EightBit(uint8_t level) {
    return ((level & 0x3F) * 255u + 31) / 63;
}

Palette PaletteOf(const uint8_t* dac) {
    Palette palette;
    for (int entry = 0; entry < DacEntries; ++entry) {
        palette.red[entry] = EightBit(dac[entry * 3]);
        palette.green[entry] = EightBit(dac[entry * 3 + 1]);
        palette.blue[entry] = EightBit(dac[entry * 3 + 2]);
    }
    return palette;
}

// A screen row's colours, weighted, summed channel by channel.
struct RowSums {
    std::array<uint32_t, ScreenWidth> red, green, blue;
};

void SumRows(const uint8_t* screen, const Palette& palette, const PixelSpan& span,
             const uint16_t* weights, RowSums& sums) {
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

Rgb Average(const RowSums& sums, const PixelSpan& span, const uint16_t* weights) {
    uint32_t red = WeightTotal / 2;
    uint32_t green = WeightTotal / 2;
    uint32_t blue = WeightTotal / 2;
    for (int i = 0; i < span.count; ++i) {
        int x = span.first + i;
        red += weights[i] * sums.red[x];
        green += weights[i] * sums.green[x];
        blue += weights[i] * sums.blue[x];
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
    RowSums sums;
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

// The most one cell can take: a cursor position, both true colours, the glyph.
constexpr size_t MostCellBytes = sizeof("\x1b[9999;9999H") + sizeof("\x1b[38;2;255;255;255;") +
                                 sizeof("48;2;255;255;255m") + UpperHalfBlock.size();

void AppendNumber(std::string& out, int number) {
    char digits[12];
    char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end);
}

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
    long foreground = -1;  // colour codes as set; -1 for none set yet
    long background = -1;
};

void MoveTo(std::string& out, Pen& pen, int row, int column) {
    if (pen.row == row && pen.column == column) {
        return;
    }
    // CUF "ESC [ n C" against CUP "ESC [ row ; column H".
    bool forward = pen.row == row && column > pen.column;
    if (forward &&
        DigitCount(column - pen.column) < DigitCount(row + 1) + 1 + DigitCount(column + 1)) {
        out += "\x1b[";
        AppendNumber(out, column - pen.column);
        out += 'C';
    } else {
        out += "\x1b[";
        AppendNumber(out, row + 1);
        out += ';';
        AppendNumber(out, column + 1);
        out += 'H';
    }
    pen.row = row;
    pen.column = column;
}

long ColourCode(Rgb colour, bool trueColour) {
    return trueColour ? (long{colour.r} << 16) | (colour.g << 8) | colour.b : Nearest256(colour);
}

// "38;..." or "48;..." for a colour code; `layer` is '3' or '4'.
void AppendColour(std::string& out, char layer, long code, bool trueColour) {
    out += layer;
    if (trueColour) {
        out += "8;2;";
        AppendNumber(out, static_cast<int>(code >> 16));
        out += ';';
        AppendNumber(out, static_cast<int>((code >> 8) & 0xFF));
        out += ';';
        AppendNumber(out, static_cast<int>(code & 0xFF));
    } else {
        out += "8;5;";
        AppendNumber(out, static_cast<int>(code));
    }
}

void SetColours(std::string& out, Pen& pen, const CellColours& cell) {
    long foreground = ColourCode(cell.top, pen.trueColour);
    long background = ColourCode(cell.bottom, pen.trueColour);
    bool newForeground = foreground != pen.foreground;
    bool newBackground = background != pen.background;
    if (!newForeground && !newBackground) {
        return;
    }
    out += "\x1b[";
    if (newForeground) {
        AppendColour(out, '3', foreground, pen.trueColour);
    }
    if (newForeground && newBackground) {
        out += ';';
    }
    if (newBackground) {
        AppendColour(out, '4', background, pen.trueColour);
    }
    out += 'm';
    pen.foreground = foreground;
    pen.background = background;
}

void DrawCell(std::string& out, Pen& pen, int row, int column, int columns,
              const CellColours& cell) {
    MoveTo(out, pen, row, column);
    SetColours(out, pen, cell);
    out += UpperHalfBlock;
    // After the last column the cursor waits to wrap, and terminals differ
    // on where the next move counts from: take it as not known.
    pen.column = column + 1;
    if (pen.column == columns) {
        pen.row = -1;
    }
}

int NearestCubeStep(uint8_t level) {
    constexpr int Levels[6] = {0, 95, 135, 175, 215, 255};
    int best = 0;
    for (int step = 1; step < 6; ++step) {
        if (std::abs(Levels[step] - level) < std::abs(Levels[best] - level)) {
            best = step;
        }
    }
    return best;
}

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
    int r = NearestCubeStep(colour.r);
    int g = NearestCubeStep(colour.g);
    int b = NearestCubeStep(colour.b);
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
