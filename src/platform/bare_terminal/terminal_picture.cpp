#include "terminal_picture.h"

#include "platform/shared/vga_colour.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/core/platform.h"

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

// A colour's three 8-bit channels side by side in one integer, 21 bits
// apart, so that one multiply-add weighs all three. A column of weighted
// levels sums to at most 255 * ScreenHeight, well inside 21 bits.
using PackedRgb = uint64_t;
constexpr int FieldBits = 21;
constexpr PackedRgb FieldMask = (PackedRgb{1} << FieldBits) - 1;

using Palette = std::array<PackedRgb, DacEntries>;

Palette PaletteOf(const uint8_t* dac) {
    Palette palette;
    for (int entry = 0; entry < DacEntries; ++entry) {
        palette[entry] = PackedRgb{EightBitLevel(dac[entry * 3])} |
                         (PackedRgb{EightBitLevel(dac[entry * 3 + 1])} << FieldBits) |
                         (PackedRgb{EightBitLevel(dac[entry * 3 + 2])} << (2 * FieldBits));
    }
    return palette;
}

// The screen rows under one sample row, weighted and summed, per column.
using ColumnSums = std::array<PackedRgb, ScreenWidth>;

void SumRows(const uint8_t* screen, const Palette& palette, const PixelSpan& span,
             const uint16_t* weights, ColumnSums& sums) {
    const uint8_t* pixels = screen + span.first * ScreenWidth;
    PackedRgb weight = weights[0];
    for (int x = 0; x < ScreenWidth; ++x) {
        sums[x] = weight * palette[pixels[x]];
    }
    for (int i = 1; i < span.count; ++i) {
        pixels += ScreenWidth;
        weight = weights[i];
        for (int x = 0; x < ScreenWidth; ++x) {
            sums[x] += weight * palette[pixels[x]];
        }
    }
}

// The sample over the columns of `span`. Weighted across as well the sums
// outgrow 21 bits, so the channels are taken apart first.
Rgb Average(const ColumnSums& sums, const PixelSpan& span, const uint16_t* weights) {
    uint32_t red = WeightTotal / 2;  // rounds the division to the nearest
    uint32_t green = WeightTotal / 2;
    uint32_t blue = WeightTotal / 2;
    for (int i = 0; i < span.count; ++i) {
        PackedRgb sum = sums[span.first + i];
        uint32_t weight = weights[i];
        red += weight * static_cast<uint32_t>(sum & FieldMask);
        green += weight * static_cast<uint32_t>((sum >> FieldBits) & FieldMask);
        blue += weight * static_cast<uint32_t>(sum >> (2 * FieldBits));
    }
    return {static_cast<uint8_t>(red / WeightTotal), static_cast<uint8_t>(green / WeightTotal),
            static_cast<uint8_t>(blue / WeightTotal)};
}

}  // namespace

CellArea PictureArea(int terminalColumns, int terminalRows, CellShape cell) {
    // No terminal has cells without sides or sides of more than 2^24 units:
    // the default for those, and the products below stay well inside 64 bits.
    constexpr int LongestSide = 1 << 24;
    if (cell.width <= 0 || cell.height <= 0 || cell.width > LongestSide ||
        cell.height > LongestSide) {
        cell = {};
    }
    int columns = std::max(terminalColumns, 0);
    int rows = std::max(terminalRows, 0);
    // columns * width : rows * height = 4 : 3, so columns = rows * 4 height /
    // (3 width), rounded to the nearest, halves up. Where that many columns
    // fit, the area is as tall as the terminal; otherwise as wide, and its
    // rows are rounded the same way.
    auto rounded = [](int64_t numerator, int64_t denominator) {
        return (2 * numerator + denominator) / (2 * denominator);
    };
    int64_t across = int64_t{3} * cell.width;
    int64_t down = int64_t{4} * cell.height;
    int width = columns;
    int height = rows;
    if (int64_t fullHeightWidth = rounded(rows * down, across); fullHeightWidth <= columns) {
        width = static_cast<int>(fullHeightWidth);
    } else {
        height = static_cast<int>(std::min<int64_t>(rows, rounded(columns * across, down)));
    }
    if (width == 0 || height == 0) {
        width = height = 0;
    }
    return {(columns - width) / 2, (rows - height) / 2, width, height};
}

