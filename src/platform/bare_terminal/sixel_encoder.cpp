// The picture as a sixel image: the frame's own palette (its colour table,
// up to 256 colours, one colour register each), scaled to the pixels of the
// picture's cells by repeating rows and columns evenly (every source row
// shown the same number of times, give or take one), so the terminal draws
// each of the 320 x 200 pixels. Only the rows of cells whose pixels changed
// are sent where that is fewer; the whole image after a fit.
#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "picture_encoder.h"
#include "platform/core/platform.h"

namespace {

constexpr int SixelRows = 6;  // a band

// The colours a group's first pass may paint: those of its own layers and
// of the layers of this many groups before it (painting on over a group
// costs nothing where a later pass paints its own colours on it), at most
// `Candidates` in all. One more group before saves 0.7 % of the bytes and
// costs a quarter more time.
constexpr int CandidatesFromBefore = 1;
constexpr int Candidates = 8;
constexpr int Plans = 2 * Candidates;  // each with the colours left over one way or the other

// Sixel scrolling leaves the cursor to the right of the image, not below
// it: an image down to the last row would otherwise scroll the screen. And
// 256 colour registers, where the terminal has fewer by default (xterm's
// VT340 has 16) and lets a program ask for more.
constexpr char SixelModes[] = "\x1b[?8452h\x1b[?1;3;256S";
constexpr char SixelModesBack[] = "\x1b[?8452l";

void AppendNumber(std::string& out, int value) {
    out += std::to_string(value);
}

// `count` sixels of `value`, run-length coded where that is shorter.
void AppendRun(std::string& out, char value, int count) {
    if (count >= 4) {
        out += '!';
        AppendNumber(out, count);
        out += value;
    } else {
        out.append(static_cast<size_t>(count), value);
    }
}

class SixelEncoder : public PictureEncoder {
  public:
    explicit SixelEncoder(std::unique_ptr<PictureEncoder> withoutPixels)
        : withoutPixels_(std::move(withoutPixels)) {}

    void Fit(int columns, int rows, CellShape cell) override {
        area_ = PictureArea(columns, rows, cell);
        // Less than a pixel a side: the cells' pixels are not known.
        cellWidth_ = cell.width / CellUnitsPerPixel;
        cellHeight_ = cell.height / CellUnitsPerPixel;
        usingCells_ = cellWidth_ == 0 || cellHeight_ == 0 || area_.columns == 0;
        if (usingCells_) {
            withoutPixels_->Fit(columns, rows, cell);
            return;
        }
        width_ = area_.columns * cellWidth_;
        height_ = area_.rows * cellHeight_;
        // An image that reaches into the screen's last row scrolls the
        // screen up (xterm puts the cursor on the row below the image,
        // whatever DECSET 8452 asks), and a terminal takes an image as whole
        // bands of six rows. Where the area goes down to the last row, the
        // image ends above it, its rows that much shorter.
        reachesBottom_ = area_.top + area_.rows == rows;
        if (reachesBottom_) {
            height_ = ImageBottomLimit();
            height_ -= height_ % SixelRows;
        }
        sourceColumn_.resize(static_cast<size_t>(width_));
        for (int x = 0; x < width_; ++x) {
            sourceColumn_[x] = static_cast<uint16_t>(x * ScreenWidth / width_);
        }
        sourceRow_.resize(static_cast<size_t>(height_));
        for (int y = 0; y < height_; ++y) {
            sourceRow_[y] = static_cast<uint16_t>(y * ScreenHeight / height_);
        }
        sourceGroup_.clear();
        for (int x = 0; x < width_; ++x) {
            if (x == 0 || sourceColumn_[x] != sourceColumn_[x - 1]) {
                sourceGroup_.push_back({sourceColumn_[x], 0});
            }
            ++sourceGroup_.back().width;
        }
        shownScreen_.clear();
    }

