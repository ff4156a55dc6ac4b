// The font baker: its reading of PSF1 and PSF2 fonts by their Unicode
// tables, code page 437 taken from several fonts, its refusals, and the
// font the build baked from the Linux console's.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/shared/text_encoding.h"
#include "platform/text_screen/text_font.h"
#include "psf_font.h"

namespace {

using console_font::PsfFont;

// Glyph `index` of a fixture: every row the byte `index + 1`, so each glyph
// tells where it came from.
std::vector<uint8_t> FixtureGlyph(size_t index, int rows = 16, int rowBytes = 1) {
    // Glyph 0 gives rows of 1, not 0, so no low glyph looks blank. The byte wraps at glyph 255,
    // whose rows become 0, so tests look up glyphs below that.
    return std::vector<uint8_t>(static_cast<size_t>(rows * rowBytes),
                                static_cast<uint8_t>(index + 1));
}

// A PSF1 font of 256 glyphs, 16 rows; `table[i]`: glyph i's entries in its
// Unicode table (0xFFFE starting its sequences), each ended with 0xFFFF.
std::vector<uint8_t> Psf1(const std::vector<std::vector<uint16_t>>& table, uint8_t mode = 0x02) {
    // The header is four bytes: the two magic bytes, the mode, and the number of rows, which is
    // also the bytes a glyph takes at one byte a row.
    std::vector<uint8_t> file = {0x36, 0x04, mode, 16};
    for (size_t glyph = 0; glyph < 256; ++glyph) {
        std::vector<uint8_t> rows = FixtureGlyph(glyph);
        file.insert(file.end(), rows.begin(), rows.end());
    }
    // The table is written only when the mode has bit 1 or bit 2 set, so mode 0x00 yields a file
    // that ends after its glyphs.
    for (size_t glyph = 0; glyph < 256 && (mode & 0x06); ++glyph) {
        std::vector<uint16_t> entries =
            glyph < table.size() ? table[glyph] : std::vector<uint16_t>{};
        // A glyph without entries still needs its end mark, or the table's later entries would all
        // count for an earlier glyph.
        entries.push_back(0xFFFF);
        for (uint16_t value : entries) {
            // The low byte goes first: 0x212B is stored as 2B 21.
            file.push_back(static_cast<uint8_t>(value & 0xFF));
            file.push_back(static_cast<uint8_t>(value >> 8));
        }
    }
    return file;
}

void Append32(std::vector<uint8_t>& file, uint32_t value) {
    // Lowest byte first, so 12 is stored as 0C 00 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
        file.push_back(static_cast<uint8_t>(value >> shift));
    }
}

// A PSF2 font of `table.size()` glyphs of `width` x 16; `table[i]`: glyph
// i's entries, UTF-8 ("\xFE" starting its sequences), each ended with 0xFF.
std::vector<uint8_t> Psf2(const std::vector<std::string>& table, uint32_t width = 8,
                          uint32_t flags = 1) {
    // Rows are padded to whole bytes: a width of 8 gives (8 + 7) / 8 = 1 byte, a width of 12 gives
    // 19 / 8 = 2.
    uint32_t rowBytes = (width + 7) / 8;
    std::vector<uint8_t> file = {0x72, 0xB5, 0x4A, 0x86};
    // After the magic come version, header size, flags, glyph count, bytes per glyph, height and
    // width, four bytes each. That puts the header size at offset 8, the count at 16, the bytes
    // per glyph at 20 and the width at 28. The refusal cases below patch single bytes at these
    // places, so the order must stay.
    for (uint32_t field :
         {0u, 32u, flags, static_cast<uint32_t>(table.size()), 16 * rowBytes, 16u, width}) {
        Append32(file, field);
    }
    for (size_t glyph = 0; glyph < table.size(); ++glyph) {
        std::vector<uint8_t> rows = FixtureGlyph(glyph, 16, static_cast<int>(rowBytes));
        file.insert(file.end(), rows.begin(), rows.end());
    }
    for (const std::string& entries : table) {
        file.insert(file.end(), entries.begin(), entries.end());
        file.push_back(0xFF);
    }
    return file;
}

