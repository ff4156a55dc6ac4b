// Draws the program's icon at one size, for the build to install, and
// refuses (failing the build, naming the rule) an icon in colours that are
// not the picture's.
//
//   draw_icon <size> <file.png>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "artwork.h"
#include "artwork_rules.h"

int main(int argc, char** argv) {
    int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "usage: %s <size, 16 to 1024> <file.png>\n", argv[0]);
        return 2;
    }
    const art::RgbaImage icon = art::DrawIcon(size);
    std::vector<uint8_t> levels;
    for (const art::Rgb6& entry : art::MakePalette())
        levels.insert(levels.end(), {entry.r, entry.g, entry.b});
    if (auto broken = artwork_rules::CheckIcon({icon.width, icon.height, icon.rgba}, levels)) {
        std::fprintf(stderr, "%s: artwork rule broken: %s: %s\n", argv[2], broken->rule.c_str(),
                     broken->detail.c_str());
        return 1;
    }
    return art::WriteRgbaPng(argv[2], icon) ? 0 : 1;
}
