// The bare terminal's conversation with its terminal: the keys it reads,
// the questions it asks and the answers that come back among the keys, all
// through the host (terminal_host.h). Every question asked is tracked until
// its answer has been read (QuestionsAsked), so that no answer is left for
// whoever reads the terminal after the program (the shell, which would take
// it for a command typed): before the terminal goes back (the end, a
// Ctrl+Z, a signal that ends the run) the answers on their way are read.
#pragma once

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "questions_asked.h"
#include "terminal_host.h"
#include "terminal_questions.h"
#include "typed_keys.h"

class TerminalConversation {
  public:
    using Clock = TerminalHost::Clock;

    // Keys typed go to `typed` (TypedKeys).
    explicit TerminalConversation(TerminalHost& host,
                                  std::function<void(BiosKey)> typed = TypedKeys::PushTypedKey)
        : host_(host), keys_(host, std::move(typed)) {}

    // Reads the keys typed by now (TypedKeys::Read) and the answers among
    // them, each handed to `onAnswer` once tracked; true where the suspend
    // key `suspendKey` was typed (here or while a question was waited for).
    bool ReadKeys(int suspendKey, const std::function<void(const TerminalAnswer&)>& onAnswer);

    // Asks what the terminal draws (TerminalQuestions) and waits up to
    // `wait` for the answers up to the fence; keys typed meanwhile are
    // pushed as they come. A program in the background asks nothing.
    TerminalTold AskWhatItDraws(bool askPictureKinds, Clock::duration wait, int suspendKey);

    // Asks the size of the terminal's cells in pixels and of its window in
    // cells, and waits up to `wait` for them: what the terminal told by then.
    // The other answers that come meanwhile (a frame's, asked before) are
    // handed to `onAnswer` as ReadKeys hands them.
    CellsTold AskCells(Clock::duration wait, int suspendKey,
                       const std::function<void(const TerminalAnswer&)>& onAnswer);

    // The status question that follows a frame (FrameFence) is sent now,
    // or about to be.
    void StatusAsked() { asked_.Asked(TerminalAnswer::Status, host_.Now()); }

    // Before the terminal goes back: where anything was asked, one more
    // question is asked after all that was sent, and what the terminal
    // sends is read up to its answer, for as long as the round trips
    // measured allow (QuestionsAsked::Patience, counted again from each
    // answer that comes meanwhile, since the link is moving). Only while
    // `ours()`: once the shell has the terminal, what comes is its. Not a
    // status question: a Ctrl+C typed flushes the questions still queued
    // for the terminal, so how many answers are to come is not known; the
    // attributes' answer, which comes after them all, tells. True where it
    // came.
    bool TakeTheAnswersOnTheirWay(const std::function<bool()>& ours,
                                  const std::function<void(const TerminalAnswer&)>& onAnswer);
    // Where that answer has not come by then (a link that stalls), what the
    // terminal sends is read on and dropped up to it, for at most
    // LongestStall more, while the program shows what it shows as it ends;
    // then what came and was not read is dropped. The terminal goes back
    // only after this.
    void DropUpToTheLastAnswer(const std::function<bool()>& ours);
    static constexpr Clock::duration LongestStall = std::chrono::seconds(10);

    // The answers on their way will never come here (the program was stopped
    // and someone else read the terminal meanwhile).
    void Forget() { asked_.Forget(); }
    const QuestionsAsked& Asked() const { return asked_; }

  private:
    // Reads the answers on their way until the last question's has come,
    // `until`, or the terminal is no longer ours; then, where the terminal
    // has sent answers twice, until it has been quiet for a round trip.
    void ReadToTheLastAnswer(Clock::time_point until, const std::function<bool()>& ours,
                             const std::function<void(const TerminalAnswer&)>& onAnswer);

    // Reads and waits until `done()` or `until`.
    void ReadUntil(Clock::time_point until, int suspendKey, const std::function<bool()>& done,
                   const std::function<void(const TerminalAnswer&)>& onAnswer);

    TerminalHost& host_;
    TypedKeys keys_;
    QuestionsAsked asked_;
    bool suspendTyped_ = false;  // while a question was waited for
};
