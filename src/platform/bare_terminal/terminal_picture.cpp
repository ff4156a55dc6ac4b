#include "terminal_picture.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/core/platform.h"
#include "platform/display/dac_colours.h"
#include "platform/shared/vga_colour.h"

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
    return DacColours<PackedRgb>(dac, [](Rgb colour) {
        return PackedRgb{colour.r} | (PackedRgb{colour.g} << FieldBits) |
               (PackedRgb{colour.b} << (2 * FieldBits));
    });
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

int DigitCount(int number) {
    int count = 1;
    while (number >= 10) {
        number /= 10;
        ++count;
    }
    return count;
}

// The output is written through a plain pointer (a local, so the compiler
// need not reload it after every byte) into room made beforehand.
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

// --- What a cell is sent as ----------------------------------------------------

// A terminal draws a cell from its two colours three ways: the upper half
// block shows the foreground above the background, the lower half block the
// other way up, and the blank is all background. So two colours can be set
// either way round, whichever the colours already set make cheaper, and a
// cell of one colour is a blank on it. Never the full block in the
// foreground: many fonts draw it short of the cell's edges, and the
// background, set for some other cell, would show round it as a seam.
enum class Glyph : uint8_t { Blank, Upper, Lower };

constexpr std::string_view GlyphBytes[] = {" ", "\u2580", "\u2584"};

// A colour as the SGR sets it: a text colour (0 to 15) as the terminal's own
// ("31", "91"; "41", "101"), a standard colour number (16 to 255) as
// "38;5;N", any other colour as "38;2;R;G;B" (flagged above the 24 bits of
// 0xRRGGBB).
using ColourCode = int32_t;
constexpr ColourCode NoColour = -1;  // not set yet in this output
constexpr ColourCode TextColours = 16;
constexpr ColourCode RgbCode = 1 << 24;

// The text colour nearest `colour` by squared distance: the one that is
// exactly `colour` where there is one.
int NearestTextColour(Rgb colour) {
    int nearest = 0, nearestDistance = 0;
    for (int text = 0; text < TextColours; ++text) {
        Rgb c = TextColourRgb(text);
        int distance = (c.r - colour.r) * (c.r - colour.r) + (c.g - colour.g) * (c.g - colour.g) +
                       (c.b - colour.b) * (c.b - colour.b);
        if (text == 0 || distance < nearestDistance) {
            nearest = text;
            nearestDistance = distance;
        }
    }
    return nearest;
}

ColourCode CodeOf(Rgb colour, PictureColours colours) {
    switch (colours) {
        case PictureColours::Sixteen:
            return NearestTextColour(colour);
        case PictureColours::Standard256:
            return Nearest256(colour);
        case PictureColours::TrueColour:
            break;
    }
    int standard = ExactStandard(colour);
    return standard >= 0 ? standard : RgbCode | (colour.r << 16) | (colour.g << 8) | colour.b;
}

// The length of the parameters for `code` as a foreground ("38;5;N",
// "38;2;R;G;B", "31") and as a background, where they differ.
int ForegroundLength(ColourCode code) {
    if (code < TextColours) {
        return 2;
    }
    if (code < RgbCode) {
        return 5 + Decimal[code].length;
    }
    return 8 + Decimal[(code >> 16) & 0xFF].length + Decimal[(code >> 8) & 0xFF].length +
           Decimal[code & 0xFF].length;
}

int BackgroundLength(ColourCode code) {
    return code >= 8 && code < TextColours ? 3 : ForegroundLength(code);
}

