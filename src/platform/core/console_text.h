// Text memory as plain UTF-8 text: for consoles that are not terminals and
// for the headless machine's report of what the console shows.
#pragma once

#include <cstdint>
#include <string>

// One line per row of `rows` rows of `columns` cells (80-cell rows in
// memory), trailing blanks trimmed, each ending in '\n'.
std::string TextRowsAsPlainText(const uint8_t* textMemory, int firstRow, int rows, int columns);
// The rows up to the last one that holds anything or the cursor's.
std::string TextScreenAsPlainText(const uint8_t* textMemory, int columns, int rows, int cursorRow);
