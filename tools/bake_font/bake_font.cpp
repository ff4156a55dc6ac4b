// Bakes the VGA's text font from Linux console fonts into the program's
// constant block, and refuses (exit 1, naming the character) when any
// glyph of code page 437 is in none of them.
//
//   duskhorizon-bake-font OUT.cpp FONT.psf[.gz]...   (the first font first)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "psf_font.h"

namespace {

[[noreturn]] void Refuse(const std::string& what, const std::string& why) {
    std::fprintf(stderr, "duskhorizon-bake-font: %s: %s\n", what.c_str(), why.c_str());
    std::exit(1);
}

void WriteFont(std::ostream& out, const console_font::BakedFont& font) {
    out << "// Baked from the Linux console's fonts by duskhorizon-bake-font. Do not edit.\n"
        << "#include \"platform/text_screen/text_font.h\"\n\n"
        << "const uint8_t TextFont[256][TextFontRows] = {\n";
    char row[24];
    for (size_t code = 0; code < font.glyphs.size(); ++code) {
        out << "    {";
        for (uint8_t bits : font.glyphs[code]) {
            std::snprintf(row, sizeof row, "0x%02X,", bits);
            out << row;
        }
        std::snprintf(row, sizeof row, "%02Xh", static_cast<unsigned>(code));
        out << "},  // " << row << "\n";
    }
    out << "};\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: duskhorizon-bake-font OUT.cpp FONT.psf[.gz]...\n");
        return 2;
    }
    std::vector<console_font::PsfFont> fonts;
    for (int i = 2; i < argc; ++i) {
        console_font::ReadFont read = console_font::ReadPsfFile(argv[i]);
        if (!read.refusal.empty()) {
            Refuse(argv[i], read.refusal);
        }
        fonts.push_back(std::move(read.font));
    }
    console_font::BakedFont baked = console_font::BakeCodePage437(fonts);
    if (!baked.refusal.empty()) {
        Refuse("the text font", baked.refusal);
    }
    std::ostringstream out;
    WriteFont(out, baked);
    std::ofstream file(argv[1]);
    file << out.str();
    return file ? 0 : 1;
}
