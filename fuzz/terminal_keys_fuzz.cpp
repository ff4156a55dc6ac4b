// The bare terminal's key parser: the terminal's bytes give the same keys
// and answers however they are split into reads, and the parser never holds back more
// than the longest sequence it waits for.
//
// Input: a byte N (taken modulo 9), then N read sizes of a byte each (modulo
// 40: the pieces that split sequences are short), then the bytes the terminal
// sends. The reads take the sizes in turn; a size of 0 is an empty read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/terminal/terminal_keys.h"

namespace {

// An unfinished sequence waits while it is shorter than its kind's bound
// (a DCS or APC string's 1024 bytes the longest) past which the parser drops
// it; so does the start of a UTF-8 character.
constexpr size_t MostPending = 1023;

bool SameKeys(const std::vector<BiosKey>& a, const std::vector<BiosKey>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const BiosKey& x, const BiosKey& y) {
                          return x.character == y.character && x.scanCode == y.scanCode;
                      });
}

void Read(TerminalKeyParser& parser, std::string_view bytes, std::vector<BiosKey>& keys) {
    ParseTerminalKeys(parser, bytes, keys);
    FuzzCheck(parser.pending.size() <= MostPending);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    size_t sizeCount = std::min<size_t>(data[0] % 9, size - 1);
    std::span<const uint8_t> sizes(data + 1, sizeCount);
    std::string_view bytes(reinterpret_cast<const char*>(data + 1 + sizeCount),
                           size - 1 - sizeCount);
    bool progresses = std::any_of(sizes.begin(), sizes.end(), [](uint8_t s) { return s % 40; });

    TerminalKeyParser whole;
    std::vector<BiosKey> wholeKeys;
    Read(whole, bytes, wholeKeys);

    TerminalKeyParser split;
    std::vector<BiosKey> splitKeys;
    for (size_t read = 0, at = 0; at < bytes.size(); ++read) {
        size_t length = progresses ? sizes[read % sizeCount] % 40 : 1;
        Read(split, bytes.substr(at, length), splitKeys);
        at += std::min(length, bytes.size() - at);
    }

    FuzzCheck(SameKeys(wholeKeys, splitKeys));
    FuzzCheck(whole.answers == split.answers);
    FuzzCheck(whole.pending == split.pending && whole.dropping == split.dropping &&
              whole.afterCarriageReturn == split.afterCarriageReturn);
    // The Esc timeout: a lone ESC at the end is the Esc key, for both alike.
    FlushTerminalKeys(whole, wholeKeys);
    FlushTerminalKeys(split, splitKeys);
    FuzzCheck(SameKeys(wholeKeys, splitKeys));
    FuzzCheck(!HasPendingKey(whole) && !HasPendingKey(split));
    return 0;
}
