// Flow control by the terminal's own answers. Whatever lies between the
// program and the terminal (sshd, a network, a multiplexer) reads the pty at
// once and queues what the terminal has not drawn yet, so a full pty is no
// sign of a slow terminal. After each frame goes a status question, which
// the terminal answers only once it has drawn everything before it: with
// two frames unanswered, the frames after them are skipped, never queued.
//
// A terminal whose answers come within a refresh, eight times running, is
// near: the pty alone paces it, and it is asked no more. Every answer on its
// way is one that a Ctrl+Z can send to the shell instead, when the shell
// takes the terminal back before the program has read it.
//
// A terminal that answered the status question at the start is fenced from
// the first frame. One whose answers had not come by then (a far one) is
// still asked after each frame, its frames going at the pty's pace, and is
// fenced from its first answer on; one that answers nothing for
// AnswerPatience is asked no more. One that stops answering for
// AnswerPatience is no longer waited for, and the frames go at the pty's
// pace again.
#pragma once

#include <chrono>
#include <deque>
#include <string_view>

#include "platform/shared/vga_colour.h"

class FrameFence {
  public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::string_view Question = "\x1b[5n";
    static constexpr int MostUnanswered = 2;
    static constexpr Clock::duration AnswerPatience = std::chrono::seconds(5);
    static constexpr Clock::duration NearAnswer =
        std::chrono::duration_cast<Clock::duration>(VgaRefreshPeriod);
    static constexpr int NearAnswersToStop = 8;

    // Whether the terminal has answered: fencing from now on, or asking
    // until it does.
    void Start(bool terminalAnswered);
    // Asking after each frame.
    bool On() const { return on_; }

    // Whether a frame may go now: fewer than MostUnanswered unanswered, or
    // not fencing. A terminal past its patience is not fenced any more.
    bool MaySend(Clock::time_point now);
    // The question went out at `now`, after a frame.
    void Asked(Clock::time_point now);
    // The terminal answered the oldest question at `now` (or, where none
    // is asked yet, one asked before the frames): it answers.
    void Answered(Clock::time_point now);
    // The answers on their way will never come here (the program was stopped
    // and someone else read the terminal meanwhile).
    void Forget() { asked_.clear(); }
    int Unanswered() const { return static_cast<int>(asked_.size()); }

  private:
    bool on_ = false;
    bool fencing_ = false;  // the terminal answers: the frames wait for it
    std::deque<Clock::time_point> asked_;
    int nearAnswers_ = 0;  // running, each within NearAnswer
};
