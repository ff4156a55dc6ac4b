/*
 * Plays a terminal and the link to it for the program under test. Written bytes are timed through
 * the link, then searched for questions, whose answers join typed keys in one input queue sorted
 * by arrival. Read hands out what has arrived, moving the clock up to the next input if the
 * deadline allows. Host events and actions wait in a separate list. AdvanceTo alone moves the
 * clock, and it also makes due events take effect, so all waiting must go through it.
 */
#include "scripted_terminal.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

using Clock = TerminalHost::Clock;

// Every question the terminal knows begins with this, so TerminalReads has to look only where it
// occurs.
constexpr std::string_view Esc = "\x1b";

}  // namespace

// Built on the first call and kept, so references into the table stay valid. An empty string means
// the terminal leaves that question unanswered.
const std::vector<TerminalProfile>& RealTerminals() {
    // The attributes each lists (CSI ? ... c), the colour setting said back
    // (DECRQSS), the capabilities (XTGETTCAP), the kitty graphics query's
    // answer, the cell size (CSI 16 t), as each documents them.
    static const std::vector<TerminalProfile> terminals = {
        {"XTerm", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", "\x1bP1$r0;38:2::1:2:3m\x1b\\",
         "\x1bP0+r\x1b\\", "", 9, 17, true},
        {"XTerm -ti vt340", "\x1b[?63;1;2;3;4;6;9;15;16;17;18;21;22;28;29c",
         "\x1bP1$r0;38:2::1:2:3m\x1b\\", "\x1bP0+r\x1b\\", "", 9, 17, true},
        {"kitty", "\x1b[?62;c", "\x1bP1$r0;38:2:1:2:3m\x1b\\", "\x1bP1+r524742=382F382F38\x1b\\",
         "\x1b_Gi=31;OK\x1b\\", 10, 21, true},
        {"foot", "\x1b[?62;4;22;28c", "\x1bP1$r0;38:2::1:2:3m\x1b\\",
         "\x1bP1+r524742=382F382F38\x1b\\", "", 8, 17, true},
        {"WezTerm", "\x1b[?65;4;6;18;22c", "\x1bP1$r0;38:2::1:2:3m\x1b\\", "\x1bP1+r5463\x1b\\",
         "\x1b_Gi=31;OK\x1b\\", 8, 16, true},
        {"Konsole", "\x1b[?62;22c", "", "", "", 0, 0, false},
        {"Windows Terminal", "\x1b[?61;4;6;7;14;21;22;23;24;28;32;42;52c",
         "\x1bP1$r0;38:2::1:2:3m\x1b\\", "", "", 10, 20, false},
        {"tmux", "\x1b[?1;2;4c", "", "\x1bP1+r524742\x1b\\", "", 8, 16, true},
        {"GNU screen", "\x1b[?1;2c", "", "", "", 0, 0, false},
        {"Linux console", "\x1b[?6c", "", "", "", 0, 0, false},
    };
    return terminals;
}

// The name must match exactly; an unknown one throws, so a misspelt name fails the test.
const TerminalProfile& RealTerminal(std::string_view name) {
    for (const TerminalProfile& profile : RealTerminals()) {
        if (profile.name == name) {
            return profile;
        }
    }
    throw std::invalid_argument("no such terminal");
}

// The other times are copied from start, which works because the class declares start before them:
// members are initialised in the order of declaration.
ScriptedTerminal::ScriptedTerminal(TerminalProfile profile)
    : start(Clock::time_point{} + std::chrono::hours(1)),
      profile_(std::move(profile)),
      now_(start),
      linkFree_(start),
      answersFree_(start) {}

// Departs goes through the stalls once, in the order they were added, so add them in order of
// time.
void ScriptedTerminal::Stall(Clock::time_point from, Duration length) {
    stalls_.emplace_back(from, length);
}

// The time is that of arrival at the program's input; neither the link's rate nor the round trip
// is added.
void ScriptedTerminal::Type(std::string_view bytes, Clock::time_point at) {
    Queue({at, std::string(bytes)});
}

void ScriptedTerminal::Signal(HostEvents events, Clock::time_point at) {
    events_.push_back({at, events, {}});
}

void ScriptedTerminal::At(Clock::time_point at, std::function<void()> action) {
    events_.push_back({at, {}, std::move(action)});
}

