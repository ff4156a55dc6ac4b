// The reader of farewell.txt, on the committed text with one legend line
// rewritten: what it takes as an attribute, what it refuses as a legend line.
#include "farewell_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string CommittedFarewell() {
    std::ifstream in(std::string(DUSKHORIZON_SOURCE_DIR) + "/assets/farewell.txt",
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The committed legend gives 'r' the attribute 04, and no other letter has it.
constexpr std::string_view LetterR = "\nr 04\n";
constexpr uint8_t AttributeOfR = 0x04;

std::string WithLegendOfR(std::string_view line) {
    std::string text = CommittedFarewell();
    size_t at = text.find(LetterR);
    text.replace(at + 1, LetterR.size() - 2, line);
    return text;
}

struct LegendCase {
    const char* line;
    int attribute;  // -1: refused as "farewell legend"
};

// In the test's name too: a byte outside printable ASCII as \xHH, so the
// listing of the tests stays text.
void PrintTo(const LegendCase& legend, std::ostream* out) {
    *out << '"';
    for (const char* at = legend.line; *at != '\0'; ++at) {
        unsigned char byte = static_cast<unsigned char>(*at);
        if (byte >= 0x20 && byte < 0x7F) {
            *out << *at;
        } else {
            constexpr char Hex[] = "0123456789ABCDEF";
            *out << "\\x" << Hex[byte >> 4] << Hex[byte & 0x0F];
        }
    }
    *out << '"';
}

const LegendCase LegendCases[] = {
    {"r 0C", 0x0C},
    {"r 4c", 0x4C},
    {"r 7F", 0x7F},
    {"r 10", 0x10},
    // Not two hex digits, though a scanf conversion would take each of them.
    {"r -1", -1},
    {"r +4", -1},
    {"r 0x", -1},
    {"r  4", -1},
    {"r 4 ", -1},
    {"r 4g", -1},
    {"r 4", -1},
    {"r 004", -1},
    // A byte that no UTF-8 colour row holds on its own.
    {"\xC3 04", -1},
};

class FarewellLegend : public testing::TestWithParam<LegendCase> {};

TEST_P(FarewellLegend, TakesTwoHexDigitsAndNothingElse) {
    artwork_rules::FarewellCells committed = artwork_rules::ParseFarewell(CommittedFarewell());
    ASSERT_FALSE(committed.broken);
    artwork_rules::FarewellCells farewell =
        artwork_rules::ParseFarewell(WithLegendOfR(GetParam().line));
    if (GetParam().attribute < 0) {
        ASSERT_TRUE(farewell.broken);
        EXPECT_EQ(farewell.broken->rule, "farewell legend");
        EXPECT_NE(farewell.broken->detail.find("must be a letter, a blank, two hex digits"),
                  std::string::npos)
            << farewell.broken->detail;
        return;
    }
    ASSERT_FALSE(farewell.broken) << farewell.broken->rule << ": " << farewell.broken->detail;
    ASSERT_EQ(farewell.cells.size(), committed.cells.size());
    int cellsOfR = 0;
    for (size_t attribute = 1; attribute < committed.cells.size(); attribute += 2) {
        if (committed.cells[attribute] == AttributeOfR) {
            ++cellsOfR;
            EXPECT_EQ(farewell.cells[attribute], GetParam().attribute);
        } else {
            EXPECT_EQ(farewell.cells[attribute], committed.cells[attribute]);
        }
    }
    EXPECT_GT(cellsOfR, 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, FarewellLegend, testing::ValuesIn(LegendCases));

}  // namespace