    std::string Encode(const uint8_t* screen, const uint8_t* dac) override {
        if (usingCells_) {
            return withoutPixels_->Encode(screen, dac);
        }
        bool fresh = shownScreen_.empty();
        int firstRow = 0, lastRow = area_.rows - 1;  // in cells of the area
        if (!fresh && !ChangedRows(screen, dac, firstRow, lastRow)) {
            return {};
        }
        firstRow = FirstRowFitting(firstRow, std::min((lastRow + 1) * cellHeight_, height_));
        shownScreen_.assign(screen, screen + ScreenWidth * ScreenHeight);
        shownDac_.assign(dac, dac + DacBytes);

        std::string out = "\x1b[?2026h";
        if (fresh) {
            out += SixelModes;
            out += "\x1b[48;5;16m\x1b[2J\x1b[0m";  // black around the picture
        }
        out += "\x1b[";
        AppendNumber(out, area_.top + firstRow + 1);
        out += ';';
        AppendNumber(out, area_.left + 1);
        out += 'H';
        int bottom = std::min((lastRow + 1) * cellHeight_, height_);
        AppendImage(out, screen, dac, firstRow * cellHeight_, bottom);
        out += "\x1b[?2026l";
        return out;
    }

    std::string Leave() override {
        if (usingCells_) {
            return withoutPixels_->Leave();
        }
        shownScreen_.clear();
        return std::string(SixelModesBack) + "\x1b[2J";
    }

  private:
    // Where the area goes down to the screen's last row, the pixel row of
    // the area that no image may reach: that row's top.
    int ImageBottomLimit() const { return (area_.rows - 1) * cellHeight_; }

    // `firstRow`, or a row above it from which an image down to pixel row
    // `bottom` ends, in whole bands, above the screen's last row.
    int FirstRowFitting(int firstRow, int bottom) const {
        auto fits = [&](int row) {
            int top = row * cellHeight_;
            int bands = (bottom - top + SixelRows - 1) / SixelRows;
            return !reachesBottom_ || top + bands * SixelRows <= ImageBottomLimit();
        };
        while (firstRow > 0 && !fits(firstRow)) {
            --firstRow;
        }
        return firstRow;
    }

    // The first and last rows of cells whose pixels show another colour than
    // the last frame's; false when none does.
    bool ChangedRows(const uint8_t* screen, const uint8_t* dac, int& first, int& last) const {
        std::array<bool, DacEntries> recoloured{};
        for (int entry = 0; entry < DacEntries; ++entry) {
            recoloured[entry] = std::memcmp(dac + 3 * entry, &shownDac_[3 * entry], 3) != 0;
        }
        std::array<bool, ScreenHeight> changed{};
        for (int y = 0; y < ScreenHeight; ++y) {
            const uint8_t* now = screen + y * ScreenWidth;
            const uint8_t* before = &shownScreen_[static_cast<size_t>(y) * ScreenWidth];
            for (int x = 0; x < ScreenWidth && !changed[y]; ++x) {
                changed[y] = now[x] != before[x] || recoloured[now[x]];
            }
        }
        first = -1;
        for (int row = 0; row < area_.rows; ++row) {
            bool any = false;
            int end = std::min((row + 1) * cellHeight_, height_);
            for (int y = row * cellHeight_; y < end && !any; ++y) {
                any = changed[sourceRow_[y]];
            }
            if (any) {
                first = first < 0 ? row : first;
                last = row;
            }
        }
        return first >= 0;
    }