// Which fixture glyph the font draws `character` with, or -1.
int GlyphIndexOf(const PsfFont& font, char32_t character) {
    auto found = font.glyphs.find(character);
    // Takes back the 1 that FixtureGlyph added: rows of 4 mean glyph 3. The first byte is enough,
    // since every byte of a fixture glyph is the same.
    return found == font.glyphs.end() ? -1 : found->second.front() - 1;
}

TEST(PsfFont, Psf1GlyphsAreFoundByTheirUnicodeCharacters) {
    // The other glyphs keep empty entries, so nothing but glyphs 3, 7 and 9 can put a character in
    // the font.
    std::vector<std::vector<uint16_t>> table(256);
    table[3] = {0x00E5, 0x212B};            // å, and the angstrom sign drawn alike
    table[7] = {'A', 0xFFFE, 'A', 0x030A};  // a sequence names no single character
    table[9] = {'A', 0x00C5};               // 'A' again: the first glyph keeps it
    console_font::ReadFont read = console_font::ParsePsf(Psf1(table));
    ASSERT_EQ(read.refusal, "");
    EXPECT_EQ(read.font.width, 8);
    EXPECT_EQ(read.font.height, 16);
    EXPECT_EQ(GlyphIndexOf(read.font, U'\u00E5'), 3);
    EXPECT_EQ(GlyphIndexOf(read.font, U'\u212B'), 3);
    EXPECT_EQ(GlyphIndexOf(read.font, U'A'), 7);
    EXPECT_EQ(GlyphIndexOf(read.font, U'\u00C5'), 9);
    EXPECT_EQ(GlyphIndexOf(read.font, U'\u030A'), -1);
    EXPECT_EQ(GlyphIndexOf(read.font, U'\u0003'), -1);  // the glyph's place is no character
    // å, the angstrom sign, A and Å. The second 'A' and the sequence add nothing.
    EXPECT_EQ(read.font.glyphs.size(), 4u);
}

TEST(PsfFont, Psf2GlyphsAreFoundByTheirUtf8Characters) {
    // The literal is split after \xFE because a hex escape runs on through every hex digit that
    // follows, and 'a' is one. The pieces join into a single entry: 'a', the sequence mark, then
    // 'a' with a combining acute.
    console_font::ReadFont read = console_font::ParsePsf(Psf2({"x", "\u2588\u258C",
                                                               "a\xFE"
                                                               "a\u0301",
                                                               "\u25B6", "x"}));
    ASSERT_EQ(read.refusal, "");
    EXPECT_EQ(GlyphIndexOf(read.font, U'x'), 0);
    EXPECT_EQ(GlyphIndexOf(read.font, U'\u2588'), 1);
    EXPECT_EQ(GlyphIndexOf(read.font, U'\u258C'), 1);
    EXPECT_EQ(GlyphIndexOf(read.font, U'a'), 2);
    EXPECT_EQ(GlyphIndexOf(read.font, U'\u0301'), -1);
    EXPECT_EQ(GlyphIndexOf(read.font, U'\u25B6'), 3);
    // x, the two blocks, a and the triangle. The last glyph's 'x' is a repeat and the sequence's
    // accent does not count.
    EXPECT_EQ(read.font.glyphs.size(), 5u);

    // Wider glyphs take two bytes a row.
    read = console_font::ParsePsf(Psf2({"x"}, 12));
    ASSERT_EQ(read.refusal, "");
    EXPECT_EQ(read.font.width, 12);
    // 16 rows of 2 bytes.
    EXPECT_EQ(read.font.glyphs.at(U'x').size(), 32u);
}

// `refusal` is only a part of the message wanted. It must not be empty, as an empty text is found
// in any message, even that of a font that was accepted.
struct RefusedCase {
    const char* name;
    std::vector<uint8_t> file;
    const char* refusal;
};

std::vector<uint8_t> CutShort(std::vector<uint8_t> file, size_t bytes) {
    // `bytes` may not exceed the file's size: the difference is unsigned and would wrap to a huge
    // size.
    file.resize(file.size() - bytes);
    return file;
}

std::vector<uint8_t> WithByte(std::vector<uint8_t> file, size_t at, uint8_t value) {
    // `file` is the function's own copy, so each case breaks a fresh font. `at` must lie within
    // it.
    file[at] = value;
    return file;
}

