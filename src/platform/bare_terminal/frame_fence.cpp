#include "frame_fence.h"

void FrameFence::Start(bool terminalAnswers) {
    on_ = terminalAnswers;
    asked_.clear();
}

bool FrameFence::MaySend(Clock::time_point now) {
    if (on_ && !asked_.empty() && now - asked_.front() > AnswerPatience) {
        on_ = false;
        asked_.clear();
    }
    return !on_ || Unanswered() < MostUnanswered;
}

void FrameFence::Asked(Clock::time_point now) {
    if (on_) {
        asked_.push_back(now);
    }
}

void FrameFence::Answered() {
    if (!asked_.empty()) {
        asked_.pop_front();
    }
}
