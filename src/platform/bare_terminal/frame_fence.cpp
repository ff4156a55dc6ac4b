#include "frame_fence.h"

void FrameFence::Start(bool terminalAnswered) {
    on_ = true;
    fencing_ = terminalAnswered;
    asked_.clear();
    nearAnswers_ = 0;
}

bool FrameFence::MaySend(Clock::time_point now) {
    if (on_ && !asked_.empty() && now - asked_.front() > AnswerPatience) {
        on_ = false;
        fencing_ = false;
        asked_.clear();
    }
    return !fencing_ || Unanswered() < MostUnanswered;
}

void FrameFence::Asked(Clock::time_point now) {
    if (on_) {
        asked_.push_back(now);
    }
}

void FrameFence::Answered(Clock::time_point now) {
    fencing_ = on_;
    if (!asked_.empty()) {
        nearAnswers_ = now - asked_.front() < NearAnswer ? nearAnswers_ + 1 : 0;
        asked_.pop_front();
        if (nearAnswers_ >= NearAnswersToStop) {
            on_ = false;
            fencing_ = false;
            asked_.clear();
        }
    }
}
