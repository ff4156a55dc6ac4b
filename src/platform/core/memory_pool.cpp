// The memory pool: one region, first fit from the bottom, blocks in
// multiples of 8 bytes, freed neighbours merged.
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "platform_state.h"

namespace {

constexpr uint8_t FreshPoolByte = 0xA5;  // "content undefined": never zero by luck

std::unique_ptr<uint8_t[]> region;
int32_t regionBytes = 0;
std::map<int32_t, int32_t> freeBlocks;  // offset -> size, no two touching
std::map<int32_t, int32_t> usedBlocks;  // offset -> size

// Size 0 also takes 8 bytes, so that each block has an address of its own. 9 becomes 16, and 65535
// becomes 65536, which is why the result is wider than the argument.
int32_t RoundUpToEight(uint16_t size) {
    int32_t rounded = (static_cast<int32_t>(size) + 7) & ~7;
    return rounded == 0 ? 8 : rounded;
}

[[noreturn]] void RuntimeError(int code, const std::source_location& caller) {
    char line[64];
    std::snprintf(line, sizeof line, "Runtime error %d at %04X:%04X.\r\n", code,
                  static_cast<unsigned>(caller.line() & 0xFFFF),
                  static_cast<unsigned>(caller.column() & 0xFFFF));
    PlatformConsoleOutput(line);
    Terminate(static_cast<uint8_t>(code));
}

// The next block is joined first, so that the previous one then takes the whole sum. With 0+16 and
// 32+8 free, releasing 16+16 gives 16+24 and then 0+40. `block` may be erased here, so the caller
// must not use it afterwards.
void MergeWithNeighbours(std::map<int32_t, int32_t>::iterator block) {
    auto next = std::next(block);
    if (next != freeBlocks.end() && block->first + block->second == next->first) {
        block->second += next->second;
        freeBlocks.erase(next);
    }
    if (block != freeBlocks.begin()) {
        auto previous = std::prev(block);
        if (previous->first + previous->second == block->first) {
            previous->second += block->second;
            freeBlocks.erase(block);
        }
    }
}

int32_t PoolOffset(const uint8_t* address) {
    return static_cast<int32_t>(address - region.get());
}

}  // namespace

void ResetPool(int32_t bytes) {
    regionBytes = bytes < 0 ? 0 : bytes;
    // Frees the old region, so addresses from before are dead. The extra byte belongs to no block.
    region = std::make_unique<uint8_t[]>(static_cast<size_t>(regionBytes) + 1);
    std::memset(region.get(), FreshPoolByte, static_cast<size_t>(regionBytes));
    freeBlocks.clear();
    usedBlocks.clear();
    if (regionBytes > 0) {
        freeBlocks[0] = regionBytes;
    }
}

int32_t PoolFree() {
    int32_t total = 0;
    for (const auto& [offset, size] : freeBlocks) {
        total += size;
    }
    return total;
}

int32_t FreeMemory() {
    int32_t result = PoolFree();
    TraceRecord("FreeMemory").Int("result", result);
    return result;
}

uint8_t* AllocateBlock(uint16_t size, std::source_location caller) {
    int32_t wanted = RoundUpToEight(size);
    for (auto block = freeBlocks.begin(); block != freeBlocks.end(); ++block) {
        if (block->second < wanted) {
            continue;
        }
        int32_t offset = block->first;
        int32_t rest = block->second - wanted;
        freeBlocks.erase(block);
        // An exact fit leaves no entry: one of 0 bytes would hold the offset, and the emplace in
        // ReleaseBlock would then fail there.
        if (rest > 0) {
            freeBlocks[offset + wanted] = rest;
        }
        usedBlocks[offset] = wanted;
        TraceRecord("AllocateBlock").Int("size", size).Int("address", offset);
        return region.get() + offset;
    }
    // Reached when no single free block is large enough, even if PoolFree's sum would be.
    TraceRecord("AllocateBlock").Int("size", size).Null("address");
    RuntimeError(203, caller);
}

void ReleaseBlock(uint8_t* address, uint16_t size, std::source_location caller) {
    bool inPool = address >= region.get() && address < region.get() + regionBytes;
    int32_t offset = inPool ? PoolOffset(address) : -1;
    TraceRecord("ReleaseBlock").Int("address", offset).Int("size", size);
    auto used = usedBlocks.find(offset);
    // The address must be a block's start and the size must round to the one allocated: a block
    // taken with 10 bytes may be released with 16, but not with 17. A second release finds no used
    // entry.
    if (!inPool || used == usedBlocks.end() || used->second != RoundUpToEight(size)) {
        RuntimeError(204, caller);
    }
    usedBlocks.erase(used);
    auto [block, inserted] = freeBlocks.emplace(offset, RoundUpToEight(size));
    MergeWithNeighbours(block);
}