    // The sixel image of the picture's pixel rows `top` to `bottom` (not
    // included): the colour registers its pixels use, then its bands of six
    // rows.
    void AppendImage(std::string& out, const uint8_t* screen, const uint8_t* dac, int top,
                     int bottom) {
        int height = bottom - top;
        out.reserve(out.size() + static_cast<size_t>(width_) * height / 6);  // about its bytes
        out += "\x1bP0;1;0q\"1;1;";
        selected_ = -1;
        AppendNumber(out, width_);
        out += ';';
        AppendNumber(out, height);
        // Entries of one colour share one register: each register is a pass
        // of its own across every band it shows in.
        std::array<uint8_t, DacEntries> registerOf;
        for (int entry = 0; entry < DacEntries; ++entry) {
            int first = 0;
            while (std::memcmp(dac + 3 * first, dac + 3 * entry, 3) != 0) {
                ++first;
            }
            registerOf[entry] = static_cast<uint8_t>(first);
        }
        // The registers the image uses, numbered by how often a run of
        // each starts in its rows: the colours selected most often take the
        // shortest numbers.
        // (Pixels only part ties: a run start weighs more than all of them.)
        std::array<uint64_t, DacEntries> uses{};
        for (int y = top; y < bottom; ++y) {
            const uint8_t* row = screen + sourceRow_[y] * ScreenWidth;
            for (int x = 0; x < ScreenWidth; ++x) {
                uses[registerOf[row[x]]] += x == 0 || row[x] != row[x - 1] ? uint64_t{1} << 32 : 1;
            }
        }
        std::array<int, DacEntries> byUse;
        for (int entry = 0; entry < DacEntries; ++entry) {
            byUse[entry] = entry;
        }
        std::stable_sort(byUse.begin(), byUse.end(),
                         [&](int a, int b) { return uses[a] > uses[b]; });
        for (int rank = 0; rank < DacEntries && uses[byUse[rank]] > 0; ++rank) {
            int entry = byUse[rank];
            number_[entry] = rank;
            selectBytes_[entry] = static_cast<uint8_t>(2 + (rank >= 10) + (rank >= 100));
            out += '#';
            AppendNumber(out, rank);
            out += ";2";
            for (int channel = 0; channel < 3; ++channel) {
                out += ';';
                AppendNumber(out, (dac[3 * entry + channel] * 100 + 31) / 63);  // percent
            }
        }
        for (int band = top; band < bottom; band += SixelRows) {
            AppendBand(out, screen, registerOf, band, std::min(SixelRows, bottom - band));
            if (band + SixelRows < bottom) {
                out += '-';
            }
        }
        out += "\x1b\\";
    }

    // A band's pixel rows show one to six source rows, each a layer: the
    // band's bits that show that row. Its columns come in groups, each a
    // run of columns alike, whose pixels are its layers' colours.
    //
    // The band goes out in passes across it, each pass one token a group: a
    // colour and the bits it sets there, or nothing. The first pass sets
    // all six bits of each group in one colour, its base (one of its
    // layers' colours, or one of the groups' just before it, painted on);
    // each later pass paints, group by group, one of the colours of its
    // layers not yet right, on all its layers of that colour at once. Each
    // group's base is chosen for the fewest bytes across the band: each
    // token that differs from its neighbour's starts a run, and one of
    // another colour a colour select too. Then, pass by pass, a group takes
    // its neighbour's token wherever that leaves the same pixels in the end
    // (what it paints wrongly painted over by a later pass): the run goes
    // on through it.
    void AppendBand(std::string& out, const uint8_t* screen,
                    const std::array<uint8_t, DacEntries>& registerOf, int band, int rows) {
        layers_ = 0;
        for (int bit = 0; bit < rows; ++bit) {
            int row = sourceRow_[band + bit];
            if (bit == 0 || row != sourceRow_[band + bit - 1]) {
                layerRow_[layers_] = row;
                layerBits_[layers_] = 0;
                ++layers_;
            }
            layerBits_[layers_ - 1] |= 1 << bit;
        }
        allBits_ = (1 << rows) - 1;
        // The band's groups: the runs of source columns alike in every layer.
        int columns = static_cast<int>(sourceGroup_.size());
        colours_.resize(static_cast<size_t>(columns) * SixelRows);
        groupWidth_.resize(static_cast<size_t>(columns));
        int groups = 0;
        for (int column = 0; column < columns; ++column) {
            uint8_t* colour = &colours_[groups * SixelRows];
            for (int layer = 0; layer < layers_; ++layer) {
                colour[layer] = registerOf[screen[layerRow_[layer] * ScreenWidth +
                                                  sourceGroup_[column].source]];
            }
            if (groups > 0 && std::equal(colour, colour + layers_, colour - SixelRows)) {
                groupWidth_[groups - 1] += sourceGroup_[column].width;
            } else {
                groupWidth_[groups++] = sourceGroup_[column].width;
            }
        }
        ChooseBases(groups);
        PaintOnThroughGroups(groups);
        AppendPasses(out, groups);
    }

