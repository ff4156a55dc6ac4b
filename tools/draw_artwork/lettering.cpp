#include "lettering.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace art {

namespace {

// ---- Distance primitives -------------------------------------------------

double Length(double x, double y) {
    return std::sqrt(x * x + y * y);
}

double RectDistance(const Rect& r, Vec2 p) {
    double cx = (r.x0 + r.x1) * 0.5, cy = (r.y0 + r.y1) * 0.5;
    double qx = std::abs(p.x - cx) - (r.x1 - r.x0) * 0.5;
    double qy = std::abs(p.y - cy) - (r.y1 - r.y0) * 0.5;
    return Length(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0);
}

// Distance to a rectangle whose corners are rounded with their own radii.
double RoundRectDistance(const Rect& r, const double corner[4], Vec2 p) {
    double cx = (r.x0 + r.x1) * 0.5, cy = (r.y0 + r.y1) * 0.5;
    double px = p.x - cx, py = p.y - cy;
    double radius = (py < 0) ? (px < 0 ? corner[0] : corner[1]) : (px < 0 ? corner[3] : corner[2]);
    double qx = std::abs(px) - (r.x1 - r.x0) * 0.5 + radius;
    double qy = std::abs(py) - (r.y1 - r.y0) * 0.5 + radius;
    return Length(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
}

// Distance to a straight bar of half width hw from a to b with square ends.
double BarDistance(Vec2 a, Vec2 b, double hw, Vec2 p) {
    double len = Length(b.x - a.x, b.y - a.y);
    double dx = (b.x - a.x) / len, dy = (b.y - a.y) / len;
    double px = p.x - (a.x + b.x) * 0.5, py = p.y - (a.y + b.y) * 0.5;
    double along = std::abs(dx * px + dy * py) - len * 0.5;
    double across = std::abs(-dy * px + dx * py) - hw;
    return Length(std::max(along, 0.0), std::max(across, 0.0)) +
           std::min(std::max(along, across), 0.0);
}

double StrokeDistance(const Stroke& s, Vec2 p) {
    double d = 0;
    switch (s.kind) {
        case Stroke::Kind::kSolid:
            d = RectDistance(s.outer, p);
            break;
        case Stroke::Kind::kRing:
            d = std::max(RoundRectDistance(s.outer, s.outer_corner, p),
                         -RoundRectDistance(s.inner, s.inner_corner, p));
            break;
        case Stroke::Kind::kBar:
            d = BarDistance(s.a, s.b, s.half_width, p);
            break;
    }
    if (s.has_cut)
        d = std::max(d, -RectDistance(s.cut, p));
    return d;
}

// ---- Stroke constructors -------------------------------------------------

Stroke Solid(double x0, double y0, double x1, double y1) {
    Stroke s;
    s.kind = Stroke::Kind::kSolid;
    s.outer = {x0, y0, x1, y1};
    return s;
}

// A ring between an outer rounded rectangle and the counter inside it. Its
// sides are `side` thick and its top and bottom `bar` thick: horizontal strokes
// are drawn a little lighter than vertical ones, as in most bold lettering.
Stroke Ring(Rect outer, double side, double bar, double tl, double tr, double br, double bl) {
    Stroke s;
    s.kind = Stroke::Kind::kRing;
    s.outer = outer;
    s.inner = {outer.x0 + side, outer.y0 + bar, outer.x1 - side, outer.y1 - bar};
    const double radii[4] = {tl, tr, br, bl};
    for (int i = 0; i < 4; ++i) {
        s.outer_corner[i] = radii[i];
        // The counter's corners follow the outside one stroke further in.
        s.inner_corner[i] = std::max(0.0, radii[i] - (side + bar) * 0.5);
    }
    return s;
}

// A diagonal bar from a to b. Ends marked `run_on` continue well past their
// point so the letter box trims them flush with the top or bottom line.
Stroke Bar(Vec2 a, Vec2 b, double half_width, bool run_on_a, bool run_on_b) {
    double len = Length(b.x - a.x, b.y - a.y);
    double ex = (b.x - a.x) / len * 30.0, ey = (b.y - a.y) / len * 30.0;
    Stroke s;
    s.kind = Stroke::Kind::kBar;
    s.a = run_on_a ? Vec2{a.x - ex, a.y - ey} : a;
    s.b = run_on_b ? Vec2{b.x + ex, b.y + ey} : b;
    s.half_width = half_width;
    return s;
}

Stroke WithCut(Stroke s, Rect cut) {
    s.has_cut = true;
    s.cut = cut;
    return s;
}

// ---- The letters ---------------------------------------------------------
// W: letter width, H: height, V: vertical stroke, B: horizontal bar. Bowls
// are rounded rectangles rather than ellipses: that reads as bold and blocky
// at this size, and keeps the counters open.

Glyph LetterD(double W, double H, double V, double B) {
    double r = H * 0.45;
    return {W, {Ring({0, 0, W, H}, V, B, 0, r, r, 0)}};
}

Glyph LetterH(double W, double H, double V, double B) {
    double mid = H * 0.5;
    return {W, {Solid(0, 0, V, H), Solid(W - V, 0, W, H), Solid(0, mid - B / 2, W, mid + B / 2)}};
}

Glyph LetterI(double V, double H) {
    return {V * 1.15, {Solid(0, 0, V * 1.15, H)}};
}

Glyph LetterK(double W, double H, double V, double B) {
    (void)B;
    double t = V / 2;
    // The arm rises from the stem to the top right; the leg springs from the
    // arm and runs to the bottom right, a little heavier as legs usually are.
    return {W,
            {Solid(0, 0, V, H), Bar({V * 0.5, H * 0.68}, {W - t * 0.95, 0}, t * 0.95, false, true),
             Bar({W * 0.42, H * 0.40}, {W - t * 1.05, H}, t * 1.05, false, true)}};
}

Glyph LetterN(double W, double H, double V, double B) {
    (void)B;
    double t = V / 2;
    return {W,
            {Solid(0, 0, V, H), Solid(W - V, 0, W, H),
             Bar({t * 1.1, 0}, {W - t * 1.1, H}, t * 1.02, true, true)}};
}

Glyph LetterO(double W, double H, double V, double B) {
    double r = H * 0.42;
    return {W, {Ring({0, 0, W, H}, V, B, r, r, r, r)}};
}

Glyph LetterR(double W, double H, double V, double B) {
    double t = V / 2;
    double bowl = H * 0.58;  // bottom of the bar closing the bowl
    double r = bowl * 0.5;
    return {W,
            {Solid(0, 0, V, H), Ring({0, 0, W, bowl}, V, B, 0, r, r, 0),
             Bar({W * 0.5, bowl - B * 0.5}, {W - t * 1.05, H}, t * 1.05, false, true)}};
}

Glyph LetterS(double W, double H, double V, double B) {
    double mid = H * 0.5;
    // Two stacked rings sharing the middle bar; each loses the quarter that
    // would close it, leaving the top terminal on the right and the bottom one
    // on the left. The cuts overlap along the middle bar so it stays whole.
    // The upper bowl is a touch narrower, as in most well drawn S shapes.
    Rect upper = {1.0, 0, W - 1.0, mid + B * 0.5};
    Rect lower = {0, mid - B * 0.5, W, H};
    double ru = (upper.y1 - upper.y0) * 0.5, rl = (lower.y1 - lower.y0) * 0.5;
    double upper_terminal = upper.y1 * 0.5 + 1.5;
    double lower_terminal = (lower.y0 + lower.y1) * 0.5 - 1.5;
    return {W,
            {WithCut(Ring(upper, V, B, ru, ru, ru, ru), {W * 0.72, upper_terminal, W + V, H}),
             WithCut(Ring(lower, V, B, rl, rl, rl, rl), {-V, 0, W * 0.28, lower_terminal})}};
}

Glyph LetterU(double W, double H, double V, double B) {
    double r = H * 0.45;
    // The ring's top lies far above the letter; the letter box trims it
    // away so the two stems end flat on the top line.
    return {W, {Ring({0, -H, W, H}, V, B, 0, 0, r, r)}};
}

Glyph LetterZ(double W, double H, double V, double B) {
    double t = V / 2;
    return {W,
            {Solid(0, 0, W, B), Solid(0, H - B, W, H),
             Bar({W - t * 1.2, B * 0.5}, {t * 1.2, H - B * 0.5}, t * 1.05, true, true)}};
}

}  // namespace

Glyph MakeGlyph(char letter, const LetterStyle& style) {
    double W = style.width, H = style.height, V = style.stroke, B = style.bar;
    switch (letter) {
        case 'D':
            return LetterD(W, H, V, B);
        case 'H':
            return LetterH(W, H, V, B);
        case 'I':
            return LetterI(V, H);
        case 'K':
            return LetterK(W, H, V, B);
        case 'N':
            return LetterN(W, H, V, B);
        case 'O':
            return LetterO(W, H, V, B);
        case 'R':
            return LetterR(W, H, V, B);
        case 'S':
            return LetterS(W, H, V, B);
        case 'U':
            return LetterU(W, H, V, B);
        case 'Z':
            return LetterZ(W, H, V, B);
        default:
            std::fprintf(stderr, "no glyph for '%c'\n", letter);
            std::abort();
    }
}

double GlyphDistance(const Glyph& glyph, double height, Vec2 p) {
    double d = 1e9;
    for (const Stroke& s : glyph.strokes)
        d = std::min(d, StrokeDistance(s, p));
    return std::max(d, RectDistance({0, 0, glyph.width, height}, p));
}

Word LayOutWord(const std::string& text, const LetterStyle& style, double gap, double left,
                double top) {
    Word word;
    word.top = top;
    word.height = style.height;
    word.left = left;
    double x = left;
    for (char c : text) {
        Word::Placed placed{MakeGlyph(c, style), x};
        x += placed.glyph.width + gap;
        word.letters.push_back(placed);
    }
    word.right = x - gap;
    return word;
}

double WordDistance(const Word& word, Vec2 p) {
    double d = 1e9;
    for (const Word::Placed& l : word.letters) {
        // Cheap reject: letters far from p cannot be the nearest.
        if (p.x < l.left - 8 || p.x > l.left + l.glyph.width + 8)
            continue;
        d = std::min(d, GlyphDistance(l.glyph, word.height, {p.x - l.left, p.y - word.top}));
    }
    return d;
}

}  // namespace art
