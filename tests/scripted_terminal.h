// A terminal host for tests (terminal_host.h): a terminal that answers the
// questions it reads as a given real terminal does, at the far end of a link
// of a given rate and round trip that can stall, on a clock that moves only
// when the program waits. Answers can come late, cut in pieces, twice or
// never; keys can be typed at given times; the program can be stopped, and
// what reaches the terminal's input while nobody reads it is what the shell
// reads after the program (ShellReads).
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/terminal_host.h"

// How a real terminal answers, from its own documentation.
struct TerminalProfile {
    const char* name;
    std::string attributes;     // the primary device attributes, CSI ? ... c
    std::string colourSetting;  // the DECRQSS answer for the SGR of a colour just set; "" none
    std::string capabilities;   // the XTGETTCAP answer for RGB and Tc; "" none
    std::string graphics;       // the kitty graphics query's answer; "" none
    int cellWidth = 0, cellHeight = 0;  // as CSI 16 t tells them; 0: unanswered
    bool pixelsWithCells = false;       // tells its pixels with its size in cells
};

// XTerm as Debian builds it, XTerm -ti vt340, kitty, foot, WezTerm, Konsole,
// Windows Terminal, tmux, GNU screen, the Linux console.
const std::vector<TerminalProfile>& RealTerminals();
const TerminalProfile& RealTerminal(std::string_view name);

class ScriptedTerminal : public TerminalHost {
  public:
    using Duration = Clock::duration;

    explicit ScriptedTerminal(TerminalProfile profile);

    // --- The link and the terminal -----------------------------------------
    // Bytes a second the link carries towards the terminal (0: no limit).
    double rate = 0;
    // There and back again, half each way.
    Duration roundTrip = std::chrono::milliseconds(2);
    // Every answer leaves the terminal this much later than it could.
    Duration answersLate{};
    // Each answer comes in pieces of this many bytes, `piecesApart` apart
    // (0: whole).
    size_t answerPieces = 0;
    Duration piecesApart = std::chrono::milliseconds(100);
    // Each answer comes twice.
    bool answersTwice = false;
    // The terminal answers nothing at all.
    bool answersNever = false;
    int columns = 160, rows = 50;
    bool foreground = true;
    // A stop for job control lasts this long; the shell reads the terminal
    // meanwhile.
    Duration stoppedFor = std::chrono::seconds(10);

    // Nothing moves towards the terminal from `from` for `length`.
    void Stall(Clock::time_point from, Duration length);
    // `bytes` typed at `at`.
    void Type(std::string_view bytes, Clock::time_point at);
    // A host event at `at` (a resize, a stop asked).
    void Signal(HostEvents events, Clock::time_point at);
    // `action` once the clock has come to `at` (a signal raised, say).
    void At(Clock::time_point at, std::function<void()> action);

    // --- What happened -------------------------------------------------------
    // Everything the program wrote, in order.
    const std::string& Written() const { return written_; }
    // Each write's bytes as the terminal got them, with when.
    struct Arrival {
        Clock::time_point at;  // at the terminal
        std::string bytes;
        Clock::time_point written;  // by the program
    };
    std::vector<Arrival> ArrivedAtTerminal();
    // What the shell reads after the program: what the terminal sent that
    // the program did not read (or drop) before it gave the terminal back,
    // and all it sends from then on.
    std::string ShellReads();
    // The times the program stopped, and what the shell read meanwhile.
    int stops = 0;
    std::string readWhileStopped;
    Clock::time_point start;

    // --- TerminalHost --------------------------------------------------------
    Clock::time_point Now() override { return now_; }
    size_t WriteWhatFits(std::string_view bytes) override;
    void WaitToWrite(Clock::time_point until) override;
    void WriteAll(std::string_view bytes) override;
    size_t Read(char* into, size_t most, Clock::time_point until) override;
    bool InputEnded() override { return false; }
    void DiscardInput() override;
    void Wait(Clock::time_point until, bool forInput) override;
    bool CellCount(int& columns, int& rows) override;
    bool PixelSize(int& width, int& height) override;
    bool InForeground() override { return foreground; }
    void StopForJobControl(bool wholeJob) override;
    HostEvents TakeEvents() override;
    void TakeKeyboard() override { keyboardTaken_ = foreground; }
    void GiveKeyboardBack() override { keyboardTaken_ = false; }
    bool KeyboardTaken() override { return keyboardTaken_; }
    // Ctrl+Z, as a terminal's modes have it.
    int SuspendKey() override { return keyboardTaken_ ? 0x1A : -1; }
    void PutBackInAnEmergency(std::string_view /*bytes*/, bool /*answersOnTheirWay*/) override {}

  private:
    struct Sent {
        Clock::time_point at;  // when it reaches the program's input
        std::string bytes;
    };
    struct Timed {
        Clock::time_point at;
        HostEvents events;
        std::function<void()> action;
    };

    // The terminal reads `bytes` at `at` and answers what it is asked.
    void TerminalReads(std::string_view bytes, Clock::time_point at);
    void Answer(const std::string& answer, Clock::time_point at);
    Clock::time_point Departs(size_t bytes);
    void Queue(Sent sent);
    Clock::time_point NextInput() const;
    Clock::time_point NextEvent() const;
    void AdvanceTo(Clock::time_point when);

    TerminalProfile profile_;
    Clock::time_point now_;
    std::string written_;
    std::string unparsed_;           // a question the terminal has not read whole yet
    Clock::time_point linkFree_;     // when the link has sent all before
    Clock::time_point answersFree_;  // when the terminal has sent all its answers before
    std::vector<std::pair<Clock::time_point, Duration>> stalls_;
    std::vector<Arrival> arrivals_;
    std::deque<Sent> input_;  // towards the program, by arrival
    std::vector<Timed> events_;
    HostEvents pending_;
    bool keyboardTaken_ = false;
};
