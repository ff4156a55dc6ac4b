/*
 * Turns text memory into UTF-8 lines: the whole-screen function finds how many rows are in use and
 * hands them to the row function, which trims each row and converts its character bytes, leaving
 * the attributes out.
 */
#include "console_text.h"

#include <algorithm>

#include "platform/core/platform.h"
#include "platform/shared/text_encoding.h"

namespace {

bool IsBlankGlyph(uint8_t code) {
    return code == ' ' || code == 0 || code == 255;
}

int LastGlyphColumn(const uint8_t* row, int columns) {
    // Stays -1 for a blank row, so the caller's column loop doesn't run and just the newline goes
    // out.
    int last = -1;
    for (int column = 0; column < columns; ++column) {
        if (!IsBlankGlyph(row[2 * column])) {
            last = column;
        }
    }
    return last;
}

const uint8_t* RowAt(const uint8_t* textMemory, int row) {
    return textMemory + 2 * TextColumns * row;
}

}  // namespace

std::string TextRowsAsPlainText(const uint8_t* textMemory, int firstRow, int rows, int columns) {
    std::string out;
    for (int row = firstRow; row < firstRow + rows; ++row) {
        const uint8_t* cells = RowAt(textMemory, row);
        int last = LastGlyphColumn(cells, columns);
        for (int column = 0; column <= last; ++column) {
            AppendUtf8(out, Cp437ToUnicode(cells[2 * column]));
        }
        out += '\n';
    }
    return out;
}

std::string TextScreenAsPlainText(const uint8_t* textMemory, int columns, int rows, int cursorRow) {
    // A cursor on row 5 (from 1) keeps the 4 rows above it, blank or not.
    int used = std::min(cursorRow - 1, rows);
    for (int row = 0; row < rows; ++row) {
        if (LastGlyphColumn(RowAt(textMemory, row), columns) >= 0) {
            used = std::max(used, row + 1);
        }
    }
    return TextRowsAsPlainText(textMemory, 0, used, columns);
}
