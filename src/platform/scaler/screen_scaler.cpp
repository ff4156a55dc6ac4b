#include "screen_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "platform/core/platform.h"

namespace {

#if defined(__wasm_simd128__)
// WebAssembly's compiler leaves the byte loops below nearly scalar: spelled
// out in its SIMD, eight bytes a multiply, the page's scaling takes half the
// time. (x * (256 - w) + y * w) / 256 for sixteen bytes, their weights in
// two halves of eight; at most 255 * 256, which fits 16 bits.
v128_t BlendSixteen(v128_t x, v128_t y, v128_t lowWeights, v128_t highWeights) {
    const v128_t whole = wasm_i16x8_splat(256);
    auto half = [&](v128_t first, v128_t second, v128_t weights) {
        return wasm_u16x8_shr(wasm_i16x8_add(wasm_i16x8_mul(first, wasm_i16x8_sub(whole, weights)),
                                             wasm_i16x8_mul(second, weights)),
                              8);
    };
    return wasm_u8x16_narrow_i16x8(
        half(wasm_u16x8_extend_low_u8x16(x), wasm_u16x8_extend_low_u8x16(y), lowWeights),
        half(wasm_u16x8_extend_high_u8x16(x), wasm_u16x8_extend_high_u8x16(y), highWeights));
}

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
        wasm_v128_store(target + i, BlendSixteen(wasm_v128_load(a + i), wasm_v128_load(b + i),
                                                 weights, weights));
    }
    for (; i < bytes; ++i) {
        target[i] = BlendByte(a[i], b[i], weight);
    }
}

void BlendColumns(const uint32_t* first, const uint32_t* second, const uint16_t* byteWeights,
                  uint32_t* out, int pixels) {
    const auto* a = reinterpret_cast<const uint8_t*>(first);
    const auto* b = reinterpret_cast<const uint8_t*>(second);
    auto* target = reinterpret_cast<uint8_t*>(out);
    int bytes = pixels * 4;
    int i = 0;
    for (; i + 16 <= bytes; i += 16) {
        wasm_v128_store(target + i, BlendSixteen(wasm_v128_load(a + i), wasm_v128_load(b + i),
                                                 wasm_v128_load(byteWeights + i),
                                                 wasm_v128_load(byteWeights + i + 8)));
    }
    for (; i < bytes; ++i) {
        target[i] = BlendByte(a[i], b[i], byteWeights[i]);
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

// The same with a weight for each byte.
DUSKHORIZON_VECTOR_CLONES void BlendColumns(const uint32_t* first, const uint32_t* second,
                                            const uint16_t* byteWeights, uint32_t* out,
                                            int pixels) {
    const auto* __restrict a = reinterpret_cast<const uint8_t*>(first);
    const auto* __restrict b = reinterpret_cast<const uint8_t*>(second);
    const uint16_t* __restrict weights = byteWeights;
    auto* __restrict target = reinterpret_cast<uint8_t*>(out);
    for (int i = 0; i < pixels * 4; ++i) {
        target[i] = static_cast<uint8_t>((a[i] * (256 - weights[i]) + b[i] * weights[i]) >> 8);
    }
}
#endif

// The source's rows, each pixel read as its colour: indexed through the
// palette, or XRGB as it stands.
struct IndexedRows {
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

struct XrgbRows {
    const uint32_t* operator()(int y) const { return screen + y * width; }

    const uint32_t* screen;
    int width;
};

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

void FillBlack(uint32_t* row, int count) {
    std::fill(row, row + count, 0u);
}

}  // namespace

ScreenArea FourByThreeArea(int outputWidth, int outputHeight) {
    int width = std::min(outputWidth, outputHeight * 4 / 3);
    int height = std::min(outputHeight, width * 3 / 4);
    return {(outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
}

std::vector<AxisSample> AxisSamples(int source, int output) {
    std::vector<AxisSample> samples(static_cast<size_t>(std::max(output, 0)));
    int factor = std::max(1, output / source);
    int upscaled = source * factor;
    for (int j = 0; j < output; ++j) {
        // The output pixel's centre on the nearest-neighbour upscaled grid.
        double at = (j + 0.5) * upscaled / output - 0.5;
        int below = static_cast<int>(std::floor(at));
        int weight = static_cast<int>(std::lround((at - below) * 256));
        int first = std::clamp(below, 0, upscaled - 1) / factor;
        int second = std::clamp(below + 1, 0, upscaled - 1) / factor;
        if (weight >= 256) {
            first = second;
            weight = 0;
        }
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
    columnByteWeights_.resize(4 * columns_.size());
    for (size_t x = 0; x < columns_.size(); ++x) {
        std::fill_n(columnByteWeights_.begin() + static_cast<std::ptrdiff_t>(4 * x), 4,
                    columns_[x].weight);
    }
    firstColumns_.assign(columns_.size(), 0);
    secondColumns_.assign(columns_.size(), 0);
    rows_ = AxisSamples(sourceHeight, area.height);
    for (auto& cache : rowCache_) {
        cache.assign(static_cast<size_t>(area.width), 0);
    }
}

template <typename SourceRows>
const uint32_t* ScreenScaler::ScaledRow(int sourceRow, const SourceRows& rows) {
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
    for (size_t x = 0; x < columns_.size(); ++x) {
        firstColumns_[x] = pixels[columns_[x].first];
        secondColumns_[x] = pixels[columns_[x].second];
    }
    BlendColumns(firstColumns_.data(), secondColumns_.data(), columnByteWeights_.data(), out,
                 area.width);
    return out;
}

template <typename SourceRows>
void ScreenScaler::DrawRows(const SourceRows& rows, uint32_t* output, int pitch) {
    cachedRow_[0] = cachedRow_[1] = -1;
    for (int y = 0; y < area.top; ++y) {
        FillBlack(output + y * pitch, outputWidth);
    }
    for (int y = 0; y < area.height; ++y) {
        uint32_t* out = output + (area.top + y) * pitch;
        FillBlack(out, area.left);
        FillBlack(out + area.left + area.width, outputWidth - area.left - area.width);
        const AxisSample& sample = rows_[static_cast<size_t>(y)];
        const uint32_t* upper = ScaledRow(sample.first, rows);
        uint32_t* target = out + area.left;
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