    // A colour register and the bits of a group it sets, in one number;
    // `Nothing` (no bits) paints nothing there.
    using Token = uint16_t;
    static constexpr Token Nothing = 0;
    static Token MakeToken(int colour, int bits) {
        return static_cast<Token>(colour << SixelRows | bits);
    }
    static int TokenColour(Token token) { return token >> SixelRows; }
    static int TokenBits(Token token) { return token & ((1 << SixelRows) - 1); }

    // The tokens of `group`'s passes with `base` painted first on all its
    // bits: then each colour of its layers but that one.
    void PlanTokens(int group, int base, Token* passes) const {
        const uint8_t* colour = &colours_[group * SixelRows];
        passes[0] = MakeToken(base, allBits_);
        int pass = 1;
        unsigned left = 0;  // the layers still to paint, one bit each
        for (int layer = 0; layer < layers_; ++layer) {
            left |= colour[layer] != base ? 1u << layer : 0;
        }
        while (left != 0) {
            int first = std::countr_zero(left);
            int bits = 0;
            for (int layer = first; layer < layers_; ++layer) {
                if ((left >> layer & 1) != 0 && colour[layer] == colour[first]) {
                    bits |= layerBits_[layer];
                    left &= ~(1u << layer);
                }
            }
            passes[pass++] = MakeToken(colour[first], bits);
        }
        std::fill(passes + pass, passes + Passes(), Nothing);
    }

    int Passes() const { return layers_ + 1; }

    // About what going from token `before` to `now` costs on a pass, `now`
    // on a group `width` columns wide: the run it starts, and its colour's
    // select where the pass last selected another (`selected`).
    int ChangeBytes(Token before, Token now, int width, int selected) const {
        if (before == now) {
            return 0;
        }
        int run = std::min(width, 3);
        if (now == Nothing || selected == TokenColour(now)) {
            return run;
        }
        return run + selectBytes_[TokenColour(now)];
    }

    // On the best way to `candidate` of `group`, the colour each pass has
    // selected last.
    int16_t* Selected(int group, int candidate) {
        return &selectedOn_[static_cast<size_t>(group * Plans + candidate) * Passes()];
    }

    Token* Planned(int group, int candidate) {
        return &planned_[static_cast<size_t>(group * Plans + candidate) * Passes()];
    }

    // The colours a group's first pass may paint: its layers', and those of
    // the groups just before it, to paint on over it.
    void ListCandidates(int group) {
        int& count = candidateCount_[group];
        uint8_t* listed = &candidates_[group * Candidates];
        count = 0;
        for (int back = 0; back <= CandidatesFromBefore && back <= group; ++back) {
            const uint8_t* colour = &colours_[(group - back) * SixelRows];
            for (int layer = 0; layer < layers_ && count < Candidates; ++layer) {
                if (std::find(listed, listed + count, colour[layer]) == listed + count) {
                    listed[count++] = colour[layer];
                }
            }
        }
    }