// When the last of `bytes` more leaves the link's far end: after all sent
// before it, at the link's rate, later by any stall it meets.
Clock::time_point ScriptedTerminal::Departs(size_t bytes) {
    // Bytes wait for those sent before them. At 1000 bytes a second, two writes of 500 made
    // together are done after 0.5 and 1 seconds.
    Clock::time_point from = std::max(now_, linkFree_);
    Duration sending{};
    if (rate > 0) {
        sending = std::chrono::duration_cast<Duration>(
            std::chrono::duration<double>(static_cast<double>(bytes) / rate));
    }
    Clock::time_point done = from + sending;
    for (const auto& [stallFrom, length] : stalls_) {
        // Only the part of a stall after the sending began counts. Sending from 0 to 4 s with a
        // stall from 1 to 4 s ends at 7 s; a stall begun 2 s earlier and lasting 3 s adds 1 s.
        if (stallFrom < done && stallFrom + length > from) {
            done += stallFrom + length - std::max(from, stallFrom);
        }
    }
    // Each call books the link, so call it once for each write.
    linkFree_ = done;
    return done;
}

// Takes all the bytes at once, without moving the clock. A slow link or a stall shows only in the
// arrival times and in how late the answers come.
size_t ScriptedTerminal::WriteWhatFits(std::string_view bytes) {
    if (bytes.empty()) {
        return 0;
    }
    written_ += bytes;
    Clock::time_point at = Departs(bytes.size()) + roundTrip / 2;
    arrivals_.push_back({at, std::string(bytes), now_});
    TerminalReads(bytes, at);
    return bytes.size();
}

// There is always room to write, so there is nothing to wait for and the clock stays.
void ScriptedTerminal::WaitToWrite(Clock::time_point /*until*/) {}

void ScriptedTerminal::WriteAll(std::string_view bytes) {
    WriteWhatFits(bytes);
}

