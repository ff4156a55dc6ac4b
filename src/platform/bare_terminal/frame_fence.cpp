#include "frame_fence.h"

void FrameFence::Start(bool terminalAnswers) {
    on_ = terminalAnswers;
    asked_.clear();
    keepingUp_ = false;
    framesNotAsked_ = 0;
}

bool FrameFence::WantsQuestion() const {
    return on_ && (!keepingUp_ || framesNotAsked_ + 1 >= FramesBetweenQuestionsWhileKeepingUp);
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
        framesNotAsked_ = 0;
    }
}

void FrameFence::Answered(Clock::time_point now) {
    if (!asked_.empty()) {
        keepingUp_ = now - asked_.front() < KeepingUp;
        asked_.pop_front();
    }
}
