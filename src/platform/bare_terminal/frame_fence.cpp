#include "frame_fence.h"

#include <algorithm>

namespace {

// How much each new sample moves an estimate: enough to follow a link that
// slows within a few frames, not so much that one late answer throws it.
constexpr double Smoothing = 0.25;

double Blend(double estimate, double sample) {
    return estimate + Smoothing * (sample - estimate);
}

// The shortest time between a frame's two answers that tells a rate: below
// it the terminal is as near as the clock can tell.
constexpr double ShortestMeasure = 1e-4;

}  // namespace

void FrameFence::Start(bool terminalAnswered) {
    on_ = true;
    answered_ = terminalAnswered;
    earlierUnanswered_ = terminalAnswered ? 0 : 1;
    frames_.clear();
}

FrameFence::Clock::duration FrameFence::Way() const {
    return std::chrono::duration_cast<Clock::duration>(roundTrip_);
}

FrameFence::Clock::duration FrameFence::OnTheLink(size_t bytes) const {
    return std::chrono::duration_cast<Clock::duration>(
        Seconds(rate_ > 0 ? static_cast<double>(bytes) / rate_ : 0));
}

// A frame's first byte gets there once the one before has all arrived and
// half a round trip after it was written; its last answer comes its time on
// the link after that, and half a round trip more.
FrameFence::Clock::time_point FrameFence::Due(const Frame& frame, Clock::time_point before) const {
    Clock::time_point began = frame.began ? *frame.began : std::max(frame.written + Way(), before);
    return began + OnTheLink(frame.bytes);
}

bool FrameFence::MaySend(Clock::time_point now) {
    if (!on_ || frames_.empty()) {
        return true;
    }
    if (!answered_) {
        Clock::duration waited = now - frames_.front().written;
        if (waited > AnswerPatience) {
            on_ = false;
            frames_.clear();
        }
        // Its first answer may be a round trip away: till then, at most one
        // frame on its way beyond the one arriving, as when it has answered.
        return frames_.size() < 2 || waited > FirstAnswerPatience;
    }
    if (frames_.size() > 1 || !roundTripKnown_ || rate_ <= 0) {
        return false;
    }
    // This frame's first byte gets there half a round trip from now; the one
    // before has all arrived half a round trip before its last answer.
    return now + Way() >= Due(frames_.front(), now);
}

void FrameFence::Asked(Clock::time_point now, size_t bytes) {
    if (on_) {
        frames_.push_back({now, bytes, frames_.empty(), std::nullopt});
    }
}

void FrameFence::Answered(Clock::time_point now) {
    answered_ = on_;
    if (earlierUnanswered_ > 0) {
        --earlierUnanswered_;  // the one asked before the frames: it tells nothing of them
        return;
    }
    if (frames_.empty()) {
        return;
    }
    Frame& frame = frames_.front();
    if (!frame.began) {
        frame.began = now;
        if (frame.linkIdle) {
            double trip = Seconds(now - frame.written).count();
            roundTrip_ = Seconds(roundTripKnown_ ? Blend(roundTrip_.count(), trip) : trip);
            roundTripKnown_ = true;
        }
        return;
    }
    Frame finished = frame;
    frames_.pop_front();
    // Once a frame big enough has told the rate, the small ones tell it no more.
    if (RateTold() && finished.bytes < SmallestFrameTellingTheRate) {
        return;
    }
    double took = std::max(Seconds(now - *finished.began).count(), ShortestMeasure);
    // Blended as time a byte, so that a link that slows is followed at once
    // and one that speeds up a little later.
    double secondsPerByte = took / static_cast<double>(std::max<size_t>(finished.bytes, 1));
    rate_ = 1 / (rate_ > 0 ? Blend(1 / rate_, secondsPerByte) : secondsPerByte);
    mostBytesMeasured_ = std::max(mostBytesMeasured_, finished.bytes);
}
