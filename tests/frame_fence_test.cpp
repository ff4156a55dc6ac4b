// Flow control by the terminal's answers: a frame goes only when the one
// before is answered or estimated to have arrived; the link's rate and round
// trip measured from the answers all along, a link that slows followed at
// once; a terminal that never answered paced by the pty alone after two
// frames and a second, one that has answered waited for however long its
// link stalls.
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
// fence lets it, with its questions before and after), or an answer come.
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

TEST(FrameFence, SendsAFrameOnlyOnceTheOneBeforeIsAnswered) {
    using S = Step;
    const Case cases[] = {
        {"answered at once",
         true,
         {{S::Frame, 0ms},
          {S::Answer, 1ms},
          {S::Answer, 1ms},
          {S::Frame, 14ms},
          {S::Answer, 15ms},
          {S::Answer, 15ms},
          {S::Frame, 28ms}},
         "sss"},
        {"unanswered, the rest skipped",
         true,
         {{S::Frame, 0ms}, {S::Frame, 14ms}, {S::Frame, 28ms}},
         "s--"},
        {"only the question before it answered: not arrived yet",
         true,
         {{S::Frame, 0ms}, {S::Answer, 10ms}, {S::Frame, 14ms}, {S::Frame, 28ms}},
         "s--"},
        {"answers for frames never asked count for nothing",
         true,
         {{S::Answer, 0ms}, {S::Answer, 1ms}, {S::Frame, 2ms}, {S::Frame, 3ms}},
         "s-"},
        {"a terminal that has not answered yet: two frames, then the rest after a second",
         false,
         {{S::Frame, 0ms},
          {S::Frame, 14ms},
          {S::Frame, 28ms},
          {S::Frame, 1001ms},
          {S::Frame, 1015ms}},
         "ss-ss"},
        {"one whose answer to the question before the frames comes late, fenced from it on",
         false,
         {{S::Frame, 0ms},
          {S::Frame, 14ms},
          {S::Answer, 20ms},
          {S::Frame, 28ms},
          {S::Answer, 30ms},
          {S::Frame, 42ms}},
         "ss--"},
        {"one that has answered, waited for through a stall",
         true,
         {{S::Frame, 0ms},
          {S::Frame, 5s},
          {S::Frame, 30s},
          {S::Answer, 31s},
          {S::Answer, 31s},
          {S::Frame, 31s}},
         "s--s"},
        {"answers forgotten after a stop",
         true,
         {{S::Frame, 0ms}, {S::Forget, 20ms}, {S::Frame, 28ms}, {S::Frame, 42ms}},
         "ss-"},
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
                fence.Asked(now, 1000);
            } else {
                sent += '-';
            }
        }
        EXPECT_EQ(sent, c.sent) << c.name;
    }
}

// A link of a given rate and round trip, its frames offered on every
// refresh: the answers come as the link carries the questions around each
// frame.
struct Link {
    double rate;
    Clock::duration roundTrip;
};

struct Offered {
    Clock::time_point written, arrived;
    size_t bytes;
};

// Frames of `bytes` offered every 14 ms for `length` on `link` (then on
// `then` from `switchAt`), the fence deciding; what went, and when it
// arrived.
std::vector<Offered> Drive(FrameFence& fence, Link link, size_t bytes, Clock::duration length,
                           Link then, Clock::duration switchAt) {
    std::vector<Clock::time_point> answers;  // in order of coming
    std::vector<Offered> sent;
    Clock::time_point linkFree{}, start{};
    size_t answered = 0;
    for (Clock::time_point now = start; now < start + length; now += 14ms) {
        Link on = now - start < switchAt ? link : then;
        while (answered < answers.size() && answers[answered] <= now) {
            fence.Answered(answers[answered++]);
        }
        if (!fence.MaySend(now)) {
            continue;
        }
        fence.Asked(now, bytes);
        auto onTheLink = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(static_cast<double>(bytes) / on.rate));
        Clock::time_point begins = std::max(now + on.roundTrip / 2, linkFree);
        linkFree = begins + onTheLink;
        answers.push_back(begins + on.roundTrip / 2);
        answers.push_back(linkFree + on.roundTrip / 2);
        sent.push_back({now, linkFree, bytes});
    }
    return sent;
}