    // Each group's first colour, by the fewest bytes from the band's start (a
    // shortest path through the groups, one step per candidate).
    void ChooseBases(int groups) {
        int passes = Passes();
        planned_.resize(static_cast<size_t>(groups) * Plans * passes);
        candidates_.resize(static_cast<size_t>(groups) * Candidates);
        candidateCount_.resize(static_cast<size_t>(groups));
        bytesTo_.resize(static_cast<size_t>(groups) * Plans);
        cameFrom_.resize(bytesTo_.size());
        int used = 1;  // the passes any plan paints on
        for (int group = 0; group < groups; ++group) {
            ListCandidates(group);
            int colours = candidateCount_[group];
            for (int candidate = 0; candidate < colours; ++candidate) {
                Token* now = Planned(group, candidate);
                PlanTokens(group, candidates_[group * Candidates + candidate], now);
                int leftOver =
                    static_cast<int>(std::find(now + 1, now + passes, Nothing) - now) - 1;
                used = std::max(used, 1 + leftOver);
                if (leftOver >= 2) {
                    // The colours left over the other way round too.
                    Token* reversed = Planned(group, candidateCount_[group]++);
                    std::copy(now, now + passes, reversed);
                    std::reverse(reversed + 1, reversed + 1 + leftOver);
                }
            }
        }
        selectedOn_.resize(planned_.size());
        for (int candidate = 0; candidate < candidateCount_[0]; ++candidate) {
            const Token* now = Planned(0, candidate);
            int16_t* selecting = Selected(0, candidate);
            bytesTo_[candidate] = 0;
            for (int pass = 0; pass < used; ++pass) {
                bytesTo_[candidate] += ChangeBytes(Nothing, now[pass], groupWidth_[0], -1);
                selecting[pass] =
                    static_cast<int16_t>(now[pass] == Nothing ? -1 : TokenColour(now[pass]));
            }
        }
        for (int group = 1; group < groups; ++group) {
            int width = groupWidth_[group];
            for (int candidate = 0; candidate < candidateCount_[group]; ++candidate) {
                const Token* now = Planned(group, candidate);
                int best = 0, bestBytes = INT_MAX;
                for (int before = 0; before < candidateCount_[group - 1]; ++before) {
                    const Token* then = Planned(group - 1, before);
                    const int16_t* selected = Selected(group - 1, before);
                    int bytes = bytesTo_[(group - 1) * Plans + before];
                    for (int pass = 0; pass < used; ++pass) {
                        bytes += ChangeBytes(then[pass], now[pass], width, selected[pass]);
                    }
                    if (bytes < bestBytes) {
                        best = before;
                        bestBytes = bytes;
                    }
                }
                bytesTo_[group * Plans + candidate] = bestBytes;
                cameFrom_[group * Plans + candidate] = static_cast<uint8_t>(best);
                const int16_t* selected = Selected(group - 1, best);
                int16_t* selecting = Selected(group, candidate);
                for (int pass = 0; pass < used; ++pass) {
                    selecting[pass] = now[pass] == Nothing
                                          ? selected[pass]
                                          : static_cast<int16_t>(TokenColour(now[pass]));
                }
            }
        }
        const int* last = &bytesTo_[(groups - 1) * Plans];
        int candidate =
            static_cast<int>(std::min_element(last, last + candidateCount_[groups - 1]) - last);
        tokens_.resize(static_cast<size_t>(groups) * passes);
        for (int group = groups - 1; group >= 0; --group) {
            const Token* chosen = Planned(group, candidate);
            for (int pass = 0; pass < passes; ++pass) {
                tokens_[pass * groups + group] = chosen[pass];
            }
            candidate = cameFrom_[group * Plans + candidate];
        }
    }

    // Whether `token` on a pass of `group` leaves each of its layers its own
    // colour, given what the passes before left there (`shown_`) and the
    // bits the passes after paint again (`later`).
    bool LeavesRight(Token token, int group, int later) const {
        const uint8_t* colour = &colours_[group * SixelRows];
        const int* shown = &shown_[group * SixelRows];
        for (int layer = 0; layer < layers_; ++layer) {
            if ((layerBits_[layer] & later) != 0) {
                continue;
            }
            int left =
                (layerBits_[layer] & TokenBits(token)) != 0 ? TokenColour(token) : shown[layer];
            if (left != colour[layer]) {
                return false;
            }
        }
        return true;
    }