void TerminalPicture::Resize(int terminalColumns, int terminalRows, CellShape cell) {
    columns = std::max(terminalColumns, 0);
    rows = std::max(terminalRows, 0);
    area = PictureArea(columns, rows, cell);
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

// The most one cell takes: a cursor position (two numbers of up to 11
// characters), both colours in full and the glyph.
constexpr size_t MostCellBytes = sizeof("\x1b[;H") - 1 + 2 * 11 +
                                 sizeof("\x1b[38;2;255;255;255;48;2;255;255;255m") - 1 +
                                 UpperHalfBlock.size();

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

// The output is written through a plain pointer (a local, so the compiler
// need not reload it after every byte) into room made for the worst case.
char* Put(char* at, std::string_view bytes) {
    std::memcpy(at, bytes.data(), bytes.size());
    return at + bytes.size();
}

char* PutByte(char* at, uint8_t value) {
    const ByteDigits& digits = Decimal[value];
    std::memcpy(at, digits.text, sizeof digits.text);
    return at + digits.length;
}

char* PutNumber(char* at, int value) {
    return std::to_chars(at, at + 11, value).ptr;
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
    // The colours set, as 0xRRGGBB or a colour number (-1 for none set yet),
    // and the last cell colour found to give each.
    int32_t foreground = -1;
    int32_t background = -1;
    Rgb foregroundRgb{};
    Rgb backgroundRgb{};
};

char* MoveTo(char* at, Pen& pen, int row, int column) {
    if (pen.row == row && pen.column == column) {
        return at;
    }
    // CUF "ESC[nC" against CUP "ESC[row;columnH".
    bool forward = pen.row == row && column > pen.column;
    at = Put(at, "\x1b[");
    if (forward &&
        DigitCount(column - pen.column) < DigitCount(row + 1) + 1 + DigitCount(column + 1)) {
        at = PutNumber(at, column - pen.column);
        *at++ = 'C';
    } else {
        at = PutNumber(at, row + 1);
        *at++ = ';';
        at = PutNumber(at, column + 1);
        *at++ = 'H';
    }
    pen.row = row;
    pen.column = column;
    return at;
}

int32_t ColourCode(Rgb colour, bool trueColour) {
    return trueColour ? (colour.r << 16) | (colour.g << 8) | colour.b : Nearest256(colour);
}

// "38;..." or "48;..." for a colour code; `layer` is '3' or '4'.
char* PutColour(char* at, char layer, int32_t code, bool trueColour) {
    *at++ = layer;
    if (!trueColour) {
        at = Put(at, "8;5;");
        return PutByte(at, static_cast<uint8_t>(code));
    }
    at = Put(at, "8;2;");
    at = PutByte(at, static_cast<uint8_t>(code >> 16));
    *at++ = ';';
    at = PutByte(at, static_cast<uint8_t>(code >> 8));
    *at++ = ';';
    return PutByte(at, static_cast<uint8_t>(code));
}

// Whether `colour` needs setting, its code then in `code`. Neighbouring
// cells mostly share colours, so the code is worked out again only for a
// colour other than the last one that gave it.
bool NeedsSetting(Rgb colour, Rgb& lastRgb, int32_t& code, bool trueColour) {
    if (code >= 0 && colour == lastRgb) {
        return false;
    }
    int32_t newCode = ColourCode(colour, trueColour);
    lastRgb = colour;
    bool changed = newCode != code;
    code = newCode;
    return changed;
}

char* SetColours(char* at, Pen& pen, const CellColours& cell) {
    bool newForeground = NeedsSetting(cell.top, pen.foregroundRgb, pen.foreground, pen.trueColour);
    bool newBackground =
        NeedsSetting(cell.bottom, pen.backgroundRgb, pen.background, pen.trueColour);
    if (!newForeground && !newBackground) {
        return at;
    }
    at = Put(at, "\x1b[");
    if (newForeground) {
        at = PutColour(at, '3', pen.foreground, pen.trueColour);
    }
    if (newForeground && newBackground) {
        *at++ = ';';
    }
    if (newBackground) {
        at = PutColour(at, '4', pen.background, pen.trueColour);
    }
    *at++ = 'm';
    return at;
}

char* DrawCell(char* at, Pen& pen, int row, int column, const CellColours& cell) {
    at = MoveTo(at, pen, row, column);
    at = SetColours(at, pen, cell);
    at = Put(at, UpperHalfBlock);
    // Past the last column the cursor waits at the edge to wrap, but the
    // next cell drawn is then on a later row, reached with a full position.
    pen.column = column + 1;
    return at;
}

// The levels of each channel of the terminals' 6 x 6 x 6 colour cube.
constexpr uint8_t CubeLevels[6] = {0, 95, 135, 175, 215, 255};

// For each 8-bit level, the nearest of the cube's levels and the squared
// distance to it. The cube's distance adds up
// channel by channel, so the nearest cube colour takes three look-ups.
struct CubeChannel {
    uint8_t step;
    uint16_t error;
};

constexpr std::array<CubeChannel, 256> CubeChannels = [] {
    std::array<CubeChannel, 256> table{};
    for (int level = 0; level < 256; ++level) {
        int step = 0;
        // Squared distances: std::abs is not constexpr before C++23.
        auto distance = [level](int at) {
            return (CubeLevels[at] - level) * (CubeLevels[at] - level);
        };
        for (int next = 1; next < 6; ++next) {
            if (distance(next) < distance(step)) {
                step = next;
            }
        }
        int error = distance(step);
        table[level] = {static_cast<uint8_t>(step), static_cast<uint16_t>(error)};
    }
    return table;
}();

}  // namespace

