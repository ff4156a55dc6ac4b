// The picture as a sixel image: the frame's own palette (its colour table,
// up to 256 colours, one colour register each), scaled to the pixels of the
// picture's cells by repeating rows and columns evenly (every source row
// shown the same number of times, give or take one), so the terminal draws
// each of the 320 x 200 pixels. Only the rows of cells whose pixels changed
// are sent where that is fewer; the whole image after a fit.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "picture_encoder.h"
#include "platform/core/platform.h"

namespace {

constexpr int SixelRows = 6;  // a band

// A colour's columns are cut into two segments where it has none for this
// many columns: another colour's segment may fit in between.
constexpr int SegmentGap = 4;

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
    // rows, each colour's sixels in one pass across.
    void AppendImage(std::string& out, const uint8_t* screen, const uint8_t* dac, int top,
                     int bottom) {
        int height = bottom - top;
        out += "\x1bP0;1;0q\"1;1;";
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
        // The registers the image uses, numbered commonest first: the
        // colours chosen most often take the shortest numbers.
        std::array<int, DacEntries> uses{};
        for (int y = top; y < bottom; ++y) {
            const uint8_t* row = screen + sourceRow_[y] * ScreenWidth;
            for (int x = 0; x < ScreenWidth; ++x) {
                ++uses[registerOf[row[x]]];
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
            out += '#';
            AppendNumber(out, rank);
            out += ";2";
            for (int channel = 0; channel < 3; ++channel) {
                out += ';';
                AppendNumber(out, (dac[3 * entry + channel] * 100 + 31) / 63);  // percent
            }
        }
        sixels_.resize(static_cast<size_t>(DacEntries) * width_);
        for (int band = top; band < bottom; band += SixelRows) {
            std::array<int, DacEntries> lastX;  // each colour's last column so far
            lastX.fill(-1);
            for (std::vector<uint16_t>& columns : columnsOf_) {
                columns.clear();
            }
            int rows = std::min(SixelRows, bottom - band);
            const uint8_t* bandRows[SixelRows];
            for (int bit = 0; bit < rows; ++bit) {
                bandRows[bit] = screen + sourceRow_[band + bit] * ScreenWidth;
            }
            // Across, so that each colour's columns come in order.
            for (int x = 0; x < width_; ++x) {
                int source = sourceColumn_[x];
                for (int bit = 0; bit < rows; ++bit) {
                    uint8_t colour = registerOf[bandRows[bit][source]];
                    uint8_t* sixels = &sixels_[static_cast<size_t>(colour) * width_];
                    if (lastX[colour] < x) {
                        if (lastX[colour] >= 0) {
                            // Columns skipped since its last: no sixel of it there.
                            std::fill(sixels + lastX[colour] + 1, sixels + x, 0);
                        }
                        sixels[x] = 0;
                        lastX[colour] = x;
                        columnsOf_[colour].push_back(static_cast<uint16_t>(x));
                    }
                    sixels[x] = static_cast<uint8_t>(sixels[x] | (1 << bit));
                }
            }
            AppendBand(out, lastX);
            if (band + SixelRows < bottom) {
                out += '-';
            }
        }
        out += "\x1b\\";
    }

    // What `colour` paints across the band (to its last column `last`), into
    // `painted_`, its segments into `segments_`; `later_` holds the pixels of
    // the colours painted after it, and then its own too. Only its own
    // columns and those it paints on over the gaps between them are looked
    // at: a colour of a few pixels at both ends of a band costs no more than
    // those.
    void PaintColour(int colour, int last) {
        const uint8_t* own = &sixels_[static_cast<size_t>(colour) * width_];
        uint8_t* paint = &painted_[static_cast<size_t>(colour) * width_];
        const std::vector<uint16_t>& columns = columnsOf_[colour];
        int first = columns.front();
        int empty = 0;  // columns painting nothing since its last
        uint8_t kept = 0;
        int x = first;
        for (uint16_t ownColumn : columns) {
            // Up to its next column, it paints on while what it paints is
            // all the later colours' there.
            for (; x < ownColumn && kept != 0 && (kept & ~later_[x]) == 0; ++x) {
                paint[x] = kept;
            }
            if (x < ownColumn) {
                kept = 0;
                std::fill(paint + x, paint + ownColumn, 0);
                empty += ownColumn - x;
                x = ownColumn;
            }
            uint8_t most = own[x] | later_[x];
            if ((kept & own[x]) != own[x] || (kept & ~most) != 0) {
                // The sixel that lasts longest from here: all it must paint
                // so far, within all it may.
                uint8_t must = own[x];
                kept = most;
                for (int y = x + 1; y <= last; ++y) {
                    uint8_t may = kept & static_cast<uint8_t>(own[y] | later_[y]);
                    if (((must | own[y]) & ~may) != 0) {
                        break;
                    }
                    must |= own[y];
                    kept = may;
                }
            }
            paint[x] = kept;
            later_[x] |= own[x];
            if (empty >= SegmentGap) {
                segments_.push_back({first, x - empty - 1, colour, 0});
                first = x;
            }
            empty = 0;
            ++x;
        }
        segments_.push_back({first, last, colour, 0});
    }

    // One colour's sixels from column `first` to `last` of a band, none of
    // its other columns between, painted on pass `pass` across the band.
    struct Segment {
        int first, last;
        int colour;
        int pass;
    };

    // A band's sixels, colour by colour, in as few bytes as found:
    // - A colour painted later paints over one painted before, so each
    //   paints, besides its own pixels, those of the colours after it
    //   wherever that makes its sixels the same as the column before (a
    //   longer run). The colours in most columns go first, as they gain
    //   most: the first is one run across its columns.
    // - Each colour's columns are cut into segments where it paints nothing
    //   for a while, and segments are laid side by side on passes across the
    //   band (each pass but the first back at the band's start with '$'):
    //   each on the first pass after those of the colours before it in the
    //   same columns, where it meets no other.
    void AppendBand(std::string& out, const std::array<int, DacEntries>& lastX) {
        order_.clear();
        for (int colour = 0; colour < DacEntries; ++colour) {
            if (lastX[colour] >= 0) {
                order_.push_back(colour);
            }
        }
        std::stable_sort(order_.begin(), order_.end(),
                         [&](int a, int b) { return columnsOf_[a].size() > columnsOf_[b].size(); });
        // Last to first: the pixels of the colours painted after each. Each
        // colour's segments are cut as it is painted.
        later_.assign(static_cast<size_t>(width_), 0);
        painted_.resize(sixels_.size());
        segments_.clear();
        for (auto colour = order_.rbegin(); colour != order_.rend(); ++colour) {
            PaintColour(*colour, lastX[*colour]);
        }
        // First to last, each on the pass right above the last one painted
        // in its columns: every pass above that is free there. Then in the
        // order sent: pass by pass, left to right.
        lastPassAt_.assign(static_cast<size_t>(width_), -1);
        sendingOrder_.clear();
        for (size_t i = segments_.size(); i-- > 0;) {
            Segment& segment = segments_[i];
            auto from = lastPassAt_.begin() + segment.first;
            auto to = lastPassAt_.begin() + segment.last + 1;
            segment.pass = 1 + *std::max_element(from, to);
            std::fill(from, to, segment.pass);
            sendingOrder_.push_back(uint64_t(segment.pass) << 40 | uint64_t(segment.first) << 20 |
                                    i);
        }
        std::sort(sendingOrder_.begin(), sendingOrder_.end());
        int colour = -1, pass = 0, x = 0;
        for (uint64_t key : sendingOrder_) {
            const Segment& segment = segments_[key & 0xFFFFF];
            for (; pass < segment.pass; ++pass) {
                out += '$';  // back to the band's start for the next pass
                x = 0;
            }
            AppendRun(out, '?', segment.first - x);
            if (segment.colour != colour) {
                colour = segment.colour;
                out += '#';
                AppendNumber(out, number_[colour]);
            }
            const uint8_t* paint = &painted_[static_cast<size_t>(colour) * width_];
            for (x = segment.first; x <= segment.last;) {
                int run = 1;
                while (x + run <= segment.last && paint[x + run] == paint[x]) {
                    ++run;
                }
                AppendRun(out, static_cast<char>('?' + paint[x]), run);
                x += run;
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
    std::vector<uint8_t> sixels_;  // per colour, per column of a band
    // A band's colours in the order painted, what each paints, the pixels
    // of those after it, its segments and the passes they lie on.
    std::vector<int> order_;
    std::array<std::vector<uint16_t>, DacEntries> columnsOf_;  // a band's columns of each colour
    std::array<int, DacEntries> number_{};  // each register's number in the image
    std::vector<uint8_t> painted_, later_;
    std::vector<Segment> segments_;
    std::vector<int> lastPassAt_;  // per column, the last pass painted there
    std::vector<uint64_t> sendingOrder_;
};

}  // namespace

std::unique_ptr<PictureEncoder> MakeSixelEncoder(std::unique_ptr<PictureEncoder> withoutPixels) {
    return std::make_unique<SixelEncoder>(std::move(withoutPixels));
}
