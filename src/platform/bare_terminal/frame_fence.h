// Flow control by the terminal's own answers. Whatever lies between the
// program and the terminal (sshd, a network, a multiplexer) reads the pty at
// once and queues what the terminal has not drawn yet, so a full pty is no
// sign of a slow terminal. Before and after each frame goes a status
// question, which the terminal answers only once it has read everything
// before it: the answer to the first comes as the frame's first byte gets
// there, the second's a frame's time on the link later.
//
// So the fence keeps measuring, all along and never stopping: the link's
// rate from the time between the two answers of each frame (of each big
// enough, once one has told it: see RateTold), the round trip
// from the first answer of a frame written while nothing was on its way. A
// frame goes only when the one before is answered, or is estimated to have
// all arrived by the time the new one's first byte gets there: at most one
// frame is on its way beyond the one arriving, and the last frame is on the
// screen its own time on the link (and the way there) after it was written.
// The frames the link cannot carry are skipped, never queued.
//
// A terminal that answered the status question at the start is fenced from
// the first frame. One whose answers had not come by then (a far one) is
// still asked around each frame, and is fenced from its first answer on (the
// answer to the question before its first frame comes a round trip after it,
// however slow the link): till then, at most two frames go, for up to
// FirstAnswerPatience, then the rest at the pty's pace; one that answers
// nothing at all for AnswerPatience is asked no more. A terminal
// that has answered is waited for however late its answers come (a stalled
// link): what it has not answered is queued on the way.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string_view>

class FrameFence {
  public:
    using Clock = std::chrono::steady_clock;
    using Seconds = std::chrono::duration<double>;

    static constexpr std::string_view Question = "\x1b[5n";
    // Questions around each frame: before it and after it.
    static constexpr int QuestionsPerFrame = 2;
    static constexpr Clock::duration AnswerPatience = std::chrono::seconds(5);
    // Longer than a far terminal takes to answer, which a terminal that
    // answers nothing holds its picture still for, once.
    static constexpr Clock::duration FirstAnswerPatience = std::chrono::seconds(1);

    // Whether the terminal has answered the status question asked before
    // the frames: fencing from now on, or asking until it does.
    void Start(bool terminalAnswered);
    // Asking around each frame.
    bool On() const { return on_; }

    // Whether a frame may go now: none on its way, or the one on its way
    // estimated to have arrived by the time this one's first byte gets
    // there; or not fencing.
    bool MaySend(Clock::time_point now);
    // A frame of `bytes` went out at `now`, a question before it and after.
    void Asked(Clock::time_point now, size_t bytes);
    // The terminal answered the oldest question at `now` (or, where none
    // is asked yet, one asked before the frames): it answers.
    void Answered(Clock::time_point now);
    // The answers on their way will never come here (the program was stopped
    // and someone else read the terminal meanwhile).
    void Forget() { frames_.clear(); }
    // Frames whose last answer has not come.
    int Unanswered() const { return static_cast<int>(frames_.size()); }

    // The estimates so far: there and back again, and bytes a second the
    // link carries (0: none yet).
    Seconds RoundTrip() const { return roundTrip_; }
    double Rate() const { return rate_; }
    // Whether the rate has been measured from a frame big enough to tell
    // it: a frame of a few hundred bytes tells more of the terminal's own
    // time a frame (XTerm's, for an image) than of the link.
    bool RateTold() const { return mostBytesMeasured_ >= SmallestFrameTellingTheRate; }
    // More than XTerm takes to draw a small sixel image in (a black one of
    // 1.2 KB takes it some milliseconds, far longer than its bytes take to
    // come), fewer than a black frame of half blocks at 160 x 50 cells.
    static constexpr size_t SmallestFrameTellingTheRate = 4 * 1024;

  private:
    struct Frame {
        Clock::time_point written;
        size_t bytes;
        bool linkIdle;                           // nothing else was on its way
        std::optional<Clock::time_point> began;  // the first answer came
    };
    // When the last answer to `frame` is due, by the estimates.
    Clock::time_point Due(const Frame& frame, Clock::time_point before) const;
    Clock::duration OnTheLink(size_t bytes) const;
    Clock::duration Way() const;

    bool on_ = false;
    bool answered_ = false;      // the terminal has answered at least once: it is waited for
    int earlierUnanswered_ = 0;  // the question asked before the frames, not yet answered
    std::deque<Frame> frames_;
    Seconds roundTrip_{0};
    bool roundTripKnown_ = false;
    double rate_ = 0;
    size_t mostBytesMeasured_ = 0;
};