// Whatever the rate and round trip, and when the link slows from a fast one
// to a slow one: the estimates come within a tenth of the link's, at most
// one frame is on its way beyond the one arriving (no frame written before
// the one two before it has arrived), and each frame is on the screen within
// its own time on the link, and the way there, of being written.
TEST(FrameFence, MeasuresTheLinkAllAlongAndKeepsAtMostAFrameOnItsWay) {
    struct Pace {
        const char* name;
        Link link, then;
    };
    const Pace paces[] = {
        {"30 KB/s, 0 ms", {30e3, 0ms}, {30e3, 0ms}},
        {"100 KB/s, 100 ms", {100e3, 100ms}, {100e3, 100ms}},
        {"1 MB/s, 300 ms", {1e6, 300ms}, {1e6, 300ms}},
        {"1 MB/s, 2 ms", {1e6, 2ms}, {1e6, 2ms}},
        {"1 MB/s slowing to 30 KB/s", {1e6, 40ms}, {30e3, 40ms}},
    };
    constexpr size_t FrameBytes = 20000;
    constexpr Clock::duration SwitchAt = 20s;
    for (const Pace& pace : paces) {
        SCOPED_TRACE(pace.name);
        FrameFence fence;
        fence.Start(true);
        std::vector<Offered> sent = Drive(fence, pace.link, FrameBytes, 60s, pace.then, SwitchAt);
        ASSERT_GT(sent.size(), 10u);
        EXPECT_NEAR(fence.Rate(), pace.then.rate, pace.then.rate / 10);
        EXPECT_NEAR(std::chrono::duration<double>(fence.RoundTrip()).count(),
                    std::chrono::duration<double>(pace.then.roundTrip).count(), 0.01);
        for (size_t i = 2; i < sent.size(); ++i) {
            EXPECT_GE(sent[i].written, sent[i - 2].arrived) << "frame " << i;
        }
        // Once the estimates have settled (some frames after the change).
        for (size_t i = 0; i < sent.size(); ++i) {
            if (sent[i].written - Clock::time_point{} < SwitchAt + 10s) {
                continue;
            }
            Link on = pace.then;
            auto lag = sent[i].arrived - sent[i].written;
            auto bound = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(1.1 * FrameBytes / on.rate) + on.roundTrip / 2);
            EXPECT_LE(lag, bound + 1ms) << "frame " << i;
        }
    }
}

// One that answers nothing at all is asked around each frame, its frames
// held back only for its first answer's patience, until its whole patience
// has passed; then no more.
TEST(FrameFence, ATerminalThatNeverAnswersIsAskedUntilItsPatiencePasses) {
    FrameFence fence;
    fence.Start(false);
    std::string sent, asked;
    Clock::time_point start{};
    for (Clock::duration at = 0ms; at < 7s; at += 500ms) {
        bool may = fence.MaySend(start + at);
        sent += may ? 's' : '-';
        asked += fence.On() ? 'q' : '.';
        if (may) {
            fence.Asked(start + at, 1000);
        }
    }
    EXPECT_EQ(sent, "ss-sssssssssss");
    EXPECT_EQ(asked, "qqqqqqqqqqq...");
}

}  // namespace

// A frame of a few hundred bytes takes a terminal longer to draw than its
// bytes take to come (XTerm's small sixel images): it does not tell the
// rate once a frame big enough has, nor on its own.
TEST(FrameFence, OnlyFramesBigEnoughTellTheRate) {
    FrameFence fence;
    fence.Start(true);
    Clock::time_point now{};
    auto frame = [&](size_t bytes, Clock::duration took) {
        fence.Asked(now, bytes);
        fence.Answered(now + 1ms);
        fence.Answered(now + 1ms + took);
        now += 1ms + took + 1ms;
    };
    frame(1200, 10ms);  // 120 KB/s, by its time alone
    EXPECT_FALSE(fence.RateTold());
    frame(100'000, 100ms);  // 1 MB/s
    EXPECT_TRUE(fence.RateTold());
    double told = fence.Rate();
    for (int i = 0; i < 8; ++i) {
        frame(1200, 10ms);
    }
    EXPECT_EQ(fence.Rate(), told);
    frame(100'000, 10s);  // the link slows to 10 KB/s: followed
    EXPECT_LT(fence.Rate(), told / 2);
}