TEST(PsfFont, BrokenFontsAreRefusedSayingWhy) {
    // One entry a glyph makes the PSF1 table 256 x 4 = 1024 bytes, after 4 of header and 4096 of
    // glyphs. Cutting 3000 bytes therefore reaches into the glyphs, while cutting one byte halves
    // only the last end mark, glyph 255's.
    std::vector<std::vector<uint16_t>> table(256, {'?'});
    // A PSF2 font of one glyph "x" is 32 + 16 + 2 = 50 bytes, so cutting 40 leaves the magic but
    // not the header. Byte 31 is the top of the width: 8 + 0x01000000 = 16777224. Byte 9 is the
    // second of the header size: 32 + 256 = 288, beyond the file's end. Byte 16 claims two glyphs
    // where the file has one.
    const RefusedCase cases[] = {
        {"NotAFont", {'P', 'K', 3, 4, 0, 0}, "not a PSF1 or PSF2 font"},
        {"Psf1HeaderOnly", {0x36, 0x04, 0x02}, "header is cut short"},
        {"Psf1GlyphsCut", CutShort(Psf1(table), 3000), "glyphs are cut short"},
        {"Psf1NoTable", Psf1(table, 0x00), "no Unicode table"},
        {"Psf1TableCut", CutShort(Psf1(table), 1), "Unicode table is cut short at glyph 255"},
        {"Psf1NoRows", WithByte(Psf1(table), 3, 0), "a PSF1 glyph of 0 rows"},
        {"Psf2HeaderCut", CutShort(Psf2({"x"}), 40), "header is cut short"},
        {"Psf2NoTable", Psf2({"x"}, 8, 0), "no Unicode table"},
        {"Psf2TableCut", CutShort(Psf2({"x", "yz"}), 1), "cut short at glyph 1"},
        {"Psf2BrokenUtf8", Psf2({"x", "\xC3("}), "broken UTF-8 in the Unicode table at glyph 1"},
        {"Psf2GlyphBytesWrong", WithByte(Psf2({"x"}), 20, 17), "a glyph of 17 bytes for 8 x 16"},
        {"Psf2HugeGlyphs", WithByte(Psf2({"x"}), 31, 1), "a PSF2 glyph of 16777224 x 16"},
        {"Psf2MoreGlyphsThanThere", WithByte(Psf2({"x"}), 16, 2), "glyphs are cut short"},
        {"Psf2HeaderPastTheEnd", WithByte(Psf2({"x"}), 9, 1), "glyphs are cut short"},
    };
    for (const RefusedCase& c : cases) {
        console_font::ReadFont read = console_font::ParsePsf(c.file);
        EXPECT_NE(read.refusal.find(c.refusal), std::string::npos)
            << c.name << ": refused with \"" << read.refusal << "\"";
    }
}

// Gives each test files in a folder that Write creates when first needed. The process id in its
// name keeps test programs running side by side out of each other's files.
class FontFile : public testing::Test {
  protected:
    // Removing a folder that was never made is no error, so a test need not write anything.
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Whether the file is compressed depends on `gzipped` alone, not on the name. An existing file
    // of that name is replaced.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes, bool gzipped) {
        std::filesystem::create_directories(folder);
        std::string path = (folder / name).string();
        if (gzipped) {
            gzFile out = gzopen(path.c_str(), "wb");
            gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size()));
            gzclose(out);
        } else {
            // The stream is a temporary: it is flushed and closed at the end of this statement, so
            // the file is complete before its path is returned.
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
        return path;
    }

    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("duskhorizon-font-" + std::to_string(getpid()));
};

