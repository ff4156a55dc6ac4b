#include "screen_scaler.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "platform/core/platform.h"

namespace {

#if defined(__wasm_simd128__)
// WebAssembly's compiler leaves the byte loop below nearly scalar: spelled
// out in its SIMD, eight bytes a multiply, the page's scaling takes half the
// time. (x * (256 - w) + y * w) / 256 for sixteen bytes; at most 255 * 256,
// which fits 16 bits.
v128_t BlendSixteen(v128_t x, v128_t y, v128_t weights) {
    const v128_t whole = wasm_i16x8_splat(256);
    auto half = [&](v128_t first, v128_t second) {
        return wasm_u16x8_shr(wasm_i16x8_add(wasm_i16x8_mul(first, wasm_i16x8_sub(whole, weights)),
                                             wasm_i16x8_mul(second, weights)),
                              8);
    };
    return wasm_u8x16_narrow_i16x8(
        half(wasm_u16x8_extend_low_u8x16(x), wasm_u16x8_extend_low_u8x16(y)),
        half(wasm_u16x8_extend_high_u8x16(x), wasm_u16x8_extend_high_u8x16(y)));
}

// The same arithmetic as BlendSixteen, so the last bytes of a row round like the rest. With a =
// 100, b = 200 and weight 64: (100 * 192 + 200 * 64) >> 8 = 125.
uint8_t BlendByte(uint8_t a, uint8_t b, uint32_t weight) {
    return static_cast<uint8_t>((a * (256 - weight) + b * weight) >> 8);
}

void BlendRows(const uint32_t* upper, const uint32_t* lower, uint32_t weight, uint32_t* out,
               int pixels) {
    const auto* a = reinterpret_cast<const uint8_t*>(upper);
    const auto* b = reinterpret_cast<const uint8_t*>(lower);
    auto* target = reinterpret_cast<uint8_t*>(out);
    const v128_t weights = wasm_i16x8_splat(static_cast<int16_t>(weight));
    int bytes = pixels * 4;
    int i = 0;
    for (; i + 16 <= bytes; i += 16) {
        wasm_v128_store(target + i,
                        BlendSixteen(wasm_v128_load(a + i), wasm_v128_load(b + i), weights));
    }
    for (; i < bytes; ++i) {
        target[i] = BlendByte(a[i], b[i], weight);
    }
}

#else
// Windows' loader has no ifunc to choose between clones: SSE2 alone there.
#if defined(__x86_64__) && !defined(_WIN32)
#define DUSKHORIZON_VECTOR_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define DUSKHORIZON_VECTOR_CLONES
#endif

// (a * (256 - w) + b * w) / 256 per 8-bit channel over whole rows, byte by
// byte, which compilers vectorise; on x86-64 built for AVX2 and for any
// x86-64, the better one chosen at load time.
DUSKHORIZON_VECTOR_CLONES void BlendRows(const uint32_t* upper, const uint32_t* lower,
                                         uint32_t weight, uint32_t* out, int pixels) {
    const auto* __restrict a = reinterpret_cast<const uint8_t*>(upper);
    const auto* __restrict b = reinterpret_cast<const uint8_t*>(lower);
    auto* __restrict target = reinterpret_cast<uint8_t*>(out);
    auto keep = static_cast<uint16_t>(256 - weight);
    auto take = static_cast<uint16_t>(weight);
    for (int i = 0; i < pixels * 4; ++i) {
        target[i] = static_cast<uint8_t>((a[i] * keep + b[i] * take) >> 8);
    }
}

#endif

// The source's rows, each pixel read as its colour: indexed through the
// palette, or XRGB as it stands.
struct IndexedRows {
    // A view of one row that looks colours up as they are read, without copying. The palette needs
    // an entry for each index that occurs in the screen; nothing is checked here.
    struct Row {
        const uint8_t* pixels;
        const uint32_t* palette;
        uint32_t operator[](int x) const { return palette[pixels[x]]; }
    };
    Row operator()(int y) const { return {screen + y * width, palette}; }

    const uint8_t* screen;
    const uint32_t* palette;
    int width;
};

// Gives a plain pointer, which takes the same `pixels[x]` as IndexedRows::Row, so ScaledRow works
// with either source.
struct XrgbRows {
    const uint32_t* operator()(int y) const { return screen + y * width; }