// The questions of this program's, and what the terminal answers to each.
void ScriptedTerminal::TerminalReads(std::string_view bytes, Clock::time_point at) {
    // A question may be split over several writes; its beginning was kept here, and it is answered
    // at the time of the write that completes it.
    unparsed_ += bytes;
    struct Question {
        std::string_view asked;
        std::string answer;
    };
    // No question here may be the beginning of another, or the longer one could hold up the answer
    // to the shorter. The cell size is told height first: 9 by 17 pixels gives 6;17;9.
    const Question questions[] = {
        {"\x1b[5n", "\x1b[0n"},
        {"\x1b[c", profile_.attributes},
        {"\x1bP$qm\x1b\\", profile_.colourSetting},
        {"\x1bP+q524742;5463\x1b\\", profile_.capabilities},
        {"\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\", profile_.graphics},
        {"\x1b[16t", profile_.cellWidth > 0 ? "\x1b[6;" + std::to_string(profile_.cellHeight) +
                                                  ";" + std::to_string(profile_.cellWidth) + "t"
                                            : std::string()},
    };
    size_t at_ = 0;
    while ((at_ = unparsed_.find(Esc, at_)) != std::string::npos) {
        bool matched = false;
        for (const Question& question : questions) {
            std::string_view rest = std::string_view(unparsed_).substr(at_);
            if (rest.starts_with(question.asked)) {
                if (!question.answer.empty()) {
                    Answer(question.answer, at);
                }
                at_ += question.asked.size();
                matched = true;
                break;
            }
            // The text ends inside what may be a question, such as a lone escape character, so it
            // is kept for the next write.
            if (question.asked.starts_with(rest)) {
                unparsed_.erase(0, at_);  // the rest of it is still to come
                return;
            }
        }
        // Some other sequence: step past its escape character and look for the next one.
        if (!matched) {
            ++at_;
        }
    }
    unparsed_.clear();
}

void ScriptedTerminal::Answer(const std::string& answer, Clock::time_point read) {
    if (answersNever) {
        return;
    }
    // One answer after another, as the terminal writes them.
    Clock::time_point at = std::max(read + answersLate + roundTrip / 2, answersFree_);
    for (int times = answersTwice ? 2 : 1; times > 0; --times) {
        size_t piece = answerPieces > 0 ? answerPieces : answer.size();
        // Ten bytes in pieces of 4, 100 ms apart, arrive as 4, 4 and 2 bytes at 0, 100 and 200 ms,
        // and the next answer can start at 300 ms.
        for (size_t from = 0; from < answer.size(); from += piece) {
            Queue({at, answer.substr(from, piece)});
            at += answerPieces > 0 ? piecesApart : Duration{};
        }
    }
    answersFree_ = at;
}

void ScriptedTerminal::Queue(Sent sent) {
    // Goes behind entries of the same time, so pieces that arrive together keep their order.
    // NextInput relies on the queue being sorted.
    auto after = std::upper_bound(input_.begin(), input_.end(), sent.at,
                                  [](Clock::time_point at, const Sent& s) { return at < s.at; });
    input_.insert(after, std::move(sent));
}

Clock::time_point ScriptedTerminal::NextInput() const {
    // With no input the latest possible time stands for never, so callers can compare it without a
    // special case.
    return input_.empty() ? Clock::time_point::max() : input_.front().at;
}

Clock::time_point ScriptedTerminal::NextEvent() const {
    Clock::time_point next = Clock::time_point::max();
    for (const Timed& timed : events_) {
        next = std::min(next, timed.at);
    }
    return next;
}

void ScriptedTerminal::AdvanceTo(Clock::time_point when) {
    // A time already past leaves the clock where it is, but still picks up events that are due.
    now_ = std::max(now_, when);
    std::vector<std::function<void()>> due;
    for (auto it = events_.begin(); it != events_.end();) {
        if (it->at <= now_) {
            pending_.resized = pending_.resized || it->events.resized;
            pending_.suspendAsked = pending_.suspendAsked || it->events.suspendAsked;
            pending_.continued = pending_.continued || it->events.continued;
            if (it->action) {
                due.push_back(std::move(it->action));
            }
            it = events_.erase(it);
        } else {
            ++it;
        }
    }
    // Run after the loop, because an action may call At or Signal, which add to events_ and would
    // upset the iteration.
    for (const std::function<void()>& action : due) {
        action();
    }
}

size_t ScriptedTerminal::Read(char* into, size_t most, Clock::time_point until) {
    // A program in the background gets no input; it waits out its deadline and the input stays
    // queued.
    if (!foreground) {
        AdvanceTo(until);
        return 0;
    }
    if (NextInput() > now_) {
        if (NextInput() > until) {
            AdvanceTo(until);
            return 0;
        }
        AdvanceTo(NextInput());
    }
    Sent& first = input_.front();
    // At most one queued piece a call, even if more has arrived, so an answer cut in pieces
    // reaches the program in pieces. What does not fit stays in front for the next call.
    size_t n = std::min(most, first.bytes.size());
    std::copy_n(first.bytes.data(), n, into);
    first.bytes.erase(0, n);
    if (first.bytes.empty()) {
        input_.pop_front();
    }
    return n;
}

void ScriptedTerminal::DiscardInput() {
    // Answers still on their way are kept, and arrive later.
    while (!input_.empty() && input_.front().at <= now_) {
        input_.pop_front();
    }
}

void ScriptedTerminal::Wait(Clock::time_point until, bool forInput) {
    // Unlike Read, this also wakes for a host event or an action. One already due ends the wait
    // without moving the clock.
    Clock::time_point wake = std::min(until, NextEvent());
    if (forInput && foreground) {
        wake = std::min(wake, NextInput());
    }
    AdvanceTo(std::max(wake, now_));
}

bool ScriptedTerminal::CellCount(int& c, int& r) {
    c = columns;
    r = rows;
    return true;
}

bool ScriptedTerminal::PixelSize(int& width, int& height) {
    // Without an answer the caller's width and height stay untouched.
    if (!profile_.pixelsWithCells || profile_.cellWidth == 0) {
        return false;
    }
    width = columns * profile_.cellWidth;
    height = rows * profile_.cellHeight;
    return true;
}

void ScriptedTerminal::StopForJobControl(bool /*wholeJob*/) {
    ++stops;
    Clock::time_point until = now_ + stoppedFor;
    // Whatever arrives before the stop ends goes to the shell, so the program does not find it on
    // waking.
    while (!input_.empty() && input_.front().at <= until) {
        readWhileStopped += input_.front().bytes;
        input_.pop_front();
    }
    AdvanceTo(until);
}

HostEvents ScriptedTerminal::TakeEvents() {
    // Hands over the events gathered so far and clears them, so each is reported once.
    return std::exchange(pending_, {});
}

std::vector<ScriptedTerminal::Arrival> ScriptedTerminal::ArrivedAtTerminal() {
    return arrivals_;
}

std::string ScriptedTerminal::ShellReads() {
    std::string read;
    // Takes input that has yet to arrive too, whatever the clock says, since nobody else will read
    // it.
    for (const Sent& sent : input_) {
        read += sent.bytes;
    }
    input_.clear();
    return read;
}
