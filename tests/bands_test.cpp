// Band scrolling and frame composition on plain buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "animation/animation.h"
#include "app/program.h"
#include "artwork/artwork.h"

namespace {

constexpr int Row = 320;

// Points the program-wide buffers at memory of the test's own.
class BufferTest : public testing::Test {
  protected:
    // The functions under test take no arguments and find their buffers through these globals.
    // GoogleTest makes a new fixture for each test, so each starts with zeroed buffers.
    void SetUp() override {
        PictureBuffer = picture_.data();
        BandBuffer = bands_.data();
        WorkBuffer = work_.data();
    }
    void FillWithNoise(std::vector<uint8_t>& buffer, uint32_t seed) {
        for (uint8_t& byte : buffer) {
            // A linear congruential step modulo 2^32, so a seed gives the same bytes in each run.
            // The top byte is used because the low bits of such a sequence repeat soon: seed 1
            // becomes 1015568748, whose top byte is 60.
            seed = seed * 1664525u + 1013904223u;
            byte = static_cast<uint8_t>(seed >> 24);
        }
    }
    std::vector<uint8_t> picture_ = std::vector<uint8_t>(PixelBufferBytes);
    std::vector<uint8_t> bands_ = std::vector<uint8_t>(PixelBufferBytes);
    std::vector<uint8_t> work_ = std::vector<uint8_t>(PixelBufferBytes);
};

// Where column `c` of `row` stands after one call: right, left or nowhere.
int ShiftOfRow(int row) {
    if (row == 0) {
        return 0;
    }
    bool rightward = row <= 50 || (row >= 101 && row <= 150);
    // Five to the left is 315 to the right in a row of 320: column 3 goes to (3 + 315) % 320 =
    // 318.
    return rightward ? 5 : 315;
}

using ScrollBandsTest = BufferTest;

TEST_F(ScrollBandsTest, EachGroupMovesFivePixelsItsOwnWayAndRowZeroStays) {
    FillWithNoise(bands_, 1);
    std::vector<uint8_t> before = bands_;
    ScrollBands();
    // Row 0, then the first and last row of each group, where a wrong boundary would show.
    for (int row : {0, 1, 2, 50, 51, 100, 101, 150, 151, 199}) {
        int shift = ShiftOfRow(row);
        for (int column = 0; column < Row; ++column) {
            ASSERT_EQ(bands_[row * Row + (column + shift) % Row], before[row * Row + column])
                << "row " << row << " column " << column;
        }
    }
}

TEST_F(ScrollBandsTest, SixtyFourCallsRestoreAnyBandAndThirtyTwoTurnEveryRowHalfway) {
    FillWithNoise(bands_, 2);
    std::vector<uint8_t> before = bands_;
    for (int call = 1; call <= 64; ++call) {
        ScrollBands();
        if (call == 32) {
            // After 32 calls a row has moved 160 pixels, half of 320, so left and right land on
            // the same column and one formula serves both. Row 0 does not move and is left out.
            for (int row = 1; row < 200; ++row) {
                for (int column = 0; column < Row; ++column) {
                    ASSERT_EQ(bands_[row * Row + (column + 160) % Row], before[row * Row + column]);
                }
            }
            EXPECT_NE(bands_, before);
        }
    }
    EXPECT_EQ(bands_, before);
}

// Coming back after 32 x 5 = 160 pixels means that the two halves of each moving row are alike,
// unlike noise, which needs the full 320.
TEST_F(ScrollBandsTest, TheEmbeddedBandComesBackAfterThirtyTwoCallsAndNoFewer) {
    BuildBands();
    std::vector<uint8_t> built = bands_;
    for (int call = 1; call < 32; ++call) {
        ScrollBands();
        ASSERT_NE(bands_, built) << "back after only " << call << " calls";
    }
    ScrollBands();
    EXPECT_EQ(bands_, built);
}

using ComposeFrameTest = BufferTest;

TEST_F(ComposeFrameTest, MatchesPixelByPixelCompositionOnNoise) {
    FillWithNoise(picture_, 3);
    FillWithNoise(bands_, 4);
    for (size_t i = 0; i < picture_.size(); i += 3) {
        picture_[i] = 0;  // plenty of transparent pixels
    }
    // Multiples of 21 are now 0 in both buffers, so the frame must show 0 there, as at index 336.
    for (size_t i = 0; i < bands_.size(); i += 7) {
        bands_[i] = 0;
    }
    std::vector<uint8_t> picture = picture_;
    std::vector<uint8_t> bands = bands_;
    // The filler makes a pixel that ComposeFrame leaves unwritten stand out.
    std::memset(work_.data(), 0x77, work_.size());
    ComposeFrame();
    for (int i = 0; i < PixelBufferBytes; ++i) {
        uint8_t expected = i >= Row && picture[i] == 0 ? bands[i] : picture[i];
        ASSERT_EQ(work_[i], expected) << "index " << i;
    }
    EXPECT_EQ(picture_, picture);
    EXPECT_EQ(bands_, bands);
}

TEST_F(ComposeFrameTest, RowZeroShowsThePictureEvenWhereItIsTransparent) {
    std::memset(picture_.data(), 0, picture_.size());
    picture_[7] = 42;
    std::memset(bands_.data(), 200, bands_.size());
    ComposeFrame();
    for (int column = 0; column < Row; ++column) {
        ASSERT_EQ(work_[column], column == 7 ? 42 : 0);
    }
    EXPECT_EQ(work_[Row], 200);
    EXPECT_EQ(work_[PixelBufferBytes - 1], 200);
}

TEST_F(ComposeFrameTest, TwoCallsWithoutAScrollGiveTheSameFrame) {
    DecodePicture();
    BuildBands();
    ComposeFrame();
    std::vector<uint8_t> first = work_;
    // Overwritten so that the second call has to draw the frame again and cannot pass on what the
    // first one left.
    std::memset(work_.data(), 0x55, work_.size());
    ComposeFrame();
    EXPECT_EQ(work_, first);
}

}  // namespace
