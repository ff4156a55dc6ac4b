// The bare terminal's conversation with real terminals, played by a
// scripted terminal: what each one's answers choose for the picture, how
// soon the answers let the picture start, and that no answer is ever taken
// for a key nor left for the shell, however late, cut up or repeated the
// answers come, over slow and stalling links, at the end and at a Ctrl+Z.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/bare_terminal/picture_encoder.h"
#include "platform/core/platform.h"
#include "platform/terminal/terminal_conversation.h"
#include "scripted_terminal.h"

namespace {

using namespace std::chrono_literals;
using Clock = TerminalHost::Clock;

// How the picture is drawn, as its first frame's bytes show it.
std::string WayOfDrawing(PictureEncoder& encoder, const CellShape& cell) {
    std::vector<uint8_t> screen(GraphicsMemoryBytes, 1);
    std::vector<uint8_t> dac(DacBytes, 20);
    encoder.Fit(160, 50, cell);
    std::string bytes = encoder.Encode(screen.data(), dac.data());
    if (bytes.find("\x1b_G") != std::string::npos) {
        return "kitty";
    }
    if (bytes.find("q\"") != std::string::npos || bytes.find("\x1bP0;1q") != std::string::npos ||
        bytes.find("\x1bP9;1q") != std::string::npos) {
        return "sixel";
    }
    if (bytes.find("8;2;") != std::string::npos) {
        return "half blocks, 24-bit";
    }
    return bytes.find("8;5;") != std::string::npos ? "half blocks, 256" : "half blocks, 16";
}

struct Talk {
    explicit Talk(const TerminalProfile& profile) : terminal(profile) {}
    ScriptedTerminal terminal;
    std::vector<BiosKey> keys;
    TerminalConversation conversation{terminal, [this](BiosKey key) { keys.push_back(key); }};
    std::vector<TerminalAnswer> answers;

