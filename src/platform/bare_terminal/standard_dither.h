// The picture's samples in the 256 standard colours, for terminals that have
// no others, or in the VGA's 16 text colours, for those that have only 16: each sample takes the
// standard colour nearest it as the eye sees colours (in the Oklab space), or, where the nearest
// mixed with another comes nearer still, one of the two, as an ordered (4 x 4 Bayer) pattern fixed
// to the screen picks them. The pattern goes by the sample's place alone, so a sample whose colour
// does not change keeps its standard colour from frame to frame: nothing flickers.
#pragma once

#include <vector>

#include "terminal_picture.h"

// Every cell's colours (`columns` a row, row-major; its top sample on row 2
// * row of samples, its bottom one below) as standard colours.
void DitherToStandardColours(std::vector<CellColours>& cells, int columns);

// The same in the 16 text colours (TextColourRgb), for a terminal of 8 or 16
// colours: a picture as an EGA would show it.
void DitherToTextColours(std::vector<CellColours>& cells, int columns);

// The standard colour (16 to 255) nearest `colour` as the eye sees it.
int PerceivedNearest256(Rgb colour);

// How far apart two colours look: the distance between them in Oklab, in
// which about 0.01 is the least difference seen side by side.
float PerceivedDifference(Rgb a, Rgb b);
