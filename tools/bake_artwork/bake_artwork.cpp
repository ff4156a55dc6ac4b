// Bakes the artwork in assets/ into the program's constant blocks, and
// refuses (exit 1, naming the rule) when the artwork breaks a rule the
// animation relies on.
//
//   duskhorizon-bake-artwork TITLE.png CLOUD_BAND.png FAREWELL.txt OUT.cpp
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "artwork_rules.h"
#include "baking.h"
#include "farewell_text.h"

namespace {

const char* currentFile = "";

[[noreturn]] void Refuse(const char* rule, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::fprintf(stderr, "duskhorizon-bake-artwork: %s: artwork rule broken: %s: ", currentFile,
                 rule);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::exit(1);
}

[[noreturn]] void Refuse(const artwork_rules::RuleBroken& broken) {
    Refuse(broken.rule.c_str(), "%s", broken.detail.c_str());
}

void Require(const std::optional<artwork_rules::RuleBroken>& broken) {
    if (broken) {
        Refuse(*broken);
    }
}

baking::IndexedImage ReadIndexedPng(const char* path) {
    currentFile = path;
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        Refuse("readable source", "cannot open the file");
    }
    baking::ReadImage read = baking::ReadIndexedPng(file);
    std::fclose(file);
    Require(read.broken);
    return std::move(read.image);
}

std::vector<uint8_t> BakeFarewell(const char* path) {
    currentFile = path;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Refuse("readable source", "cannot open the file");
    }
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    artwork_rules::FarewellCells farewell = artwork_rules::ParseFarewell(text);
    Require(farewell.broken);
    return farewell.cells;
}

void WriteArray(std::ostream& out, const char* declaration, const std::vector<uint8_t>& bytes) {
    out << declaration << " = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
        out << (i % 20 == 0 ? "\n   " : "") << ' ' << static_cast<int>(bytes[i]) << ',';
    }
    out << "\n};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: duskhorizon-bake-artwork TITLE.png CLOUD_BAND.png FAREWELL.txt "
                     "OUT.cpp\n");
        return 2;
    }
    baking::IndexedImage picture = ReadIndexedPng(argv[1]);
    baking::BakedPicture baked = baking::BakePicture(picture);
    Require(baked.broken);

    baking::IndexedImage band = ReadIndexedPng(argv[2]);
    Require(baking::CheckBandImage(band, picture));
    std::vector<uint8_t> farewell = BakeFarewell(argv[3]);

    std::ostringstream out;
    out << "// Baked from assets/ by duskhorizon-bake-artwork. Do not edit.\n"
        << "#include \"artwork/artwork.h\"\n\n";
    WriteArray(out, "const uint8_t PictureRuns[]", baked.runs);
    out << "const int PictureRunCount = " << baked.runs.size() / 2 << ";\n\n";
    WriteArray(out, "const uint8_t CloudBand[CloudBandBytes]", band.pixels);
    WriteArray(out, "const uint8_t PicturePalette[PicturePaletteBytes]", baked.palette);
    WriteArray(out, "const uint8_t FarewellScreen[FarewellScreenBytes]", farewell);
    std::ofstream file(argv[4]);
    file << out.str();
    return file ? 0 : 1;
}
