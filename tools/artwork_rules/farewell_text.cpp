/*
 * Turns the drawn text of the farewell screen into glyph and attribute bytes, and checks such
 * bytes. ParseFarewell cuts the text into lines, and ReadLine files each under the section last
 * named, collecting legend and rows in FarewellSections. Cells joins them only after the last
 * line, so the sections may come in any order. The first breach ends the work and is returned.
 * CheckFarewellScreen takes finished bytes instead and shares the attribute rule with Cells.
 */
#include "farewell_text.h"

#include <map>
#include <string>

#include "broken_rule.h"
#include "platform/shared/text_encoding.h"
#include "platform/shared/vga_colour.h"

namespace artwork_rules {

namespace {

// Rows are held decoded and without their '|' marks, so an index is a screen column. The legend's
// key has the character type of the colour rows, so their letters look it up directly.
struct FarewellSections {
    std::map<char32_t, uint8_t> legend;
    std::vector<std::u32string> glyphRows;
    std::vector<std::u32string> colourRows;
};

// Columns count characters from 1, as an editor shows them.
std::optional<RuleBroken> DecodeLine(std::string_view line, int lineNumber,
                                     std::u32string& characters) {
    while (!line.empty()) {
        Utf8Character next = DecodeUtf8(line);
        if (next.kind != Utf8Character::Complete) {
            return Broken("farewell text", "line %d, column %zu: broken UTF-8", lineNumber,
                          characters.size() + 1);
        }
        characters += next.character;
        // The length counts bytes, the column characters: after a two-byte character at the start
        // of a line, the next one is column 2.
        line.remove_prefix(next.length);
    }
    return std::nullopt;
}

// The 80 characters between the '|' marks of one screen row.
std::optional<RuleBroken> ScreenRow(std::string_view line, int lineNumber,
                                    std::vector<std::u32string>& rows) {
    std::u32string row;
    if (auto broken = DecodeLine(line, lineNumber, row)) {
        return broken;
    }
    // The size test comes first because front and back need a row that is not empty. A carriage
    // return before the line feed counts as an 83rd character and is refused.
    if (row.size() != FarewellColumns + 2 || row.front() != U'|' || row.back() != U'|') {
        return Broken("farewell size", "line %d must be '|', 80 characters, '|'", lineNumber);
    }
    rows.push_back(row.substr(1, FarewellColumns));
    return std::nullopt;
}

std::optional<int> HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return std::nullopt;
}

// The letter is one byte of ASCII: any other byte is no character of the
// UTF-8 colour rows. Then two hex digits and nothing else: no sign, no "0x",
// no blank, which a scanf conversion would let through as some other
// attribute.
std::optional<RuleBroken> LegendLine(std::string_view line, int lineNumber,
                                     std::map<char32_t, uint8_t>& legend) {
    // The size is tested before the digits are read, since a shorter line may not have them.
    std::optional<int> high = line.size() == 4 ? HexDigit(line[2]) : std::nullopt;
    std::optional<int> low = line.size() == 4 ? HexDigit(line[3]) : std::nullopt;
    if (line.size() != 4 || static_cast<unsigned char>(line[0]) >= 0x80 || line[1] != ' ' ||
        !high || !low) {
        return Broken("farewell legend", "line %d must be a letter, a blank, two hex digits",
                      lineNumber);
    }
    // "R 1E" stores 1 * 16 + 14 = 30 under 'R'. A letter given twice keeps the later attribute.
    legend[static_cast<unsigned char>(line[0])] = static_cast<uint8_t>(*high * 16 + *low);
    return std::nullopt;
}

std::optional<RuleBroken> ReadLine(std::string_view line, int lineNumber, std::string& section,
                                   FarewellSections& sections) {
    // This holds inside sections too, so '#' cannot be a legend letter; screen rows start with '|'
    // and are not mistaken for comments.
    if (line.empty() || line[0] == '#') {
        return std::nullopt;
    }
    if (line == "legend" || line == "glyphs" || line == "colours") {
        // The caller keeps the section between lines. Naming one again resumes it: further rows
        // are appended to those already read.
        section = line;
        return std::nullopt;
    }
    if (section == "legend") {
        return LegendLine(line, lineNumber, sections.legend);
    }
    if (section == "glyphs") {
        return ScreenRow(line, lineNumber, sections.glyphRows);
    }
    if (section == "colours") {
        return ScreenRow(line, lineNumber, sections.colourRows);
    }
    return Broken("farewell text", "line %d stands outside a section", lineNumber);
}

std::optional<RuleBroken> Cells(const FarewellSections& sections, std::vector<uint8_t>& cells) {
    // With the row lengths ScreenRow has enforced, these counts keep the indexing below in range.
    if (sections.glyphRows.size() != FarewellRows || sections.colourRows.size() != FarewellRows) {
        return Broken("farewell size", "%zu glyph rows and %zu colour rows, must be 16 each",
                      sections.glyphRows.size(), sections.colourRows.size());
    }
    for (int row = 0; row < FarewellRows; ++row) {
        for (int column = 0; column < FarewellColumns; ++column) {
            char32_t character = sections.glyphRows[row][column];
            std::optional<uint8_t> glyph = UnicodeToCp437(character);
            if (!glyph) {
                return Broken("farewell glyphs",
                              "row %d, column %d: U+%04X is no code page 437 glyph", row, column,
                              static_cast<unsigned>(character));
            }
            auto attribute = sections.legend.find(sections.colourRows[row][column]);
            if (attribute == sections.legend.end()) {
                return Broken("farewell legend", "row %d, column %d: letter not in the legend", row,
                              column);
            }
            if (auto broken = CheckFarewellAttribute(row, column, attribute->second)) {
                return broken;
            }
            // Both bytes go in together once the cell has passed, so its glyph lies at 2 * (80 *
            // row + column) and its attribute right after.
            cells.push_back(*glyph);
            cells.push_back(attribute->second);
        }
    }
    return std::nullopt;
}

}  // namespace

// Row and column, counted from 0, serve only the message.
std::optional<RuleBroken> CheckFarewellAttribute(int row, int column, uint8_t attribute) {
    if (attribute & BlinkBit) {
        return Broken("no blink", "row %d, column %d: attribute %02X sets the blink bit", row,
                      column, attribute);
    }
    return std::nullopt;
}

std::optional<RuleBroken> CheckFarewellScreen(std::span<const uint8_t> cells) {
    if (cells.size() != FarewellCellBytes) {
        return Broken("farewell size", "%zu cells, must be 80 x 16", cells.size() / 2);
    }
    for (size_t cell = 0; cell < cells.size() / 2; ++cell) {
        // Cell 165 is row 2, column 5, and its attribute is byte 331. Glyph bytes are not tested.
        int row = static_cast<int>(cell) / FarewellColumns;
        int column = static_cast<int>(cell) % FarewellColumns;
        if (auto broken = CheckFarewellAttribute(row, column, cells[2 * cell + 1])) {
            return broken;
        }
    }
    return std::nullopt;
}

FarewellCells ParseFarewell(std::string_view text) {
    FarewellSections sections;
    std::string section;
    FarewellCells farewell;
    for (int lineNumber = 1; !text.empty(); ++lineNumber) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a final line feed the rest of the text is the last line. Removing the line feed
        // with its line keeps a closing one from adding an empty line.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        farewell.broken = ReadLine(line, lineNumber, section, sections);
        if (farewell.broken) {
            return farewell;
        }
    }
    // Empty text also gets here, and is refused for having no rows.
    farewell.broken = Cells(sections, farewell.cells);
    return farewell;
}

}  // namespace artwork_rules
