// The farewell screen: 80 x 16 cells of text memory, a code page 437 glyph
// and an attribute each, and farewell.txt, the form it is drawn in.
//
// farewell.txt is UTF-8. Lines that are empty or start with '#' are
// comments; "legend", "glyphs" and "colours" start a section. A legend line
// is a letter, a blank and the attribute it stands for in two hex digits.
// Each of the 16 glyph rows and 16 colour rows is '|', 80 characters, '|':
// the cells' glyphs, and the legend letters of their attributes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "artwork_rules.h"

namespace artwork_rules {

inline constexpr int FarewellColumns = ::FarewellColumns;
inline constexpr int FarewellRows = ::FarewellRows;
// Text memory as the program leaves it: glyph, attribute, row by row.
inline constexpr size_t FarewellCellBytes = FarewellColumns * FarewellRows * 2;

// The screen stays still once the program has ended: no cell blinks.
std::optional<RuleBroken> CheckFarewellAttribute(int row, int column, uint8_t attribute);

// `cells`: glyph, attribute, row by row.
std::optional<RuleBroken> CheckFarewellScreen(std::span<const uint8_t> cells);

struct FarewellCells {
    std::vector<uint8_t> cells;        // glyph, attribute, row by row
    std::optional<RuleBroken> broken;  // then `cells` is of no use
};
FarewellCells ParseFarewell(std::string_view text);

}  // namespace artwork_rules
