// Block writes that start before graphics or text memory: the bytes before
// it are dropped, and nothing outside the memory written (not the video
// mode kept next to graphics memory, not graphics memory next to text).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "headless_run.h"
#include "platform/core/machine.h"
#include "platform/core/platform.h"

namespace {

TEST(ClippedWrites, AWriteBeforeMemoryKeepsOnlyWhatFallsInsideIt) {
    for (int offset : {-1, -2, -5}) {
        uint8_t modeAfter = 0, first = 0, second = 0, lastGraphics = 0, firstText = 0;
        RunBody([&] {
            SetVideoMode(0x13);
            const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7};
            GraphicsWrite(offset, bytes, 7);
            modeAfter = CurrentVideoMode();
            first = GraphicsMemoryView()[0];
            second = GraphicsMemoryView()[1];
            GraphicsWrite(GraphicsMemoryBytes - 1, uint8_t{9}, 1);
            GraphicsWrite(offset, uint8_t{8}, 2 - offset);  // fills 0 and 1 alone
            TextWrite(offset, bytes, 7);
            lastGraphics = GraphicsMemoryView()[GraphicsMemoryBytes - 1];
            firstText = TextMemoryView()[0];
        });
        SCOPED_TRACE(offset);
        EXPECT_EQ(modeAfter, 0x13);
        EXPECT_EQ(first, 1 - offset);
        EXPECT_EQ(second, 2 - offset);
        EXPECT_EQ(lastGraphics, 9);
        EXPECT_EQ(firstText, 1 - offset);
    }
}

}  // namespace
