#include "questions_asked.h"

#include <algorithm>

void QuestionsAsked::Asked(TerminalAnswer::Kind fence, Clock::time_point now) {
    asked_.push_back({fence, now});
    askedAny_ = true;
}

void QuestionsAsked::Answered(TerminalAnswer::Kind kind, Clock::time_point now) {
    auto answered = std::find_if(asked_.begin(), asked_.end(), [kind](const Question& question) {
        return question.fence == kind;
    });
    if (answered == asked_.end()) {
        answersTwice_ = answersTwice_ || askedAny_;  // an answer nobody here asked for
        return;
    }
    Clock::duration roundTrip = now - answered->at;
    longestRoundTrip_ = std::max(longestRoundTrip_.value_or(roundTrip), roundTrip);
    asked_.erase(asked_.begin(), answered + 1);
}

QuestionsAsked::Clock::duration QuestionsAsked::Patience(Clock::time_point now) const {
    if (asked_.empty()) {
        return Clock::duration::zero();
    }
    if (!longestRoundTrip_) {
        return std::max(asked_.front().at + UnmeasuredPatience - now, LeastPatience);
    }
    // The oldest question has been on its way longer than any before it:
    // the link is slower now, and as long again is allowed for it.
    Clock::duration waited = now - asked_.front().at;
    return std::max({2 * *longestRoundTrip_, 2 * waited, LeastPatience});
}
