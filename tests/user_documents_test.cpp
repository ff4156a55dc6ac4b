// What a user reads of the program, three times over: its --help, its manual
// page and the README. Each names the same options, the same keys and the
// same environment, and the manual and the README every way a terminal is
// drawn in, so that none of them can fall behind the others or the code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

using Words = std::set<std::string>;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Help() {
    std::string text;
    FILE* pipe = popen((std::string(DUSKHORIZON_PROGRAM) + " --help").c_str(), "r");
    if (!pipe) {
        return text;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        text.append(buffer, n);
    }
    pclose(pipe);
    return text;
}

// The manual page as configured by the build, its roff escapes taken out:
// "\-" a hyphen, no font changes, no hyphenation marks.
std::string Manual() {
    std::string roff = ReadFile(DUSKHORIZON_MANUAL);
    std::string plain = std::regex_replace(roff, std::regex(R"(\\-)"), "-");
    return std::regex_replace(plain, std::regex(R"(\\f[BIRP]|\\%|\\&)"), "");
}

std::string Readme() {
    return ReadFile(fs::path(DUSKHORIZON_SOURCE_DIR) / "README.md");
}

// From the line `heading` to the next heading of its kind (`next` starts it).
std::string Section(const std::string& text, const std::string& heading, const std::string& next) {
    size_t start = text.find(heading + "\n");
    if (start == std::string::npos) {
        return {};
    }
    size_t end = text.find("\n" + next, start + heading.size());
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string ManualSection(const std::string& name) {
    return Section(Manual(), ".SH " + name, ".SH ");
}

std::string ReadmeSection(const std::string& name) {
    return Section(Readme(), "## " + name, "## ");
}

// Every match of `pattern` (its first group, where it has one).
Words Found(const std::string& text, const std::string& pattern) {
    Words words;
    std::regex expression(pattern);
    for (auto match = std::sregex_iterator(text.begin(), text.end(), expression);
         match != std::sregex_iterator(); ++match) {
        words.insert(match->size() > 1 && (*match)[1].matched ? (*match)[1].str() : match->str());
    }
    return words;
}

const std::string OptionPattern = R"((?:^|[^-\w])(-h|--[a-z]+))";
const std::string KeyPattern = R"(\b(?:(?:Alt|Ctrl|Shift)\+(?:[A-Z][a-z]*|\\)|F1?[0-9]|Pause)\b)";

TEST(UserDocuments, HelpManualAndReadmeNameTheSameOptions) {
    Words help = Found(Help(), OptionPattern);
    EXPECT_EQ(help, (Words{"-h", "--help", "--version", "--fullscreen", "--window", "--terminal"}));
    EXPECT_EQ(Found(ManualSection("SYNOPSIS") + ManualSection("OPTIONS"), OptionPattern), help);
    EXPECT_EQ(Found(ReadmeSection("Options"), OptionPattern), help);
}

TEST(UserDocuments, TheManualAndTheReadmeNameTheSameKeysAndHelpSomeOfThem) {
    Words manual = Found(ManualSection("CONTROLS"), KeyPattern);
    Words readme = Found(ReadmeSection("Controls"), KeyPattern);
    EXPECT_EQ(manual, readme);
    for (const char* key : {"Alt+Enter", "F11", "Pause", "Ctrl+C"}) {
        EXPECT_TRUE(manual.contains(key)) << key;
    }
    for (const std::string& key : Found(Help(), KeyPattern)) {
        EXPECT_TRUE(manual.contains(key)) << key << " is in --help alone";
    }
}

TEST(UserDocuments, TheManualAndTheReadmeNameTheSameEnvironment) {
    // The names set in bold, after the macro that sets them so.
    Words manual = Found(ManualSection("ENVIRONMENT"), R"(\n\.BR? ([A-Z][A-Z_]*[A-Z])\b)");
    for (const std::string& more :
         Found(ManualSection("ENVIRONMENT"), R"(\n\.BR [A-Z_]+ ", " ([A-Z][A-Z_]*[A-Z])\b)")) {
        manual.insert(more);
    }
    Words readme = Found(ReadmeSection("Options") + ReadmeSection("How it behaves"),
                         R"(`([A-Z][A-Z_]*[A-Z])[=`])");
    EXPECT_EQ(manual, readme);
    EXPECT_TRUE(manual.contains("COLORTERM"));
}

// Every picture encoder of the bare terminal, by the name of what makes it
// (MakeHalfBlockEncoder: "half-block").
TEST(UserDocuments, TheManualAndTheReadmeTellEveryWayATerminalIsDrawnIn) {
    std::string description = ManualSection("DESCRIPTION");
    std::string behaviour = ReadmeSection("How it behaves");
    Words makers = Found(
        ReadFile(fs::path(DUSKHORIZON_SOURCE_DIR) / "src/platform/bare_terminal/picture_encoder.h"),
        R"(\bMake(\w+)Encoder\()");
    EXPECT_GE(makers.size(), 3u);
    for (const std::string& maker : makers) {
        std::string way = std::regex_replace(maker, std::regex("([a-z])([A-Z])"), "$1-$2");
        std::transform(way.begin(), way.end(), way.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        EXPECT_NE(description.find(way), std::string::npos) << way << " not in the manual";
        EXPECT_NE(behaviour.find(way), std::string::npos) << way << " not in the README";
    }
    EXPECT_NE(description.find("asks the terminal"), std::string::npos);
}

TEST(UserDocuments, TheReadmeNamesBothSetUpCommands) {
    std::string setUp = ReadmeSection("Set-up");
    for (const char* command : {"tools/dev.sh run ", "tools/dev.sh test ", "tools/dev.sh web "}) {
        EXPECT_NE(setUp.find(command), std::string::npos) << command;
    }
}

}  // namespace