// The parameters for `code`; `layer` is '3' (the foreground) or '4'.
char* PutColour(char* at, char layer, ColourCode code) {
    if (code < TextColours) {
        bool bright = code >= 8;
        if (layer == '4' && bright) {
            at = Put(at, "10");
        } else {
            *at++ = bright ? '9' : layer;
        }
        *at++ = static_cast<char>('0' + AnsiColour(code));
        return at;
    }
    *at++ = layer;
    if (code < RgbCode) {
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

// The colours set: both in one SGR.
struct Pen {
    ColourCode foreground = NoColour;
    ColourCode background = NoColour;
};

char* PutSet(char* at, const Pen& from, const Pen& to) {
    bool foreground = to.foreground != from.foreground;
    bool background = to.background != from.background;
    if (!foreground && !background) {
        return at;
    }
    at = Put(at, "\x1b[");
    if (foreground) {
        at = PutColour(at, '3', to.foreground);
    }
    if (foreground && background) {
        *at++ = ';';
    }
    if (background) {
        at = PutColour(at, '4', to.background);
    }
    *at++ = 'm';
    return at;
}

// --- Where the cursor goes -----------------------------------------------------

// The cursor, from 0; `row` -1 while not known. Past the last column the
// cursor waits at the edge to wrap (`column` is the number of columns): only
// a move to another row is safe from there.
struct Cursor {
    int row = -1;
    int column = 0;
};

// The shortest way to a cell: CUF "ESC[nC" along the row, CNL "ESC[E" to the
// start of the next row (and on along it), or CUP "ESC[row;columnH"; a 1 is
// left out where it is the default.
struct Move {
    enum Kind : uint8_t { Stay, Forward, NextLine, Position } kind;
    int length;
};

int ForwardLength(int count) {
    return count == 1 ? 3 : 3 + DigitCount(count);
}

Move ChooseMove(const Cursor& from, int row, int column) {
    if (from.row == row && from.column == column) {
        return {Move::Stay, 0};
    }
    Move best{Move::Position,
              row == 0 && column == 0
                  ? 3
                  : 3 + DigitCount(row + 1) + (column > 0 ? 1 + DigitCount(column + 1) : 0)};
    if (from.row == row && column > from.column) {
        int length = ForwardLength(column - from.column);
        if (length < best.length) {
            best = {Move::Forward, length};
        }
    }
    if (from.row >= 0 && row == from.row + 1) {
        int length = 3 + (column > 0 ? ForwardLength(column) : 0);
        if (length < best.length) {
            best = {Move::NextLine, length};
        }
    }
    return best;
}

char* PutForward(char* at, int count) {
    at = Put(at, "\x1b[");
    if (count != 1) {
        at = PutNumber(at, count);
    }
    *at++ = 'C';
    return at;
}

char* PutMove(char* at, const Move& move, const Cursor& from, int row, int column) {
    switch (move.kind) {
        case Move::Stay:
            return at;
        case Move::Forward:
            return PutForward(at, column - from.column);
        case Move::NextLine:
            at = Put(at, "\x1b[E");
            return column > 0 ? PutForward(at, column) : at;
        case Move::Position:
            at = Put(at, "\x1b[");
            if (row > 0 || column > 0) {
                at = PutNumber(at, row + 1);
            }
            if (column > 0) {
                *at++ = ';';
                at = PutNumber(at, column + 1);
            }
            *at++ = 'H';
            return at;
    }
    return at;
}

// --- Choosing the cheapest bytes -----------------------------------------------

// A cell to draw, in the order drawn. A cell that has not changed but lies
// between changed ones of its row may be drawn too, where that costs less
// than jumping over it.
struct Step {
    int row, column;
    ColourCode top, bottom;
    // For the first changed cell after unchanged ones: the step before them.
    int32_t afterGap;
};

// One way of reaching a step: the colours set after it, the bytes so far,
// and how the cell was drawn.
struct Choice {
    Pen pen;
    uint32_t cost;
    int32_t parent;  // index in the choices; -1 before the first step
    Glyph glyph;
};

// The ways of drawing kept per step: the cheapest for each of a few pens.
// More find a few bytes less and take longer.
constexpr int KeptChoices = 4;

// The length of an SGR that sets the foreground (its colour `foregroundLength`
// long), the background, both or neither.
int SetLength(bool foreground, int foregroundLength, bool background, int backgroundLength) {
    if (!foreground && !background) {
        return 0;
    }
    return 3 + (foreground ? foregroundLength : 0) + (background ? backgroundLength : 0) +
           (foreground && background ? 1 : 0);
}

// A way of drawing a cell from a pen: the glyph, the colours then set, the
// bytes for both.
struct Way {
    Glyph glyph;
    Pen pen;
    int length;
};

// The lengths of a step's two colours' parameters as each layer.
struct StepLengths {
    int topForeground, topBackground, bottomForeground, bottomBackground;
};

StepLengths LengthsOf(const Step& step) {
    return {ForegroundLength(step.top), BackgroundLength(step.top), ForegroundLength(step.bottom),
            BackgroundLength(step.bottom)};
}

int WaysOfDrawing(const Pen& pen, const Step& step, const StepLengths& lengths, Way ways[2]) {
    ColourCode top = step.top;
    ColourCode bottom = step.bottom;
    if (top != bottom) {
        ways[0] = {Glyph::Upper,
                   {top, bottom},
                   SetLength(pen.foreground != top, lengths.topForeground, pen.background != bottom,
                             lengths.bottomBackground) +
                       3};
        ways[1] = {Glyph::Lower,
                   {bottom, top},
                   SetLength(pen.foreground != bottom, lengths.bottomForeground,
                             pen.background != top, lengths.topBackground) +
                       3};
        return 2;
    }
    if (pen.background == top) {
        ways[0] = {Glyph::Blank, pen, 1};
        return 1;
    }
    ways[0] = {Glyph::Blank, {pen.foreground, top}, 3 + lengths.topBackground + 1};
    return 1;
}

// The most one step and the end of the update take: a cursor position (two
// numbers of up to 11 characters), both colours in full, the glyph.
constexpr size_t MostStepBytes = sizeof("\x1b[;H") - 1 + 2 * 11 +
                                 sizeof("\x1b[38;2;255;255;255;48;2;255;255;255m") - 1 + 3 +
                                 sizeof("\x1b[?2026l") - 1;

Cursor After(const Step& step) {
    return {step.row, step.column + 1};
}

// The cells to draw: every changed one, and the unchanged ones in short gaps
// between changed ones of a row. In 256 colours a cell whose colours changed only
// where the terminal shows them the same has not changed.
void FindSteps(const std::vector<CellColours>& shown, const std::vector<CellColours>& wanted,
               int columns, int rows, PictureColours colours, std::vector<Step>& steps) {
    bool drawAll = shown.size() != wanted.size();
    auto changed = [&](size_t i) {
        if (drawAll) {
            return true;
        }
        if (shown[i] == wanted[i]) {
            return false;
        }
        return colours != PictureColours::Standard256 ||
               Nearest256(shown[i].top) != Nearest256(wanted[i].top) ||
               Nearest256(shown[i].bottom) != Nearest256(wanted[i].bottom);
    };
    steps.clear();
    for (int row = 0; row < rows; ++row) {
        size_t rowStart = static_cast<size_t>(row) * columns;
        int lastChanged = -1;
        for (int column = 0; column < columns; ++column) {
            if (!changed(rowStart + column)) {
                continue;
            }
            int32_t afterGap = -1;
            // Drawing takes at least a byte a cell: only a few cells can be
            // shorter to draw than to jump.
            int gap = column - lastChanged - 1;
            if (lastChanged >= 0 && gap > 0 && gap < ForwardLength(gap)) {
                afterGap = static_cast<int32_t>(steps.size()) - 1;
                for (int between = lastChanged + 1; between < column; ++between) {
                    const CellColours& cell = wanted[rowStart + between];
                    steps.push_back({row, between, CodeOf(cell.top, colours),
                                     CodeOf(cell.bottom, colours), -1});
                }
            }
            const CellColours& cell = wanted[rowStart + column];
            steps.push_back(
                {row, column, CodeOf(cell.top, colours), CodeOf(cell.bottom, colours), afterGap});
            lastChanged = column;
        }
    }
}

// The cheapest ways of drawing the steps, step after step: each step's few
// cheapest (KeptChoices slots a step in `choices`, the cheapest first, their
// count in `kept`), each reached from the choices of the step before, or,
// jumping over unchanged cells, from those of the last changed cell. Only
// the pen tells apart the ways to one step; where the cursor is does not.
void FindCheapest(const std::vector<Step>& steps, std::vector<Choice>& choices,
                  std::vector<uint8_t>& kept) {
    choices.resize(steps.size() * KeptChoices);
    kept.resize(steps.size());
    const Choice start{{}, 0, -1, Glyph::Blank};
    for (size_t s = 0; s < steps.size(); ++s) {
        const Step& step = steps[s];
        // The ways found, one per pen, side by side (copying whole choices
        // about costs more than the rest).
        constexpr int MostFound = 4 * KeptChoices;
        ColourCode foundForeground[MostFound];
        ColourCode foundBackground[MostFound];
        uint32_t foundCost[MostFound];
        int32_t foundParent[MostFound];
        Glyph foundGlyph[MostFound];
        int foundCount = 0;
        StepLengths lengths = LengthsOf(step);
        auto reachFrom = [&](const Choice& from, int32_t fromIndex, uint32_t moveCost) {
            Way ways[2];
            int wayCount = WaysOfDrawing(from.pen, step, lengths, ways);
            for (int way = 0; way < wayCount; ++way) {
                uint32_t cost = from.cost + moveCost + ways[way].length;
                const Pen& pen = ways[way].pen;
                int same = 0;
                while (same < foundCount && (foundForeground[same] != pen.foreground ||
                                             foundBackground[same] != pen.background)) {
                    ++same;
                }
                if (same == foundCount) {
                    ++foundCount;
                    foundForeground[same] = pen.foreground;
                    foundBackground[same] = pen.background;
                } else if (cost >= foundCost[same]) {
                    continue;
                }
                foundCost[same] = cost;
                foundParent[same] = fromIndex;
                foundGlyph[same] = ways[way].glyph;
            }
        };
        auto reachFromStep = [&](size_t before) {
            uint32_t moveCost = ChooseMove(After(steps[before]), step.row, step.column).length;
            for (int k = 0; k < kept[before]; ++k) {
                int32_t index = static_cast<int32_t>(before * KeptChoices + k);
                reachFrom(choices[index], index, moveCost);
            }
        };
        if (s == 0) {
            reachFrom(start, -1, ChooseMove(Cursor{}, step.row, step.column).length);
        } else {
            reachFromStep(s - 1);
        }
        if (step.afterGap >= 0) {
            reachFromStep(static_cast<size_t>(step.afterGap));
        }
        int keep = std::min(foundCount, KeptChoices);
        Choice* into = &choices[s * KeptChoices];
        for (int k = 0; k < keep; ++k) {
            int cheapest = k;
            for (int other = k + 1; other < foundCount; ++other) {
                if (foundCost[other] < foundCost[cheapest]) {
                    cheapest = other;
                }
            }
            into[k] = {{foundForeground[cheapest], foundBackground[cheapest]},
                       foundCost[cheapest],
                       foundParent[cheapest],
                       foundGlyph[cheapest]};
            std::swap(foundForeground[k], foundForeground[cheapest]);
            std::swap(foundBackground[k], foundBackground[cheapest]);
            std::swap(foundCost[k], foundCost[cheapest]);
            std::swap(foundParent[k], foundParent[cheapest]);
            std::swap(foundGlyph[k], foundGlyph[cheapest]);
        }
        kept[s] = static_cast<uint8_t>(keep);
    }
}

constexpr std::string_view BeginUpdate = "\x1b[?2026h";
constexpr std::string_view EndUpdate = "\x1b[?2026l";

// The bytes of the cheapest way through the steps, as one synchronized
// update: the terminal shows none of it until all of it has come.
std::string WriteCheapest(const std::vector<Step>& steps, const std::vector<Choice>& choices) {
    thread_local std::vector<int32_t> path;
    path.clear();
    int32_t last = static_cast<int32_t>((steps.size() - 1) * KeptChoices);
    for (int32_t index = last; index >= 0; index = choices[index].parent) {
        path.push_back(index);
    }
    // The bytes counted are the bytes written: the room made first is
    // enough, and checking it for every step only keeps a slip from
    // writing past the end.
    std::string out(BeginUpdate.size() + choices[last].cost + MostStepBytes, '\0');
    char* at = Put(out.data(), BeginUpdate);
    Cursor cursor;
    Pen pen;
    for (auto index = path.rbegin(); index != path.rend(); ++index) {
        if (out.data() + out.size() - at < static_cast<std::ptrdiff_t>(MostStepBytes)) {
            size_t used = static_cast<size_t>(at - out.data());
            out.resize(2 * out.size());
            at = out.data() + used;
        }
        const Choice& choice = choices[*index];
        const Step& step = steps[static_cast<size_t>(*index / KeptChoices)];
        at = PutMove(at, ChooseMove(cursor, step.row, step.column), cursor, step.row, step.column);
        at = PutSet(at, pen, choice.pen);
        at = Put(at, GlyphBytes[static_cast<int>(choice.glyph)]);
        pen = choice.pen;
        cursor = After(step);
    }
    at = Put(at, EndUpdate);
    out.resize(static_cast<size_t>(at - out.data()));
    return out;
}

}  // namespace

std::string DrawChangedCells(std::vector<CellColours>& shown,
                             const std::vector<CellColours>& wanted, int columns, int rows,
                             PictureColours colours) {
    columns = std::max(columns, 0);
    rows = std::max(rows, 0);
    if (static_cast<size_t>(columns) * rows > wanted.size()) {
        rows = columns == 0 ? 0 : static_cast<int>(wanted.size() / columns);
    }
    // Kept from frame to frame, so that their room is made once.
    thread_local std::vector<Step> steps;
    thread_local std::vector<Choice> choices;
    thread_local std::vector<uint8_t> kept;
    FindSteps(shown, wanted, columns, rows, colours, steps);
    shown = wanted;
    if (steps.empty()) {
        return {};
    }
    FindCheapest(steps, choices, kept);
    return WriteCheapest(steps, choices);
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
