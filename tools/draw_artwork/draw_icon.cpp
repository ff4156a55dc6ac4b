// Draws the program's icon at one size, for the build to install.
//
//   draw_icon <size> <file.png>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "artwork.h"

int main(int argc, char** argv) {
    int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "usage: %s <size, 16 to 1024> <file.png>\n", argv[0]);
        return 2;
    }
    return art::WriteRgbaPng(argv[2], art::DrawIcon(size)) ? 0 : 1;
}