    void Read() {
        conversation.ReadKeys(-1,
                              [this](const TerminalAnswer& answer) { answers.push_back(answer); });
    }
    // Frames of `bytes` each at the refresh rate, each followed by its
    // status question, until `until`; keys read between them.
    void Animate(size_t bytes, Clock::time_point until) {
        const std::string frame(bytes, 'x');
        while (terminal.Now() < until) {
            Clock::time_point next = terminal.Now() + 14ms;
            terminal.WriteWhatFits(frame + "\x1b[5n");
            conversation.StatusAsked();
            while (terminal.Now() < next) {
                Read();
                terminal.Wait(next, true);
            }
        }
    }
    // As the machine ends or stops: the answers read, then, where a stall
    // held the last back, dropped up to it.
    void End() {
        auto ours = [] { return true; };
        if (!conversation.TakeTheAnswersOnTheirWay(ours, [](const TerminalAnswer&) {})) {
            conversation.DropUpToTheLastAnswer(ours);
        }
    }
};

// Each real terminal's answers choose the best picture it draws, and the
// answers have all come once they are back from their round trip.
TEST(TerminalConversation, EachRealTerminalGetsThePictureItDraws) {
    struct Case {
        const char* terminal;
        const char* drawn;
    };
    const Case cases[] = {
        {"XTerm", "half blocks, 24-bit"},
        {"XTerm -ti vt340", "sixel"},
        {"kitty", "kitty"},
        {"foot", "sixel"},
        {"WezTerm", "kitty"},
        {"Konsole", "half blocks, 256"},
        {"Windows Terminal", "sixel"},
        {"tmux", "sixel"},
        {"GNU screen", "half blocks, 256"},
        {"Linux console", "half blocks, 256"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terminal);
        Talk talk(RealTerminal(c.terminal));
        talk.terminal.roundTrip = 2ms;
        bool linux = std::string_view(c.terminal) == "Linux console";
        TerminalTold told = talk.conversation.AskWhatItDraws(!linux, 100ms, -1);
        EXPECT_TRUE(told.answered);
        EXPECT_TRUE(told.answersStatus);
        EXPECT_LE(talk.terminal.Now() - talk.terminal.start, 3ms);
        int width = 0, height = 0;
        CellShape cell{};
        if (talk.terminal.PixelSize(width, height)) {
            cell = {width * CellUnitsPerPixel / 160, height * CellUnitsPerPixel / 50};
        } else if (CellsTold cells = talk.conversation.AskCells(100ms, -1); cells.width > 0) {
            cell = {cells.width * CellUnitsPerPixel, cells.height * CellUnitsPerPixel};
        }
        std::unique_ptr<PictureEncoder> encoder = ChoosePictureEncoder(
            told, told.trueColour ? PictureColours::TrueColour : PictureColours::Standard256);
        EXPECT_EQ(WayOfDrawing(*encoder, cell), c.drawn);
        EXPECT_TRUE(talk.keys.empty());
        EXPECT_EQ(talk.terminal.ShellReads(), "");
    }
}

// DUSKHORIZON_PICTURE's way of drawing is drawn whatever the terminal told;
// half blocks asked for alone keep the colours it told of.
TEST(TerminalConversation, APictureAskedForIsDrawnWhateverTheTerminalTold) {
    TerminalTold halfBlocks256{}, kitty{};
    kitty.kittyGraphics = kitty.trueColour = true;
    struct Case {
        PictureAsked asked;
        const TerminalTold& told;
        const char* drawn;
    };
    const Case cases[] = {
        {PictureAsked::Kitty, halfBlocks256, "kitty"},
        {PictureAsked::Sixel, kitty, "sixel"},
        {PictureAsked::Standard256, kitty, "half blocks, 256"},
        {PictureAsked::TrueColour, halfBlocks256, "half blocks, 24-bit"},
        {PictureAsked::Sixteen, kitty, "half blocks, 16"},
        {PictureAsked::HalfBlocks, kitty, "half blocks, 24-bit"},
        {PictureAsked::HalfBlocks, halfBlocks256, "half blocks, 256"},
        {PictureAsked::TerminalsOwn, kitty, "kitty"},
    };
    CellShape cell{10 * CellUnitsPerPixel, 20 * CellUnitsPerPixel};
    for (const Case& c : cases) {
        std::unique_ptr<PictureEncoder> encoder = ChoosePictureEncoder(
            c.told, c.told.trueColour ? PictureColours::TrueColour : PictureColours::Standard256,
            c.asked);
        EXPECT_EQ(WayOfDrawing(*encoder, cell), c.drawn) << static_cast<int>(c.asked);
    }
}

// Attribute lists longer than any terminal sends yet still tell sixel.
TEST(TerminalConversation, LongerAttributeListsStillTellSixel) {
    for (size_t extra : {10u, 30u, 50u}) {
        TerminalProfile profile = RealTerminal("Windows Terminal");
        std::string more;
        for (size_t i = 0; i < extra; ++i) {
            more += ";" + std::to_string(100 + i);
        }
        profile.attributes.insert(profile.attributes.size() - 1, more);
        Talk talk(profile);
        TerminalTold told = talk.conversation.AskWhatItDraws(true, 100ms, -1);
        EXPECT_TRUE(told.sixel) << profile.attributes.size() << " bytes";
        EXPECT_TRUE(talk.keys.empty());
    }
}

// Answers cut in pieces farther apart than the Esc timeout, read at each
// refresh, still come whole: a piece that could begin an answer waits for
// the rest while answers are due.
TEST(TerminalConversation, AnswersInPiecesStillComeWhole) {
    for (size_t piece : {2u, 5u, 11u}) {
        Talk talk(RealTerminal("Windows Terminal"));
        talk.terminal.answerPieces = piece;
        talk.terminal.piecesApart = 120ms;
        talk.conversation.AskWhatItDraws(true, 100ms, -1);
        talk.Animate(100, talk.terminal.start + 20s);
        std::vector<TerminalAnswer> attributes;
        for (const TerminalAnswer& answer : talk.answers) {
            if (answer.kind == TerminalAnswer::Attributes) {
                attributes.push_back(answer);
            }
        }
        ASSERT_EQ(attributes.size(), 1u) << piece << " bytes a piece";
        EXPECT_EQ(attributes[0].text, "61;4;6;7;14;21;22;23;24;28;32;42;52");
        EXPECT_TRUE(talk.keys.empty());
    }
}

// Attribute 42 (ISO Latin-2) and the like are no sixel: only a 4 of its own.
TEST(TerminalConversation, OnlyAFourOfItsOwnTellsSixel) {
    const char* lists[] = {"\x1b[?61;42c", "\x1b[?61;14;24c", "\x1b[?64;41c", "\x1b[?4c"};
    for (const char* list : lists) {
        TerminalProfile profile = RealTerminal("Konsole");
        profile.attributes = list;
        Talk talk(profile);
        TerminalTold told = talk.conversation.AskWhatItDraws(true, 100ms, -1);
        EXPECT_EQ(told.sixel, std::string_view(list) == "\x1b[?4c") << list + 1;
    }
}

// However late, cut up or repeated the answers come, and whatever the link,
// no answer's byte is a key, and the shell reads nothing after the run.
TEST(TerminalConversation, NoAnswerReachesTheShellOrTheKeys) {
    struct Case {
        const char* name;
        const char* terminal;
        Clock::duration late{};
        size_t pieces = 0;
        bool twice = false;
        double rate = 0;
        Clock::duration stallAt{}, stall{};
        size_t frameBytes = 20000;
        Clock::duration endAt = 500ms;
    };
    const Case cases[] = {
        {"XTerm, answers 0.4 s late", "XTerm", 400ms},
        {"XTerm, answers 3 s late", "XTerm", 3s},
        {"Windows Terminal, 1.5 s late, in pieces", "Windows Terminal", 1500ms, 3},
        {"kitty, answers twice", "kitty", 0ms, 0, true},
        {"foot, 2 s late, in pieces, twice", "foot", 2s, 5, true},
        {"tmux, 30 KB/s", "tmux", 0ms, 0, false, 30e3, {}, {}, 20000, 5s},
        {"XTerm, 300 KB/s with a 5 s stall", "XTerm", 0ms, 0, false, 300e3, 1s, 5s, 20000, 3s},
        {"WezTerm, stall at the end", "WezTerm", 0ms, 0, false, 300e3, 2900ms, 5s, 20000, 3s},
        {"XTerm -ti vt340, sixel at 60 KB/s",
         "XTerm -ti vt340",
         0ms,
         0,
         false,
         60e3,
         {},
         {},
         40000,
         4s},
        {"foot, sixel at 100 KB/s", "foot", 0ms, 0, false, 100e3, {}, {}, 40000, 4s},
        {"Konsole, a far link", "Konsole", 800ms, 2, false, 30e3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Talk talk(RealTerminal(c.terminal));
        talk.terminal.roundTrip = 40ms;
        talk.terminal.answersLate = c.late;
        talk.terminal.answerPieces = c.pieces;
        talk.terminal.answersTwice = c.twice;
        talk.terminal.rate = c.rate;
        if (c.stall > Clock::duration::zero()) {
            talk.terminal.Stall(talk.terminal.start + c.stallAt, c.stall);
        }
        talk.conversation.AskWhatItDraws(true, 100ms, -1);
        talk.Animate(c.frameBytes, talk.terminal.start + c.endAt);
        talk.End();
        EXPECT_EQ(talk.keys.size(), 0u);
        EXPECT_EQ(talk.terminal.ShellReads(), "");
    }
}

// Keys typed before and after answers that come late and in pieces stay
// keys, in order (a terminal writes each answer whole: a key typed comes
// before or after it, never inside).
TEST(TerminalConversation, KeysAmongLateAnswersStayKeys) {
    Talk talk(RealTerminal("XTerm"));
    talk.terminal.answersLate = 300ms;
    talk.terminal.answerPieces = 4;
    talk.terminal.Type("ab", talk.terminal.start + 100ms);
    talk.terminal.Type("\x1b[A", talk.terminal.start + 2500ms);
    talk.conversation.AskWhatItDraws(true, 100ms, -1);
    talk.Animate(1000, talk.terminal.start + 3000ms);
    talk.End();
    std::vector<BiosKey> expected = {*KeyForCharacter('a'), *KeyForCharacter('b'),
                                     *KeyForName("up")};
    EXPECT_EQ(talk.keys, expected);
    EXPECT_EQ(talk.terminal.ShellReads(), "");
}

// Alt keys typed alone, with no answer on its way, are keys.
TEST(TerminalConversation, AltKeysTypedAloneAreKeys) {
    Talk talk(RealTerminal("XTerm"));
    talk.terminal.Type("\x1bP", talk.terminal.start + 10ms);
    talk.terminal.Type("\x1b_", talk.terminal.start + 200ms);
    talk.terminal.Type("\x1b[", talk.terminal.start + 400ms);
    for (Clock::time_point until = talk.terminal.start + 600ms; talk.terminal.Now() < until;) {
        talk.Read();
        talk.terminal.Wait(talk.terminal.Now() + 10ms, true);
    }
    BiosKey esc = *KeyForName("esc");
    std::vector<BiosKey> expected = {esc, *KeyForCharacter('P'), esc, *KeyForCharacter('_'),
                                     esc, *KeyForCharacter('[')};
    EXPECT_EQ(talk.keys, expected);
}

// A Ctrl+Z while answers are on their way: they are read before the
// program stops, so the shell reads none of them while it is stopped.
TEST(TerminalConversation, ACtrlZWithAnswersInFlightLeavesTheShellNothing) {
    for (Clock::duration late : {0ms, 400ms, 2000ms}) {
        Talk talk(RealTerminal("foot"));
        talk.terminal.answersLate = late;
        talk.terminal.rate = 100e3;
        talk.conversation.AskWhatItDraws(true, 100ms, -1);
        talk.Animate(20000, talk.terminal.start + 300ms);
        talk.End();
        talk.conversation.Forget();
        talk.terminal.StopForJobControl(true);
        EXPECT_EQ(talk.terminal.readWhileStopped, "") << "answers " << (late / 1ms) << " ms late";
        talk.Animate(20000, talk.terminal.Now() + 300ms);
        talk.End();
        EXPECT_EQ(talk.terminal.ShellReads(), "");
    }
}

// A terminal that never answers holds nothing up for long: the last
// question is given up on within the patience for an unmeasured terminal.
TEST(TerminalConversation, ATerminalThatNeverAnswersIsNotWaitedForLong) {
    Talk talk(RealTerminal("XTerm"));
    talk.terminal.answersNever = true;
    TerminalTold told = talk.conversation.AskWhatItDraws(true, 100ms, -1);
    EXPECT_FALSE(told.answered);
    talk.End();
    EXPECT_LE(talk.terminal.Now() - talk.terminal.start, QuestionsAsked::UnmeasuredPatience);
    Clock::time_point ended = talk.terminal.Now();
    talk.End();  // nothing is on its way any more
    EXPECT_EQ(talk.terminal.Now(), ended);
}

}  // namespace
