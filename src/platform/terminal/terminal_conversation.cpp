/*
 * Reads keys and answers from one input and keeps the tally of open questions in step with it. The
 * asking methods note each question in asked_ and loop over ReadKeys, which settles it when its
 * answer is read. At the end TakeTheAnswersOnTheirWay comes first, and DropUpToTheLastAnswer takes
 * up what that left unsettled.
 */
#include "terminal_conversation.h"

#include <algorithm>
#include <utility>

bool TerminalConversation::ReadKeys(int suspendKey,
                                    const std::function<void(const TerminalAnswer&)>& onAnswer) {
    keys_.HoldUnfinished(asked_.Unsettled());
    bool typedBefore = std::exchange(suspendTyped_, false);
    // Read stands first in the `||`, so the keys are read even where a suspend key was remembered
    // from an earlier wait.
    bool suspend = keys_.Read(suspendKey) || typedBefore;
    for (const TerminalAnswer& answer : keys_.TakeAnswers()) {
        asked_.Answered(answer.kind, host_.Now());
        onAnswer(answer);
    }
    return suspend;
}

void TerminalConversation::ReadUntil(Clock::time_point until, int suspendKey,
                                     const std::function<bool()>& done,
                                     const std::function<void(const TerminalAnswer&)>& onAnswer) {
    for (;;) {
        // ReadKeys clears the flag and returns it, so storing the result keeps a suspend key typed
        // on any pass for the first ReadKeys after the wait.
        suspendTyped_ = ReadKeys(suspendKey, onAnswer) || suspendTyped_;
        if (done() || host_.Now() >= until || host_.InputEnded() || !host_.InForeground()) {
            return;
        }
        host_.Wait(until, true);
    }
}

TerminalTold TerminalConversation::AskWhatItDraws(bool askPictureKinds, Clock::duration wait,
                                                  int suspendKey) {
    if (!host_.InForeground()) {
        return {};
    }
    host_.WriteAll(TerminalQuestions(askPictureKinds));
    asked_.Asked(TerminalAnswer::Status, host_.Now());
    asked_.Asked(TerminalAnswer::Attributes, host_.Now());
    std::vector<TerminalAnswer> answers;
    bool fenceCame = false;
    ReadUntil(
        host_.Now() + wait, suspendKey, [&fenceCame] { return fenceCame; },
        [&](const TerminalAnswer& answer) {
            answers.push_back(answer);
            fenceCame = fenceCame || answer.kind == TerminalAnswer::Attributes;
        });
    // After a timeout this holds only what came; the questions stay in asked_, so late answers are
    // still matched.
    return WhatAnswersTell(answers);
}

CellsTold TerminalConversation::AskCells(Clock::duration wait, int suspendKey) {
    if (!host_.InForeground()) {
        return {};
    }
    host_.WriteAll(CellSizeQuestion);
    asked_.Asked(TerminalAnswer::Attributes, host_.Now());
    CellsTold told;
    bool fenceCame = false;
    ReadUntil(
        host_.Now() + wait, suspendKey, [&fenceCame] { return fenceCame; },
        [&](const TerminalAnswer& answer) {
            CellsAnswerTold(answer, told);
            fenceCame = fenceCame || answer.kind == TerminalAnswer::Attributes;
        });
    return told;
}

void TerminalConversation::ReadToTheLastAnswer(
    Clock::time_point until, const std::function<bool()>& ours,
    const std::function<void(const TerminalAnswer&)>& onAnswer) {
    while (asked_.Unsettled() && ours() && !host_.InputEnded() && host_.Now() < until) {
        bool answered = false;
        ReadKeys(-1, [&](const TerminalAnswer& answer) {
            answered = true;
            onAnswer(answer);
        });
        if (answered) {
            // With a longest round trip of 300 ms and the oldest question out for 400 ms, Patience
            // gives 800 ms from now; a later deadline stands.
            until = std::max(until, host_.Now() + asked_.Patience(host_.Now()));
        } else if (asked_.Unsettled()) {
            host_.Wait(until, true);
        }
    }
    if (asked_.Unsettled() || !asked_.AnswersTwice()) {
        return;
    }
    // The second of each answer may still be on its way.
    Clock::duration quiet = std::max(asked_.LongestRoundTrip().value_or(Clock::duration::zero()),
                                     QuestionsAsked::LeastPatience);
    Clock::time_point quietUntil = host_.Now() + quiet;
    while (ours() && !host_.InputEnded() && host_.Now() < quietUntil) {
        char byte;
        // Read past keys_, so a repeated answer is neither tallied nor taken for a key; each byte
        // starts the quiet time again.
        if (host_.Read(&byte, 1, quietUntil) == 1) {
            quietUntil = host_.Now() + quiet;
        }
    }
}

bool TerminalConversation::TakeTheAnswersOnTheirWay(
    const std::function<bool()>& ours, const std::function<void(const TerminalAnswer&)>& onAnswer) {
    if (!asked_.AskedAny() || !ours()) {
        Forget();
        return true;
    }
    host_.WriteAll(AttributesQuestion);
    // Noted before Patience is called: with nothing unsettled that would be zero, and the read
    // would end at once.
    asked_.Asked(TerminalAnswer::Attributes, host_.Now());
    ReadToTheLastAnswer(host_.Now() + asked_.Patience(host_.Now()), ours, onAnswer);
    return !asked_.Unsettled();
}

void TerminalConversation::DropUpToTheLastAnswer(const std::function<bool()>& ours) {
    // A terminal that has never answered is not given the longer wait.
    if (asked_.Unsettled() && asked_.EverAnswered()) {
        ReadToTheLastAnswer(host_.Now() + LongestStall, ours, [](const TerminalAnswer&) {});
    }
    // Once the shell has the terminal, unread input is the shell's and must stay.
    if (asked_.Unsettled() && ours()) {
        host_.DiscardInput();
    }
    Forget();
}
