// Draws the Dusk Horizon artwork: the title picture, the cloud band and the
// farewell text screen, then checks them against the rules they must obey.
//
//   draw_artwork [--review <sheet folder>] <folder>
//       writes title.png, cloud_band.png and farewell.txt into <folder>,
//       and with --review the pictures as a 4:3 display shows them
//
// Everything is computed from fixed shapes and integer hash noise, so every
// run writes the same bytes.
#include <cstdio>
#include <fstream>
#include <string>

#include "artwork.h"

int main(int argc, char** argv) {
    const bool review = argc == 4 && std::string(argv[1]) == "--review";
    if (argc != 2 && !review) {
        std::fprintf(stderr, "usage: %s [--review <sheet folder>] <output folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[argc - 1];
    const art::Palette palette = art::MakePalette();
    const art::Canvas title = art::DrawTitle();
    const art::Canvas band = art::DrawCloudBand();
    const art::TextScreen farewell = art::DrawFarewell();

    if (!art::WriteIndexedPng(folder + "/title.png", title, palette))
        return 1;
    if (!art::WriteIndexedPng(folder + "/cloud_band.png", band, palette))
        return 1;
    std::ofstream text(folder + "/farewell.txt", std::ios::binary);
    text << art::FormatFarewell(farewell);
    text.close();
    if (!text) {
        std::perror((folder + "/farewell.txt").c_str());
        return 1;
    }
    if (review && !art::WriteReviewSheet(argv[2], palette, title, band, farewell))
        return 1;
    return art::CheckArtwork(folder, palette, title, band, farewell) ? 0 : 1;
}