TEST_F(FontFile, GzippedAndPlainFilesReadAlike) {
    std::vector<uint8_t> font = Psf2({"x", "\u2591"});
    // Both rounds use the same name, so the reader has to tell the two kinds apart by their
    // content.
    for (bool gzipped : {true, false}) {
        console_font::ReadFont read = console_font::ReadPsfFile(Write("font.psf", font, gzipped));
        ASSERT_EQ(read.refusal, "") << gzipped;
        EXPECT_EQ(GlyphIndexOf(read.font, U'\u2591'), 1) << gzipped;
    }
    std::vector<uint8_t> compressed;
    {
        std::string path = Write("cut.psf.gz", font, true);
        std::ifstream in(path, std::ios::binary);
        compressed.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The trailer is 8 bytes, so 12 also takes the last 4 of the deflate stream.
    compressed.resize(compressed.size() - 12);  // the deflate stream's end and the trailer
    // Written as plain bytes: they are gzip data already, and compressing them again would make a
    // whole file of them.
    EXPECT_NE(console_font::ReadPsfFile(Write("cut.psf.gz", compressed, false)).refusal, "");
    EXPECT_EQ(console_font::ReadPsfFile((folder / "none.psf").string()).refusal,
              "cannot open the file");
}

// An 8 x 16 font of the characters `characters`, each glyph every row `mark`.
PsfFont FontOf(const std::u32string& characters, uint8_t mark) {
    PsfFont font{8, 16, {}};
    for (char32_t c : characters) {
        // A character given twice is kept once.
        font.glyphs.emplace(c, std::vector<uint8_t>(16, mark));
    }
    return font;
}

// Every character of code page 437 but those of `left`.
std::u32string CodePage437Without(const std::u32string& left) {
    std::u32string characters;
    // Counted in an int, since a uint8_t never reaches 256 and the loop would not end.
    for (int code = 0; code < 256; ++code) {
        char32_t c = Cp437ToUnicode(static_cast<uint8_t>(code));
        if (left.find(c) == std::u32string::npos) {
            characters += c;
        }
    }
    return characters;
}

TEST(BakeCodePage437, EachGlyphComesFromTheFirstFontWithItOrWithItsStandIn) {
    // The marks 1 and 2 show which font a baked glyph came from. This font lacks å, ► and ◄ but
    // has ▶; the second brings å, a rival A and ◀.
    PsfFont main = FontOf(CodePage437Without(U"\u00E5\u25BA\u25C4") + U"\u25B6", 1);
    PsfFont fill = FontOf(U"\u00E5A\u25C0", 2);
    // The order of the list is the order of preference.
    console_font::BakedFont baked = console_font::BakeCodePage437({main, fill});
    ASSERT_EQ(baked.refusal, "");
    EXPECT_EQ(baked.glyphs[0x86][0], 2);  // å from the second font
    EXPECT_EQ(baked.glyphs['A'][0], 1);   // the first font's A wins
    EXPECT_EQ(baked.glyphs[0x10][0], 1);  // ► drawn as the first font's ▶
    EXPECT_EQ(baked.glyphs[0x11][0], 2);  // ◄ as the second's ◀
    for (int blank : {0x00, 0x20, 0xFF}) {
        EXPECT_EQ(baked.glyphs[blank], console_font::Glyph{}) << blank;  // though the font has them
    }
}

TEST(BakeCodePage437, AGlyphInNoFontIsRefusedByItsCodePoint) {
    console_font::BakedFont baked =
        console_font::BakeCodePage437({FontOf(CodePage437Without(U"\u00E5"), 1)});
    EXPECT_EQ(baked.refusal, "no font has U+00E5, code page 437's 86h");
    baked = console_font::BakeCodePage437({FontOf(CodePage437Without(U"\u25C0\u25C4"), 1)});
    EXPECT_EQ(baked.refusal, "no font has U+25C4, code page 437's 11h");
    // The font has every character, so only its size can be refused. The message counts fonts from
    // 1.
    PsfFont narrow = FontOf(CodePage437Without(U""), 1);
    narrow.height = 14;
    EXPECT_EQ(console_font::BakeCodePage437({narrow}).refusal,
              "font 1 is 8 x 14, not the VGA's 8 x 16");
}

// The build stops: the baker ends with an error naming the character.
TEST_F(FontFile, TheBakerRefusesAFontThatLacksAGlyph) {
    // The font has U+263A, which is 01h, and 00h is baked blank, so 02h is the first code without
    // a glyph and the one the error names.
    std::string font = Write("few.psf.gz", Psf2({"A", "B", "\u263A"}), true);
    std::string out = (folder / "font.cpp").string();
    // popen reads standard output only, so the error output is sent there too.
    std::string command = std::string(DUSKHORIZON_FONT_BAKER) + " " + out + " " + font + " 2>&1";
    std::string said;
    FILE* baker = popen(command.c_str(), "r");
    ASSERT_NE(baker, nullptr);
    char buffer[256];
    // A line longer than the buffer comes in several pieces, which the appending joins again.
    while (fgets(buffer, sizeof buffer, baker)) {
        said += buffer;
    }
    // Waits for the baker to end and gives its wait status, which has to be unpacked: an exit code
    // counts only if it was not ended by a signal.
    int status = pclose(baker);
    // Exactly 1, as a shell that cannot find the baker exits with 127.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(said.find("no font has U+263B, code page 437's 02h"), std::string::npos) << said;
}

int Density(uint8_t code) {
    // The most a glyph can have is 8 x 16 = 128 set pixels, so the shades tested below come to 32,
    // 64 and 96.
    int set = 0;
    for (uint8_t row : TextFont[code]) {
        set += std::popcount(row);
    }
    return set;
}

TEST(TextFont, BlockElementsFillTheirPartOfTheCell) {
    for (int row = 0; row < TextFontRows; ++row) {
        EXPECT_EQ(TextFont[0xDB][row], 0xFF) << "full block, row " << row;
        // Row 7 is left open between the two halves: the upper must fill rows 0 to 6, the lower
        // rows 8 to 15.
        if (row < 7) {
            EXPECT_EQ(TextFont[0xDF][row], 0xFF) << "upper half, row " << row;
            EXPECT_EQ(TextFont[0xDC][row], 0x00) << "lower half, row " << row;
        }
        if (row >= 8) {
            EXPECT_EQ(TextFont[0xDF][row], 0x00) << "upper half, row " << row;
            EXPECT_EQ(TextFont[0xDC][row], 0xFF) << "lower half, row " << row;
        }
    }
    // The shades: a quarter, a half, three quarters.
    EXPECT_EQ(Density(0xB0), 32);
    EXPECT_EQ(Density(0xB1), 64);
    EXPECT_EQ(Density(0xB2), 96);
    for (int blank : {0x00, 0x20, 0xFF}) {
        EXPECT_EQ(Density(static_cast<uint8_t>(blank)), 0) << blank;
    }
}

TEST(TextFont, BoxDrawingLinesMeetTheCellsEdges) {
    int across = -1;  // the row of ─
    for (int row = 0; row < TextFontRows; ++row) {
        if (TextFont[0xC4][row] == 0xFF) {
            across = row;
        } else {
            EXPECT_EQ(TextFont[0xC4][row], 0) << "─ row " << row;
        }
        // │ one column pair all the way down; ┼ both.
        EXPECT_EQ(TextFont[0xB3][row], 0x18) << "│ row " << row;
        // `across` is already set if this is the row of ─, so the crossing must be full exactly
        // there and show just the upright elsewhere.
        EXPECT_EQ(TextFont[0xC5][row], row == across ? 0xFF : 0x18) << "┼ row " << row;
    }
    EXPECT_NE(across, -1);
    // ┌ from the middle to the right edge and down.
    EXPECT_EQ(TextFont[0xDA][across], 0x1F);
    // 0x18 is columns 3 and 4, the pair │ uses, and 0x1F above is columns 3 to 7. The corner thus
    // starts on the upright's left edge and joins both neighbours.
    EXPECT_EQ(TextFont[0xDA][TextFontRows - 1], 0x18);
    EXPECT_EQ(TextFont[0xDA][0], 0x00);
}

constexpr uint8_t LetterA = 'A', SmallA = 'a';

TEST(TextFont, LettersAreTheVgaShapes) {
    // The top bit is the leftmost pixel: the apex 0x10 is column 3 alone, the crossbar 0xFE is
    // columns 0 to 6.
    const uint8_t a[TextFontRows] = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                                     0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00};
    EXPECT_TRUE(std::equal(std::begin(a), std::end(a), TextFont[LetterA]));
    // å, from the second font: an a with a ring above it.
    EXPECT_TRUE(
        std::equal(TextFont[SmallA] + 4, TextFont[SmallA] + TextFontRows, TextFont[0x86] + 4));
    EXPECT_TRUE(
        std::all_of(TextFont[SmallA], TextFont[SmallA] + 4, [](uint8_t row) { return row == 0; }));
    // The two letters agree from row 4 down and the plain a is empty above, so the whole
    // difference is the ring, which must have more than 4 pixels.
    EXPECT_GT(Density(0x86), Density('a') + 4);
}

}  // namespace