    const uint32_t* screen;
    int width;
};

// A blend of two pixels as BlendRows blends them, the four bytes in two
// pairs, each byte's sum of products in 16 bits of its own.
uint32_t BlendPixel(uint32_t first, uint32_t second, uint32_t weight) {
    uint32_t keep = 256 - weight;
    uint32_t evenBytes = ((first & 0x00FF00FFu) * keep + (second & 0x00FF00FFu) * weight) >> 8;
    uint32_t oddBytes = (first >> 8 & 0x00FF00FFu) * keep + (second >> 8 & 0x00FF00FFu) * weight;
    return (evenBytes & 0x00FF00FFu) | (oddBytes & 0xFF00FF00u);
}

// A row at a whole multiple of its width: each pixel `Factor` times.
template <int Factor, typename Row>
const uint32_t* ExpandRow(const Row& pixels, int width, uint32_t* out) {
    for (int x = 0; x < width; ++x) {
        uint32_t colour = pixels[x];
        for (int copy = 0; copy < Factor; ++copy) {
            out[x * Factor + copy] = colour;
        }
    }
    return out;
}

// For finding what changed: eight indexed pixels at once, and whether any
// of them is `entry` (the classic test for a zero byte, after an xor).
constexpr uint64_t EveryByte = 0x0101010101010101u;

uint64_t EightPixels(const uint8_t* pixels) {
    uint64_t eight;
    std::memcpy(&eight, pixels, sizeof eight);
    return eight;
}

bool HasEntry(uint64_t eight, uint8_t entry) {
    uint64_t zeroWhereEntry = eight ^ (EveryByte * entry);
    return ((zeroWhereEntry - EveryByte) & ~zeroWhereEntry & (EveryByte << 7)) != 0;
}

// Past this many palette entries changed (a fade), every pixel is taken as
// changed rather than looked for.
constexpr size_t MostChangedEntriesFollowed = 8;

void FillBlack(uint32_t* row, int count) {
    std::fill(row, row + count, 0u);
}

}  // namespace

