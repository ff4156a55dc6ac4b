// Vector letter shapes for the title words, described as strokes and
// evaluated as signed distance fields (negative inside), so the picture can
// derive outlines, bevels and extrusion from one shape description.
#pragma once

#include <string>
#include <vector>

namespace art {

struct Vec2 {
    double x = 0, y = 0;
};

struct Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// One stroke of a letter, in letter-local pixels (origin top-left, y down).
struct Stroke {
    enum class Kind { kSolid, kRing, kBar };
    Kind kind = Kind::kSolid;
    Rect outer;                             // kSolid: the box; kRing: its outside
    Rect inner;                             // kRing: the counter
    double outer_corner[4] = {0, 0, 0, 0};  // kRing corner radii: tl, tr, br, bl
    double inner_corner[4] = {0, 0, 0, 0};
    Vec2 a, b;              // kBar: centre line ends (square cut)
    double half_width = 0;  // kBar
    bool has_cut = false;   // a rectangle carved out of this stroke
    Rect cut;
};

struct Glyph {
    double width = 0;
    std::vector<Stroke> strokes;
};

// Proportions shared by all letters of one word.
struct LetterStyle {
    double width = 0;  // a regular letter; narrow letters derive from it
    double height = 0;
    double stroke = 0;  // thickness of vertical strokes
    double bar = 0;     // thickness of horizontal strokes
};

// Builds the glyph for one of the letters the title uses (D H I K N O R S U Z).
Glyph MakeGlyph(char letter, const LetterStyle& style);

// Signed distance from p (letter-local) to the glyph, clipped to its box.
double GlyphDistance(const Glyph& glyph, double height, Vec2 p);

// A word laid out on the picture: letters side by side on a common top line.
struct Word {
    struct Placed {
        Glyph glyph;
        double left = 0;
    };
    std::vector<Placed> letters;
    double top = 0;
    double height = 0;
    double left = 0, right = 0;  // extent of the faces
};

// Lays out text with the given gap between letters, its left face edge at
// `left` and its top at `top`.
Word LayOutWord(const std::string& text, const LetterStyle& style, double gap, double left,
                double top);

// Signed distance from p (picture coordinates) to the whole word.
double WordDistance(const Word& word, Vec2 p);

}  // namespace art
