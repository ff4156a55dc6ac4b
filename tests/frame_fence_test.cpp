// Flow control by the terminal's answers: at most two frames unanswered,
// the frames beyond them skipped; a terminal that never answered, or stops
// answering, paced by the pty alone.
#include "platform/bare_terminal/frame_fence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = FrameFence::Clock;

// A run of steps at moments from the start: a frame offered (sent when the
// fence lets it, then asked after), or an answer come.
struct Step {
    enum Kind { Frame, Answer, Forget } kind;
    Clock::duration at;
};

struct Case {
    const char* name;
    bool answers;
    std::vector<Step> steps;
    std::string sent;  // per frame offered: 's' sent, '-' skipped
};

TEST(FrameFence, SendsWhileFewerThanTwoFramesStandUnanswered) {
    using S = Step;
    const Case cases[] = {
        {"answered at once",
         true,
         {{S::Frame, 0ms}, {S::Answer, 1ms}, {S::Frame, 14ms}, {S::Answer, 15ms}, {S::Frame, 28ms}},
         "sss"},
        {"two unanswered, the rest skipped",
         true,
         {{S::Frame, 0ms}, {S::Frame, 14ms}, {S::Frame, 28ms}, {S::Frame, 42ms}},
         "ss--"},
        {"an answer lets one more go",
         true,
         {{S::Frame, 0ms},
          {S::Frame, 14ms},
          {S::Frame, 28ms},
          {S::Answer, 30ms},
          {S::Frame, 42ms},
          {S::Frame, 56ms}},
         "ss-s-"},
        {"answers for frames never asked count for nothing",
         true,
         {{S::Answer, 0ms}, {S::Answer, 1ms}, {S::Frame, 2ms}, {S::Frame, 3ms}, {S::Frame, 4ms}},
         "ss-"},
        {"a terminal that never answered is not waited for",
         false,
         {{S::Frame, 0ms}, {S::Frame, 14ms}, {S::Frame, 28ms}, {S::Frame, 42ms}},
         "ssss"},
        {"one that stops answering, after its patience",
         true,
         {{S::Frame, 0ms},
          {S::Frame, 14ms},
          {S::Frame, 5s},
          {S::Frame, 5s + 14ms},
          {S::Frame, 5s + 28ms},
          {S::Frame, 5s + 42ms}},
         "ss-sss"},
        {"answers forgotten after a stop",
         true,
         {{S::Frame, 0ms},
          {S::Frame, 14ms},
          {S::Forget, 20ms},
          {S::Frame, 28ms},
          {S::Frame, 42ms},
          {S::Frame, 56ms}},
         "ssss-"},
    };
    for (const Case& c : cases) {
        FrameFence fence;
        fence.Start(c.answers);
        Clock::time_point start{};
        std::string sent;
        for (const Step& step : c.steps) {
            Clock::time_point now = start + step.at;
            if (step.kind == Step::Answer) {
                fence.Answered(now);
            } else if (step.kind == Step::Forget) {
                fence.Forget();
            } else if (fence.MaySend(now)) {
                sent += 's';
                fence.Asked(now);
            } else {
                sent += '-';
            }
        }
        EXPECT_EQ(sent, c.sent) << c.name;
    }
}

// A terminal whose answers come within a refresh, eight times running, is
// asked no more (the pty paces it); one that answers slowly, after every
// frame; one whose answers had not come at the start, the same once they
// come.
TEST(FrameFence, StopsAskingANearTerminalAndAsksAFarOneEveryFrame) {
    struct Pace {
        const char* name;
        bool answers;
        std::vector<Clock::duration> roundTrips;  // in turn, the last again and again
        std::string asked;                        // per frame: 'q' asked after it, '.' not
    };
    const Pace paces[] = {
        {"near", true, {1ms}, "qqqqqqqq............"},
        {"near but once", true, {1ms, 1ms, 1ms, 40ms, 1ms}, "qqqqqqqqqqqq........"},
        {"far", true, {40ms}, "qqqqqqqqqqqqqqqqqqqq"},
        {"late at the start, then near", false, {1ms}, "qqqqqqqq............"},
        {"late at the start, then far", false, {40ms}, "qqqqqqqqqqqqqqqqqqqq"},
    };
    for (const Pace& pace : paces) {
        FrameFence fence;
        fence.Start(pace.answers);
        std::string asked;
        Clock::time_point now{};
        for (size_t frame = 0; frame < 20; ++frame, now += 100ms) {
            if (!fence.On()) {
                asked += '.';
                continue;
            }
            asked += 'q';
            fence.Asked(now);
            fence.Answered(now + pace.roundTrips[std::min(frame, pace.roundTrips.size() - 1)]);
        }
        EXPECT_EQ(asked, pace.asked) << pace.name;
    }
}

// One that answers nothing at all is asked after each frame, its frames
// never held back, until its patience has passed; then no more.
TEST(FrameFence, ATerminalThatNeverAnswersIsAskedUntilItsPatiencePasses) {
    FrameFence fence;
    fence.Start(false);
    std::string asked;
    Clock::time_point start{};
    for (Clock::duration at = 0ms; at < 7s; at += 500ms) {
        EXPECT_TRUE(fence.MaySend(start + at));
        asked += fence.On() ? 'q' : '.';
        fence.Asked(start + at);
    }
    EXPECT_EQ(asked, "qqqqqqqqqqq...");
}

}  // namespace