// Limits the width by the height first, then the height by that width. 1920 x 1080 gives 1440 x
// 1080 at left 240; 1280 x 1024 gives 1280 x 960 at top 32. Where the spare pixels are odd in
// number, the right or bottom bar gets the extra one.
ScreenArea FourByThreeArea(int outputWidth, int outputHeight) {
    int width = std::min(outputWidth, outputHeight * 4 / 3);
    int height = std::min(outputHeight, width * 3 / 4);
    return {(outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
}

// `source` has to be above 0; an `output` of 0 or less gives no samples. For 320 to 1440 the
// factor is 4 and the grid 1280 wide: output pixel 4 falls at 4.5 * 1280 / 1440 - 0.5 = 3.5,
// between grid pixels 3 and 4, so it takes source pixels 0 and 1 with weight 128. Pixels 3 and 5
// fall inside one source pixel each and stay unblended.
std::vector<AxisSample> AxisSamples(int source, int output) {
    std::vector<AxisSample> samples(static_cast<size_t>(std::max(output, 0)));
    // An output smaller than the source has factor 1 and blends neighbouring source pixels
    // directly.
    int factor = std::max(1, output / source);
    int upscaled = source * factor;
    for (int j = 0; j < output; ++j) {
        // The output pixel's centre on the nearest-neighbour upscaled grid.
        double at = (j + 0.5) * upscaled / output - 0.5;
        int below = static_cast<int>(std::floor(at));
        int weight = static_cast<int>(std::lround((at - below) * 256));
        // The centre can fall just outside the grid at either end (`below` is -1 at the left edge
        // when enlarging by a fraction), so both neighbours are clamped before they index the
        // source.
        int first = std::clamp(below, 0, upscaled - 1) / factor;
        int second = std::clamp(below + 1, 0, upscaled - 1) / factor;
        // A fraction close to 1 rounds up to 256, which means all of `second`; it is stored as
        // that pixel alone with weight 0.
        if (weight >= 256) {
            first = second;
            weight = 0;
        }
        // Blending a pixel with itself changes nothing, and weight 0 lets DrawRows copy the row
        // and skip the second one.
        if (first == second) {
            weight = 0;
        }
        samples[static_cast<size_t>(j)] = {static_cast<uint16_t>(first),
                                           static_cast<uint16_t>(second),
                                           static_cast<uint16_t>(weight)};
    }
    return samples;
}

std::vector<uint16_t> NearestSamples(int source, int output) {
    std::vector<uint16_t> nearest;
    for (const AxisSample& sample : AxisSamples(source, output)) {
        // An even split, weight 128, goes to `first`.
        nearest.push_back(sample.weight > 128 ? sample.second : sample.first);
    }
    return nearest;
}

void ScreenScaler::Resize(int width, int height) {
    outputWidth = width;
    outputHeight = height;
    area = FourByThreeArea(width, height);
    columns_ = AxisSamples(sourceWidth, area.width);
    wholeColumns_ = area.width % sourceWidth == 0 ? area.width / sourceWidth : 0;
    columnRuns_.clear();
    columnSeams_.clear();
    for (size_t x = 0; x < columns_.size(); ++x) {
        const AxisSample& sample = columns_[x];
        auto at = static_cast<uint16_t>(x);
        if (sample.weight != 0) {
            columnSeams_.push_back({at, sample});
        } else if (!columnRuns_.empty() && columnRuns_.back().source == sample.first &&
                   columnRuns_.back().start + columnRuns_.back().count == at) {
            ++columnRuns_.back().count;
        } else {
            columnRuns_.push_back({sample.first, at, 1});
        }
    }
    rows_ = AxisSamples(sourceHeight, area.height);
    for (auto& cache : rowCache_) {
        cache.assign(static_cast<size_t>(area.width), 0);
    }
    // The output columns that read source column c or any to its right
    // start at firstReading_[c]; those that read c or any to its left end at
    // lastReading_[c]. Samples run left to right, so the output columns
    // between show a run of source columns (none, where the output is
    // narrower and skips them).
    firstReading_.assign(static_cast<size_t>(sourceWidth), area.width);
    lastReading_.assign(static_cast<size_t>(sourceWidth), -1);
    for (int x = 0; x < area.width; ++x) {
        const AxisSample& sample = columns_[static_cast<size_t>(x)];
        for (int column : {sample.first, sample.weight != 0 ? sample.second : sample.first}) {
            firstReading_[column] = std::min(firstReading_[column], x);
            lastReading_[column] = std::max(lastReading_[column], x);
        }
    }
    for (int column = sourceWidth - 2; column >= 0; --column) {
        firstReading_[column] = std::min(firstReading_[column], firstReading_[column + 1]);
    }
    for (int column = 1; column < sourceWidth; ++column) {
        lastReading_[column] = std::max(lastReading_[column], lastReading_[column - 1]);
    }
    // Where each source column's runs and seams start, for scaling part of a row.
    firstRunOf_.resize(static_cast<size_t>(sourceWidth) + 1);
    firstSeamOf_.resize(static_cast<size_t>(sourceWidth) + 1);
    size_t run = 0;
    size_t seam = 0;
    for (int column = 0; column <= sourceWidth; ++column) {
        while (run < columnRuns_.size() && columnRuns_[run].source < column) {
            ++run;
        }
        while (seam < columnSeams_.size() && columnSeams_[seam].sample.first < column) {
            ++seam;
        }
        firstRunOf_[static_cast<size_t>(column)] = run;
        firstSeamOf_[static_cast<size_t>(column)] = seam;
    }
    // At most 64 blocks a row, each a whole number of eight columns.
    blockColumns_ = 8 * ((sourceWidth + 511) / 512);
    changedBlocks_.assign(static_cast<size_t>(sourceHeight), 0);
    Forget();
}

template <typename SourceRows>
const uint32_t* ScreenScaler::ScaledRow(int sourceRow, const SourceRows& rows, uint64_t blocks) {
    for (int slot = 0; slot < 2; ++slot) {
        if (cachedRow_[slot] == sourceRow) {
            return rowCache_[slot].data();
        }
    }
    // Rows are asked for top to bottom: the older slot is the lower row number.
    int slot = cachedRow_[0] < cachedRow_[1] ? 0 : 1;
    cachedRow_[slot] = sourceRow;
    uint32_t* out = rowCache_[slot].data();
    const auto pixels = rows(sourceRow);
    if (blocks != ~uint64_t{0}) {
        ForEachSpan(blocks, [&](int /*from*/, int /*to*/, int firstColumn, int lastColumn) {
            ScaleAcross(pixels, out, firstRunOf_[static_cast<size_t>(firstColumn)],
                        firstRunOf_[static_cast<size_t>(lastColumn + 1)],
                        firstSeamOf_[static_cast<size_t>(std::max(firstColumn - 1, 0))],
                        firstSeamOf_[static_cast<size_t>(lastColumn + 1)]);
        });
        return out;
    }
    switch (wholeColumns_) {
        case 1:
            return ExpandRow<1>(pixels, sourceWidth, out);
        case 2:
            return ExpandRow<2>(pixels, sourceWidth, out);
        case 3:
            return ExpandRow<3>(pixels, sourceWidth, out);
        case 4:
            return ExpandRow<4>(pixels, sourceWidth, out);
        case 5:
            return ExpandRow<5>(pixels, sourceWidth, out);
        case 6:
            return ExpandRow<6>(pixels, sourceWidth, out);
        default:
            break;
    }
    ScaleAcross(pixels, out, 0, columnRuns_.size(), 0, columnSeams_.size());
    return out;
}

template <typename Row>
void ScreenScaler::ScaleAcross(const Row& pixels, uint32_t* out, size_t firstRun, size_t endRun,
                               size_t firstSeam, size_t endSeam) const {
    for (size_t i = firstRun; i < endRun; ++i) {
        const ColumnRun& run = columnRuns_[i];
        std::fill_n(out + run.start, run.count, uint32_t{pixels[run.source]});
    }
    for (size_t i = firstSeam; i < endSeam; ++i) {
        const ColumnSeam& seam = columnSeams_[i];
        out[seam.at] =
            BlendPixel(pixels[seam.sample.first], pixels[seam.sample.second], seam.sample.weight);
    }
}

template <typename SourceRows>
void ScreenScaler::DrawRows(const SourceRows& rows, uint32_t* output, int pitch) {
    // The source may have changed since the last Draw, and Resize clears the row buffers without
    // touching these numbers, so no cached row may carry over.
    cachedRow_[0] = cachedRow_[1] = -1;
    for (int y = 0; y < area.top; ++y) {
        FillBlack(output + y * pitch, outputWidth);
    }
    for (int y = 0; y < area.height; ++y) {
        uint32_t* out = output + (area.top + y) * pitch;
        FillBlack(out, area.left);
        // What remains right of the picture: 1920 - 240 - 1440 = 240 for a 1920 x 1080 output.
        // Pixels between `outputWidth` and `pitch` are left as they are.
        FillBlack(out + area.left + area.width, outputWidth - area.left - area.width);
        const AxisSample& sample = rows_[static_cast<size_t>(y)];
        const uint32_t* upper = ScaledRow(sample.first, rows);
        uint32_t* target = out + area.left;
        // The sample is one source row alone, so `second` need not be widened.
        if (sample.weight == 0) {
            std::memcpy(target, upper, static_cast<size_t>(area.width) * sizeof(uint32_t));
            continue;
        }
        const uint32_t* lower = ScaledRow(sample.second, rows);
        BlendRows(upper, lower, sample.weight, target, area.width);
    }
    for (int y = area.top + area.height; y < outputHeight; ++y) {
        FillBlack(output + y * pitch, outputWidth);
    }
}

void ScreenScaler::Draw(const uint8_t* screen, const uint32_t* palette, uint32_t* output,
                        int pitch) {
    DrawRows(IndexedRows{screen, palette, sourceWidth}, output, pitch);
}

void ScreenScaler::Draw(const uint32_t* screen, uint32_t* output, int pitch) {
    DrawRows(XrgbRows{screen, sourceWidth}, output, pitch);
}

ScreenArea ScreenScaler::DrawChanges(const uint8_t* screen, const uint32_t* palette,
                                     uint32_t* output, int pitch) {
    std::vector<uint8_t> changedEntries;
    if (!shownScreen_.empty()) {
        for (int entry = 0; entry < 256; ++entry) {
            if (palette[entry] != shownPalette_[static_cast<size_t>(entry)]) {
                changedEntries.push_back(static_cast<uint8_t>(entry));
            }
        }
    }
    bool whole = shownScreen_.empty() || changedEntries.size() > MostChangedEntriesFollowed;
    if (!whole) {
        FindChangedBlocks(screen, changedEntries);
    }
    shownScreen_.assign(screen, screen + sourceWidth * sourceHeight);
    std::copy_n(palette, shownPalette_.size(), shownPalette_.begin());
    if (whole) {
        Draw(screen, palette, output, pitch);
        return {0, 0, outputWidth, outputHeight};
    }
    return DrawChangedRows(screen, palette, output, pitch);
}

// A pixel changed colour where its entry did, or the entry of its colour.
void ScreenScaler::FindChangedBlocks(const uint8_t* screen,
                                     const std::vector<uint8_t>& changedEntries) {
    bool entryChanged[256] = {};
    for (uint8_t entry : changedEntries) {
        entryChanged[entry] = true;
    }
    for (int y = 0; y < sourceHeight; ++y) {
        const uint8_t* now = screen + y * sourceWidth;
        const uint8_t* shown = shownScreen_.data() + y * sourceWidth;
        uint64_t blocks = 0;
        for (int block = 0; block * blockColumns_ < sourceWidth; ++block) {
            int x = block * blockColumns_;
            int end = std::min(x + blockColumns_, sourceWidth);
            bool changed = false;
            for (; !changed && x + 8 <= end; x += 8) {
                uint64_t eight = EightPixels(now + x);
                changed = eight != EightPixels(shown + x) ||
                          std::any_of(changedEntries.begin(), changedEntries.end(),
                                      [&](uint8_t entry) { return HasEntry(eight, entry); });
            }
            for (; !changed && x < end; ++x) {
                changed = now[x] != shown[x] || entryChanged[now[x]];
            }
            if (changed) {
                blocks |= uint64_t{1} << block;
            }
        }
        changedBlocks_[static_cast<size_t>(y)] = blocks;
    }
}

// Calls span(from, to, firstColumn, lastColumn) with the output columns,
// from the 4:3 area's left, that show each run of `blocks` (the changed
// blocks of a source row), and the source columns of that run.
template <typename Span>
void ScreenScaler::ForEachSpan(uint64_t blocks, Span span) const {
    while (blocks != 0) {
        int first = std::countr_zero(blocks);
        int count = std::countr_one(blocks >> first);
        blocks = first + count >= 64 ? 0 : blocks & ~uint64_t{0} << (first + count);
        int from = firstReading_[static_cast<size_t>(first * blockColumns_)];
        int to = lastReading_[static_cast<size_t>(
            std::min((first + count) * blockColumns_, sourceWidth) - 1)];
        if (from <= to) {
            span(from, to, first * blockColumns_,
                 std::min((first + count) * blockColumns_, sourceWidth) - 1);
        }
    }
}

// Each output row whose source rows changed, in the output columns that
// show their changed blocks; the rest of the output is as it was.
ScreenArea ScreenScaler::DrawChangedRows(const uint8_t* screen, const uint32_t* palette,
                                         uint32_t* output, int pitch) {
    IndexedRows rows{screen, palette, sourceWidth};
    // A source row is read by the output rows of its neighbours too: scaled
    // across wherever any of them changed.
    auto around = [&](int row) {
        uint64_t blocks = changedBlocks_[static_cast<size_t>(row)];
        if (row > 0) {
            blocks |= changedBlocks_[static_cast<size_t>(row - 1)];
        }
        if (row + 1 < sourceHeight) {
            blocks |= changedBlocks_[static_cast<size_t>(row + 1)];
        }
        return blocks;
    };
    cachedRow_[0] = cachedRow_[1] = -1;
    int left = area.width, right = 0, top = area.height, bottom = 0;
    for (int y = 0; y < area.height; ++y) {
        const AxisSample& sample = rows_[static_cast<size_t>(y)];
        uint64_t blocks = changedBlocks_[sample.first];
        if (sample.weight != 0) {
            blocks |= changedBlocks_[sample.second];
        }
        if (blocks == 0) {
            continue;
        }
        const uint32_t* upper = ScaledRow(sample.first, rows, around(sample.first));
        const uint32_t* lower =
            sample.weight != 0 ? ScaledRow(sample.second, rows, around(sample.second)) : nullptr;
        uint32_t* target = output + (area.top + y) * pitch + area.left;
        ForEachSpan(blocks, [&](int from, int to, int /*firstColumn*/, int /*lastColumn*/) {
            int pixels = to - from + 1;
            if (lower == nullptr) {
                std::memcpy(target + from, upper + from,
                            static_cast<size_t>(pixels) * sizeof(uint32_t));
            } else {
                BlendRows(upper + from, lower + from, sample.weight, target + from, pixels);
            }
            left = std::min(left, from);
            right = std::max(right, to + 1);
        });
        top = std::min(top, y);
        bottom = y + 1;
    }
    if (bottom == 0) {
        return {0, 0, 0, 0};
    }
    return {area.left + left, area.top + top, right - left, bottom - top};
}