    // Each pass's tokens, left to right and then right to left, taking
    // their neighbour's where that leaves the same pixels (the passes after
    // as planned), then what they leave in each layer.
    void PaintOnThroughGroups(int groups) {
        shown_.assign(static_cast<size_t>(groups) * SixelRows, -1);
        later_.resize(static_cast<size_t>(groups));
        for (int pass = 0; pass < Passes(); ++pass) {
            Token* tokens = &tokens_[pass * groups];
            for (int group = 0; group < groups; ++group) {
                later_[group] = 0;
                for (int after = pass + 1; after < Passes(); ++after) {
                    later_[group] |= TokenBits(tokens_[after * groups + group]);
                }
            }
            auto takeNeighbour = [&](int group, int neighbour) {
                if (tokens[neighbour] != tokens[group] &&
                    LeavesRight(tokens[neighbour], group, later_[group])) {
                    tokens[group] = tokens[neighbour];
                }
            };
            for (int group = 1; group < groups; ++group) {
                takeNeighbour(group, group - 1);
            }
            for (int group = groups - 1; group-- > 0;) {
                takeNeighbour(group, group + 1);
            }
            for (int group = 0; group < groups; ++group) {
                for (int layer = 0; layer < layers_; ++layer) {
                    if ((layerBits_[layer] & TokenBits(tokens[group])) != 0) {
                        shown_[group * SixelRows + layer] = TokenColour(tokens[group]);
                    }
                }
            }
        }
    }

    // The band's passes, each to its last token that paints, each after the
    // first back at the band's start ('$'); the colour selected goes on from
    // pass to pass and band to band.
    void AppendPasses(std::string& out, int groups) {
        bool first = true;
        for (int pass = 0; pass < Passes(); ++pass) {
            const Token* tokens = &tokens_[pass * groups];
            int end = groups;
            while (end > 0 && tokens[end - 1] == Nothing) {
                --end;
            }
            if (end == 0) {
                continue;
            }
            if (!first) {
                out += '$';
            }
            first = false;
            for (int group = 0; group < end;) {
                Token token = tokens[group];
                int width = 0;
                for (; group < end && tokens[group] == token; ++group) {
                    width += groupWidth_[group];
                }
                if (token != Nothing && TokenColour(token) != selected_) {
                    selected_ = TokenColour(token);
                    out += '#';
                    AppendNumber(out, number_[selected_]);
                }
                AppendRun(out, static_cast<char>('?' + TokenBits(token)), width);
            }
        }
    }
    std::unique_ptr<PictureEncoder> withoutPixels_;
    bool usingCells_ = true;
    CellArea area_{};
    int cellWidth_ = 0, cellHeight_ = 0;
    int width_ = 0, height_ = 0;  // the image's pixels
    bool reachesBottom_ = false;  // the area's last row is the screen's
    std::vector<uint16_t> sourceColumn_, sourceRow_;
    std::vector<uint8_t> shownScreen_, shownDac_;
    // The runs of the image's columns that show one source column.
    struct SourceGroup {
        int source, width;
    };
    std::vector<SourceGroup> sourceGroup_;
    std::array<int, DacEntries> number_{};           // each register's number in the image
    std::array<uint8_t, DacEntries> selectBytes_{};  // and the bytes of its select
    int selected_ = -1;                              // the register the image last selected
    // The band being sent: its layers, each group's layers' colours, the
    // tokens of each group and base, the bytes to each, the base before
    // it, the passes' tokens and the colours they leave.
    int layers_ = 0, allBits_ = 0;
    std::array<int, SixelRows> layerRow_{}, layerBits_{};
    std::vector<uint8_t> colours_;
    std::vector<int> groupWidth_;
    std::vector<Token> planned_;
    std::vector<int16_t> selectedOn_;
    std::vector<uint8_t> candidates_;
    std::vector<int> candidateCount_;
    std::vector<int> bytesTo_;
    std::vector<uint8_t> cameFrom_;
    std::vector<Token> tokens_;
    std::vector<int> shown_, later_;
};

}  // namespace

std::unique_ptr<PictureEncoder> MakeSixelEncoder(std::unique_ptr<PictureEncoder> withoutPixels) {
    return std::make_unique<SixelEncoder>(std::move(withoutPixels));
}
