// Every question the program has sent the terminal, until its answer has
// been read: what is still on its way, and how long the terminal has taken
// to answer. Only questions every terminal answers, in the order asked, are
// counted (the status, CSI 5 n, and the primary device attributes, CSI c):
// an answer to either settles every question sent before it too, answered
// or never to be answered, since a terminal answers in the order it reads.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

#include "terminal_keys.h"

class QuestionsAsked {
  public:
    using Clock = std::chrono::steady_clock;

    // A status question (FrameFence, a CSI 5 n) or an attributes question
    // (CSI c) went out at `now`.
    void Asked(TerminalAnswer::Kind fence, Clock::time_point now);
    // An answer came at `now`: the oldest question of its kind is settled,
    // and everything asked before it.
    void Answered(TerminalAnswer::Kind kind, Clock::time_point now);

    // Questions whose answers are still on their way.
    bool Unsettled() const { return !asked_.empty(); }
    // The terminal has answered at least once.
    bool EverAnswered() const { return longestRoundTrip_.has_value(); }
    // The longest a question has taken to be answered, if any has been.
    std::optional<Clock::duration> LongestRoundTrip() const { return longestRoundTrip_; }

    // How long, from `now`, the answers still on their way are worth waiting
    // for: twice the longest round trip measured, or where none has been,
    // until the oldest question has been waited for as long as any
    // terminal takes (UnmeasuredPatience). Nothing where all are settled.
    Clock::duration Patience(Clock::time_point now) const;

    // Anything has been asked since the last Forget.
    bool AskedAny() const { return askedAny_; }
    // An answer came that no question was waiting for: this terminal (or
    // what lies between) sends some answers twice.
    bool AnswersTwice() const { return answersTwice_; }

    // Forgotten: the program was stopped, and the shell read the terminal
    // meanwhile.
    void Forget() {
        asked_.clear();
        askedAny_ = false;
    }

    // A terminal that has not answered once is waited for this long after
    // the questions went out: far terminals answer within a few seconds.
    static constexpr Clock::duration UnmeasuredPatience = std::chrono::seconds(5);
    // At least this, even where answers came at once before.
    static constexpr Clock::duration LeastPatience = std::chrono::milliseconds(500);

  private:
    struct Question {
        TerminalAnswer::Kind fence;
        Clock::time_point at;
    };
    std::deque<Question> asked_;
    std::optional<Clock::duration> longestRoundTrip_;
    bool askedAny_ = false;
    bool answersTwice_ = false;
};