std::string DrawChangedCells(std::vector<CellColours>& shown,
                             const std::vector<CellColours>& wanted, int columns, int rows,
                             bool trueColour) {
    columns = std::max(columns, 0);
    rows = std::max(rows, 0);
    if (static_cast<size_t>(columns) * rows > wanted.size()) {
        rows = columns == 0 ? 0 : static_cast<int>(wanted.size() / columns);
    }
    bool drawAll = shown.size() != wanted.size();
    auto changed = [&](size_t i) { return drawAll || shown[i] != wanted[i]; };
    size_t changedCount = 0;
    for (size_t i = 0; i < static_cast<size_t>(columns) * rows; ++i) {
        changedCount += changed(i);
    }
    std::string out(changedCount * MostCellBytes, '\0');
    char* at = out.data();
    Pen pen{trueColour};
    for (int row = 0; row < rows; ++row) {
        size_t rowStart = static_cast<size_t>(row) * columns;
        for (int column = 0; column < columns; ++column) {
            if (changed(rowStart + column)) {
                at = DrawCell(at, pen, row, column, wanted[rowStart + column]);
            }
        }
    }
    out.resize(static_cast<size_t>(at - out.data()));
    shown = wanted;
    return out;
}

int Nearest256(Rgb colour) {
    const CubeChannel& r = CubeChannels[colour.r];
    const CubeChannel& g = CubeChannels[colour.g];
    const CubeChannel& b = CubeChannels[colour.b];
    int cube = 16 + 36 * r.step + 6 * g.step + b.step;
    int cubeDistance = r.error + g.error + b.error;
    // The squared distance to a grey grows with its distance from the mean
    // of the channels, so the nearest grey is the one nearest that mean:
    // level 8 + 10 k nearest sum / 3 is k = round((sum - 24) / 30).
    int sum = colour.r + colour.g + colour.b;
    int step = std::clamp((sum - 9) / 30, 0, 23);
    int grey = 8 + 10 * step;
    int greyDistance = (colour.r - grey) * (colour.r - grey) +
                       (colour.g - grey) * (colour.g - grey) +
                       (colour.b - grey) * (colour.b - grey);
    return greyDistance < cubeDistance ? 232 + step : cube;
}

Rgb StandardColour(int number) {
    if (number >= 232) {
        auto level = static_cast<uint8_t>(8 + 10 * (number - 232));
        return {level, level, level};
    }
    int index = std::max(number, 16) - 16;
    return {CubeLevels[index / 36], CubeLevels[index / 6 % 6], CubeLevels[index % 6]};
}

void KeepToStandardColours(std::vector<CellColours>& cells) {
    // A frame has a few thousand distinct colours at most, mostly the same as
    // the last frame's: remember recent answers, by colour, in a small table.
    struct Remembered {
        uint32_t colour = 0xFFFFFFFF;  // no 24-bit colour is this
        Rgb shown{0, 0, 0};
    };
    static Remembered remembered[4096];
    auto keep = [](Rgb& colour) {
        uint32_t packed = uint32_t{colour.r} << 16 | uint32_t{colour.g} << 8 | colour.b;
        Remembered& slot = remembered[(packed ^ (packed >> 12)) & 4095];
        if (slot.colour != packed) {
            slot = {packed, StandardColour(Nearest256(colour))};
        }
        colour = slot.shown;
    };
    for (CellColours& cell : cells) {
        keep(cell.top);
        keep(cell.bottom);
    }
}
