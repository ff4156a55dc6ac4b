// The picture in 256 colours: each sample the standard colour that looks
// nearest, or two of them in an ordered pattern fixed to the screen where
// their mix looks nearer still.
#include "platform/bare_terminal/standard_dither.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/shared/standard_colours.h"
#include "platform/shared/vga_colour.h"

namespace {

std::string Text(Rgb c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

double Light(uint8_t level) {
    double v = level / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

uint8_t Level(double light) {
    double v = light <= 0.0031308 ? light * 12.92 : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

// A flat area of `colour`, 8 x 8 samples (4 x 8 cells) from the cell at
// `left`, `top`: the colours the terminal shows.
std::vector<CellColours> Dithered(Rgb colour, int left = 0, int top = 0) {
    constexpr int Columns = 16, Rows = 12;
    std::vector<CellColours> cells(Columns * Rows, CellColours{colour, colour});
    DitherToStandardColours(cells, Columns);
    std::vector<CellColours> area;
    for (int row = top; row < top + 4; ++row) {
        for (int column = left; column < left + 8; ++column) {
            area.push_back(cells[row * Columns + column]);
        }
    }
    return area;
}

// How the area looks from where its samples blur together: their mean in light.
Rgb SeenFromAfar(const std::vector<CellColours>& area) {
    double r = 0, g = 0, b = 0;
    for (const CellColours& cell : area) {
        for (Rgb c : {cell.top, cell.bottom}) {
            r += Light(c.r);
            g += Light(c.g);
            b += Light(c.b);
        }
    }
    double n = 2.0 * area.size();
    return {Level(r / n), Level(g / n), Level(b / n)};
}

TEST(StandardDither, TheNearestLooksNearestOfAllStandardColours) {
    for (int r = 0; r < 256; r += 17) {
        for (int g = 0; g < 256; g += 17) {
            for (int b = 0; b < 256; b += 17) {
                Rgb colour{static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                           static_cast<uint8_t>(b)};
                float found =
                    PerceivedDifference(colour, StandardColour(PerceivedNearest256(colour)));
                for (int standard = 16; standard < 256; ++standard) {
                    ASSERT_LE(found, PerceivedDifference(colour, StandardColour(standard)) + 1e-6f)
                        << Text(colour) << " nearer to " << standard;
                }
            }
        }
    }
}

// Colours of the title and its sky that lie between the standard ones: the
// area, seen from afar, looks nearer than the nearest standard colour alone
// would; and no sample takes a colour far from it.
TEST(StandardDither, AFlatAreaLooksNearerDitheredThanInTheNearestColour) {
    const Rgb colours[] = {{190, 40, 30}, {120, 20, 60}, {255, 140, 60},
                           {40, 36, 70},  {30, 30, 30},  {230, 200, 120}};
    for (Rgb colour : colours) {
        Rgb nearest = StandardColour(PerceivedNearest256(colour));
        std::vector<CellColours> area = Dithered(colour);
        float dithered = PerceivedDifference(colour, SeenFromAfar(area));
        EXPECT_LT(dithered, 0.7f * PerceivedDifference(colour, nearest))
            << Text(colour) << " seen as " << Text(SeenFromAfar(area)) << ", nearest "
            << Text(nearest);
        for (const CellColours& cell : area) {
            EXPECT_LT(PerceivedDifference(colour, cell.top), 0.15f) << Text(colour);
        }
    }
}

// A colour that lies a sixteenth of the way (in light) from a dark standard
// grey to the next is shown as that mix: one sample in sixteen of the next
// grey, the finest share the pattern has. (Among the lighter greys a
// sixteenth of the way is less than a level.)
TEST(StandardDither, TheFinestMixIsOneSampleInSixteen) {
    for (int grey = 232; grey <= 238; ++grey) {
        Rgb a = StandardColour(grey), b = StandardColour(grey + 1);
        uint8_t level = Level((15 * Light(a.r) + Light(b.r)) / 16);
        std::vector<CellColours> area = Dithered({level, level, level});
        int ofTheNext = 0, others = 0;
        for (const CellColours& cell : area) {
            for (Rgb c : {cell.top, cell.bottom}) {
                ofTheNext += c == b;
                others += !(c == a) && !(c == b);
            }
        }
        EXPECT_EQ(ofTheNext, 4) << "grey " << grey << ", level " << int{level};
        EXPECT_EQ(others, 0) << "grey " << grey;
    }
}

// In the 16 text colours, as an EGA shows a picture: every sample one of
// them, and the sunset's colours, all between them, nearer seen from afar
// than the nearest of them alone.
TEST(TextColourDither, AFlatAreaTakesOnlyTextColoursAndLooksNearerDithered) {
    std::vector<Rgb> textColours;
    for (int colour = 0; colour < 16; ++colour) {
        textColours.push_back(TextColourRgb(colour));
    }
    auto nearestText = [&](Rgb colour) {
        Rgb nearest = textColours[0];
        for (Rgb text : textColours) {
            if (PerceivedDifference(colour, text) < PerceivedDifference(colour, nearest)) {
                nearest = text;
            }
        }
        return nearest;
    };
    const Rgb colours[] = {{255, 140, 60}, {230, 200, 120}, {120, 20, 60}};
    for (Rgb colour : colours) {
        constexpr int Columns = 8, Rows = 4;
        std::vector<CellColours> area(Columns * Rows, CellColours{colour, colour});
        DitherToTextColours(area, Columns);
        for (const CellColours& cell : area) {
            for (Rgb sample : {cell.top, cell.bottom}) {
                ASSERT_NE(std::find(textColours.begin(), textColours.end(), sample),
                          textColours.end())
                    << Text(colour) << " took " << Text(sample);
            }
        }
        EXPECT_LT(PerceivedDifference(colour, SeenFromAfar(area)),
                  0.8f * PerceivedDifference(colour, nearestText(colour)))
            << Text(colour) << " seen as " << Text(SeenFromAfar(area));
    }
    // A grey takes greys alone, however near a colour of the same lightness
    // (cyan for a mid grey) is; gold takes no grey or green.
    const std::vector<Rgb> greys = {TextColourRgb(0), TextColourRgb(7), TextColourRgb(8),
                                    TextColourRgb(15)};
    for (uint8_t level : {100, 125, 130, 150, 200}) {
        std::vector<CellColours> area(16,
                                      CellColours{{level, level, level}, {level, level, level}});
        DitherToTextColours(area, 4);
        for (const CellColours& cell : area) {
            EXPECT_NE(std::find(greys.begin(), greys.end(), cell.top), greys.end())
                << int(level) << " took " << Text(cell.top);
        }
    }
    std::vector<CellColours> gold(16, CellColours{{190, 178, 0}, {190, 178, 0}});
    DitherToTextColours(gold, 4);
    for (const CellColours& cell : gold) {
        EXPECT_TRUE(cell.top == TextColourRgb(6) || cell.top == TextColourRgb(14))
            << "gold took " << Text(cell.top);
    }
    // A text colour is shown as it is.
    for (Rgb text : textColours) {
        std::vector<CellColours> area(4, CellColours{text, text});
        DitherToTextColours(area, 2);
        EXPECT_EQ(area, std::vector<CellColours>(4, CellColours{text, text})) << Text(text);
    }
}

// A colour the terminal has is shown as it is, with no pattern.
TEST(StandardDither, AStandardColourStaysAsItIs) {
    for (int standard : {16, 52, 124, 196, 231, 232, 244, 255}) {
        for (const CellColours& cell : Dithered(StandardColour(standard))) {
            ASSERT_EQ(cell.top, StandardColour(standard)) << standard;
            ASSERT_EQ(cell.bottom, StandardColour(standard)) << standard;
        }
    }
}

// The pattern is the screen's: a sample keeps its colour while the samples
// around it change (spreading each sample's error onto its neighbours would
// make the whole picture shimmer), and an area looks the same wherever it is
// (the pattern repeats every four samples).
TEST(StandardDither, UnchangedSamplesKeepTheirColoursWhateverChangesAroundThem) {
    constexpr int Columns = 8, Rows = 4;
    const Rgb steady{190, 40, 30};
    std::vector<CellColours> first(Columns * Rows, CellColours{steady, steady});
    std::vector<CellColours> second = first;
    for (int i = 0; i < Columns * Rows; i += 2) {
        second[i] = {{40, 36, 70}, {255, 140, 60}};
    }
    DitherToStandardColours(first, Columns);
    DitherToStandardColours(second, Columns);
    for (int i = 1; i < Columns * Rows; i += 2) {
        EXPECT_EQ(first[i], second[i]) << "cell " << i;
    }
    EXPECT_EQ(Dithered(steady, 0, 0), Dithered(steady, 4, 4));
}

}  // namespace
