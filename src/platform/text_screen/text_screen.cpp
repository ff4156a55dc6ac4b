/*
 * Turns text memory into pixels row by row: the attributes of a row are first resolved to colour
 * pairs, then its scan lines are written from the font, left to right. The cursor is painted last,
 * over the finished cells. Nothing is kept between calls, so the picture depends only on the
 * arguments and constant tables.
 */
#include "text_screen.h"

#include <array>

#include "blink.h"
#include "platform/shared/vga_colour.h"
#include "text_font.h"

static_assert(TextFontRows == TextCellHeight, "a glyph row for every scan line of a cell");

namespace {

constexpr int Columns = TextScreenWidth / TextCellWidth;
constexpr int Rows = TextScreenHeight / TextCellHeight;
constexpr int GlyphWidth = 8;
// The scan lines of a cell that the cursor underlines.
constexpr int CursorFirstLine = 14;
constexpr int CursorLastLine = 15;

constexpr std::array<uint32_t, 16> TextColours = [] {
    std::array<uint32_t, 16> colours{};
    for (size_t i = 0; i < colours.size(); ++i) {
        colours[i] = uint32_t{EightBitLevel(VgaTextColours[i][0])} << 16 |
                     uint32_t{EightBitLevel(VgaTextColours[i][1])} << 8 |
                     EightBitLevel(VgaTextColours[i][2]);
    }
    return colours;
}();

// The VGA's line-drawing characters: their ninth column repeats the eighth,
// so horizontal lines join from cell to cell.
constexpr bool RepeatsEighthColumn(uint8_t character) {
    return character >= 0xC0 && character <= 0xDF;
}

struct CellColours {
    uint32_t foreground;
    uint32_t background;
};

// With blinking on, bit 7 is the blink and the background has 8 colours.
CellColours ColoursOf(uint8_t attribute, bool blinkingShown) {
    uint32_t background = TextColours[(attribute >> 4) & 0x07];
    // A hidden character is drawn in its own background colour, so the cell stays filled.
    // Attribute 0x9E gives background 1 and foreground 14 while shown, and colour 1 for both while
    // hidden.
    bool hidden = (attribute & BlinkBit) != 0 && !blinkingShown;
    return {hidden ? background : TextColours[attribute & 0x0F], background};
}

void DrawCellLine(uint8_t character, uint8_t bits, CellColours colours, uint32_t* out) {
    for (int x = 0; x < GlyphWidth; ++x) {
        out[x] = (bits & (0x80 >> x)) ? colours.foreground : colours.background;
    }
    // With bits 0xFF, character 0xC4 fills all nine pixels, while 0x41 leaves the ninth in the
    // background colour.
    bool ninth = RepeatsEighthColumn(character) && (bits & 0x01);
    out[GlyphWidth] = ninth ? colours.foreground : colours.background;
}

void DrawCursor(const uint8_t* textMemory, int column, int row, uint32_t* pixels, int pitch) {
    // Two bytes a cell, the attribute second: column 3 of row 2, both from 0, reads byte 2 * (2 *
    // 80 + 3) + 1 = 327.
    uint8_t attribute = textMemory[2 * (row * Columns + column) + 1];
    uint32_t colour = TextColours[attribute & 0x0F];
    for (int line = CursorFirstLine; line <= CursorLastLine; ++line) {
        uint32_t* out = pixels + (row * TextCellHeight + line) * pitch + column * TextCellWidth;
        for (int x = 0; x < TextCellWidth; ++x) {
            out[x] = colour;
        }
    }
}

}  // namespace

void DrawTextScreen(const uint8_t* textMemory, int cursorColumn, int cursorRow, uint64_t refresh,
                    uint32_t* pixels, int pitch) {
    bool blinkingShown = BlinkingCharactersShown(refresh);
    for (int row = 0; row < Rows; ++row) {
        const uint8_t* cells = textMemory + 2 * Columns * row;
        // Worked out once a row, since all 16 scan lines of a cell share them.
        CellColours colours[Columns];
        for (int column = 0; column < Columns; ++column) {
            colours[column] = ColoursOf(cells[2 * column + 1], blinkingShown);
        }
        for (int line = 0; line < TextCellHeight; ++line) {
            uint32_t* out = pixels + (row * TextCellHeight + line) * pitch;
            for (int column = 0; column < Columns; ++column) {
                uint8_t character = cells[2 * column];
                DrawCellLine(character, TextFont[character][line], colours[column],
                             out + column * TextCellWidth);
            }
        }
    }
    // Positions count from 1, so column 0 or 81 draws no cursor. Without this test the cursor
    // would land in a neighbouring row or outside the pixels.
    bool onScreen =
        cursorColumn >= 1 && cursorColumn <= Columns && cursorRow >= 1 && cursorRow <= Rows;
    if (onScreen && CursorShown(refresh)) {
        DrawCursor(textMemory, cursorColumn - 1, cursorRow - 1, pixels, pitch);
    }
}
