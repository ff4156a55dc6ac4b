// The Debian package as it lands on a machine, unpacked into a scratch root
// that DUSKHORIZON_PACKAGE_ROOT names (tools/dev.sh package does it): the
// program and nothing but what a desktop, `man` and a reader look for, each
// as they want it. Needs desktop-file-validate (desktop-file-utils) and man
// (man-db), as the package check installs them.
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "artwork/artwork.h"

namespace fs = std::filesystem;

namespace {

// Checks an unpacked package tree from outside, as files on disk and as programs run through the
// shell. Root() gives the tree's top from the environment, and the Package fixture stops a test
// before its body when that names no directory. The tests then add the relative paths below to it
// and hand the result to a file stream, to libpng through ReadIcon, or to RunCommand, which brings
// back a command's exit status and output. No test changes the tree or leaves anything for
// another, so they can run in any order.
constexpr char ProgramPath[] = "usr/games/duskhorizon";  // Debian's place for games
// The paths here have no leading slash: joining an absolute path to Root() with operator/ would
// drop the root and look at the running system instead.
constexpr char DesktopEntryPath[] = "usr/share/applications/duskhorizon.desktop";
constexpr char ManualPath[] = "usr/share/man/man6/duskhorizon.6.gz";
constexpr int IconSizes[] = {48, 128, 256};
constexpr int EmblemColour = 8;  // the title's pulsing yellow

// An unset variable and an empty one both give an empty path, which SetUp turns into a failure.
fs::path Root() {
    const char* root = std::getenv("DUSKHORIZON_PACKAGE_ROOT");
    return root ? root : "";
}

// Size 48 gives usr/share/icons/hicolor/48x48/apps/duskhorizon.png.
std::string IconPath(int size) {
    std::string folder = std::to_string(size) + "x" + std::to_string(size);
    return "usr/share/icons/hicolor/" + folder + "/apps/duskhorizon.png";
}

// The status stays -1, which no exit code can be, when the command could not be started or did not
// exit by itself.
struct Ran {
    int status = -1;
    std::string output;
};

// `command` through the shell, its standard output (and whatever the
// command sends there).
Ran RunCommand(const std::string& command) {
    Ran ran;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return ran;
    }
    char buffer[4096];
    size_t n;
    // Reads to the end of the output before pclose waits for the command; otherwise one that fills
    // the pipe would block while it is being waited for.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        ran.output.append(buffer, n);
    }
    int status = pclose(pipe);
    // pclose gives a wait status, not an exit code. A command ended by a signal has no exit code
    // and counts as -1, so a check for 0 fails.
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

class Package : public testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the bodies can take Root()
        // as an existing directory.
        ASSERT_FALSE(Root().empty()) << "DUSKHORIZON_PACKAGE_ROOT names no unpacked package";
        ASSERT_TRUE(fs::is_directory(Root())) << Root();
    }
};

TEST_F(Package, HoldsTheProgramWithItsDesktopFilesAndDocumentsAlone) {
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Root())) {
        if (!entry.is_directory()) {
            found.push_back(fs::relative(entry.path(), Root()).string());
        }
    }
    std::vector<std::string> wanted = {ProgramPath,
                                       DesktopEntryPath,
                                       ManualPath,
                                       "usr/share/doc/duskhorizon/README.md",
                                       "usr/share/doc/duskhorizon/BEHAVIOUR.md",
                                       "usr/share/doc/duskhorizon/changelog.gz",
                                       "usr/share/doc/duskhorizon/copyright"};
    for (int size : IconSizes) {
        wanted.push_back(IconPath(size));
    }
    std::sort(found.begin(), found.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(found, wanted);
}

// The manual's FILES, read as `man` shows them, are the package's files:
// each path (an icon's with * for its size) names at least one, and every
// file of the package is named by one.
TEST_F(Package, TheManualsFilesAreWhereThePackagePutsThem) {
    Ran shown =
        RunCommand("MANWIDTH=200 man -l " + (Root() / ManualPath).string() + " 2>/dev/null");
    ASSERT_EQ(shown.status, 0);
    size_t files = shown.output.find("\nFILES\n");
    size_t next = shown.output.find("\nEXAMPLES\n");
    ASSERT_NE(files, std::string::npos);
    std::istringstream section(shown.output.substr(files, next - files));
    std::vector<std::string> named;
    for (std::string line; std::getline(section, line);) {
        size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos && line[start] == '/') {
            named.push_back(line.substr(start + 1, line.find(' ', start) - start - 1));
        }
    }
    ASSERT_FALSE(named.empty());
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Root())) {
        if (!entry.is_directory()) {
            found.push_back(fs::relative(entry.path(), Root()).string());
        }
    }
    auto names = [](const std::string& pattern, const std::string& file) {
        return fnmatch(pattern.c_str(), file.c_str(), FNM_PATHNAME) == 0;
    };
    for (const std::string& pattern : named) {
        EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                                [&](const std::string& file) { return names(pattern, file); }))
            << "/" << pattern << " is not in the package";
    }
    for (const std::string& file : found) {
        EXPECT_TRUE(std::any_of(named.begin(), named.end(),
                                [&](const std::string& pattern) { return names(pattern, file); }))
            << "/" << file << " is not in the manual's FILES";
    }
    EXPECT_NE(std::find(named.begin(), named.end(), ProgramPath), named.end());
}

// How a program built for another machine runs here (DUSKHORIZON_EMULATOR,
// such as qemu-aarch64 for the arm64 package), or nothing.
std::string Emulator() {
    const char* emulator = std::getenv("DUSKHORIZON_EMULATOR");
    return emulator && *emulator ? std::string(emulator) + " " : "";
}

TEST_F(Package, TheInstalledProgramTellsThisVersion) {
    Ran ran = RunCommand(Emulator() + (Root() / ProgramPath).string() + " --version");
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.output, "duskhorizon " DUSKHORIZON_VERSION "\n");
}

// Splits each line at its first '=', so a value may hold further ones; lines without '=', such as
// group headers, are skipped. Groups are not told apart, and a key that comes again replaces the
// earlier value. A file that cannot be opened gives an empty map.
std::map<std::string, std::string> DesktopEntryKeys(const fs::path& path) {
    std::map<std::string, std::string> keys;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        size_t equals = line.find('=');
        if (equals != std::string::npos) {
            keys[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return keys;
}

TEST_F(Package, TheDesktopEntryIsValidAndStartsTheProgramWithItsIconOutsideATerminal) {
    fs::path entry = Root() / DesktopEntryPath;
    Ran validated = RunCommand("desktop-file-validate " + entry.string() + " 2>&1");
    EXPECT_EQ(validated.status, 0);
    EXPECT_EQ(validated.output, "") << "every hint of desktop-file-validate, warnings too";

    std::map<std::string, std::string> keys = DesktopEntryKeys(entry);
    // Found on a Debian desktop's PATH, which holds /usr/games.
    EXPECT_EQ(fs::path(ProgramPath).filename(), keys["Exec"]);
    // A missing key reads as an empty string through operator[]. Two missing keys would be equal
    // here, but the check of Exec before this one rules that out.
    EXPECT_EQ(keys["TryExec"], keys["Exec"]);
    EXPECT_EQ(keys["Terminal"], "false");
    // The entry names the icon without folder or extension, so the desktop can pick a size; the
    // stem of any of the icon paths is that name.
    EXPECT_EQ(fs::path(IconPath(48)).stem(), keys["Icon"]);
    // rfind with position 0 tries the start of the string alone, so this asks whether Game comes
    // first in the list.
    EXPECT_EQ(keys["Categories"].rfind("Game;", 0), 0u) << keys["Categories"];
}

// The sizes stay 0 until the pixels have been decoded, so a missing or broken picture fails the
// size check in the test.
struct Icon {
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    std::vector<uint8_t> rgba;
    // Rows follow each other without padding, four bytes a pixel: in an icon 48 wide, (1, 2)
    // starts at byte (2 * 48 + 1) * 4 = 388. The caller keeps x and y within the picture.
    const uint8_t* At(int x, int y) const {
        return &rgba[(static_cast<size_t>(y) * width + x) * 4];
    }
};

Icon ReadIcon(const fs::path& path) {
    Icon icon;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return icon;
    }
    // Has to be read before the next line sets the format: until then it describes the file's own
    // pixels, afterwards the RGBA asked for, which has alpha in any case.
    icon.hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    // The size follows from the format just set: 48 x 48 in RGBA takes 9216 bytes.
    icon.rgba.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr)) {
        icon.width = static_cast<int>(image.width);
        icon.height = static_cast<int>(image.height);
    }
    return icon;
}

// Palette levels run from 0 to 63 and are scaled to 0 to 255 with rounding: 42 gives (42 * 255 +
// 31) / 63 = 170. Each channel may be off by 2. Partly transparent pixels, such as blended edges,
// do not count.
bool IsEmblemColour(const uint8_t* pixel) {
    const uint8_t* level = PicturePalette + 3 * EmblemColour;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(pixel[i] - (level[i] * 255 + 31) / 63) > 2) {
            return false;
        }
    }
    return pixel[3] == 255;
}

TEST_F(Package, EachIconIsItsFoldersSizeWithTheEmblemOnATransparentGround) {
    for (int size : IconSizes) {
        SCOPED_TRACE(IconPath(size));
        Icon icon = ReadIcon(Root() / IconPath(size));
        // Fatal on purpose: At would index outside the pixels if the picture were smaller than its
        // folder says.
        ASSERT_EQ(icon.width, size);
        ASSERT_EQ(icon.height, size);
        EXPECT_TRUE(icon.hasAlpha);
        int last = size - 1;
        for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}}) {
            EXPECT_EQ(icon.At(x, y)[3], 0) << "corner " << x << ", " << y;
        }
        int emblem = 0, opaque = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                emblem += IsEmblemColour(icon.At(x, y));
                opaque += icon.At(x, y)[3] == 255;
            }
        }
        // The disc fills most of the square, and its blades show.
        EXPECT_GT(opaque, size * size / 2);
        EXPECT_GT(emblem, size * size / 50);
    }
}

TEST_F(Package, TheManualPageIsGzippedAndReadsWithoutAWarning) {
    fs::path manual = Root() / ManualPath;
    std::ifstream file(manual, std::ios::binary);
    char magic[2] = {};
    file.read(magic, 2);
    EXPECT_EQ(std::string(magic, 2), "\x1f\x8b");

    // As lintian reads it: every complaint of groff on standard output.
    Ran checked = RunCommand(
        "LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "
        "-Tutf8 -Z " +
        manual.string() + " 2>&1 >/dev/null");
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.output, "");

    // As a user reads it: a fresh Debian's C or POSIX locale has no black
    // square, and gets a stand-in for it, never a warning.
    struct Locale {
        const char* name;
        const char* message;
    };
    for (const Locale& locale :
         {Locale{"C.UTF-8", "\u25A0 VGA REQUIRED"}, Locale{"C", "* VGA REQUIRED"},
          Locale{"POSIX", "* VGA REQUIRED"}}) {
        SCOPED_TRACE(locale.name);
        Ran shown = RunCommand("env -u LANG -u LANGUAGE LC_ALL=" + std::string(locale.name) +
                               " MANWIDTH=80 man -l " + manual.string() + " 2>&1");
        EXPECT_EQ(shown.status, 0);
        EXPECT_EQ(shown.output.find("warning"), std::string::npos) << shown.output;
        for (const char* told : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "CONTROLS",
                                 "EXIT STATUS", "ENVIRONMENT", "FILES", "--fullscreen", "--window",
                                 "--terminal", "--help", "--version", "DUSKHORIZON_PICTURE", "BUGS",
                                 locale.message, "Dusk Horizon " DUSKHORIZON_VERSION}) {
            EXPECT_NE(shown.output.find(told), std::string::npos) << told;
        }
    }
}

// The copyright as Debian reads it: machine-readable, the project's licence
// and the notice of the console font baked into the program.
TEST_F(Package, TheCopyrightGrantsTheLicenceAndCarriesTheFontsNotice) {
    std::ifstream file(Root() / "usr/share/doc/duskhorizon/copyright");
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration. An unreadable file gives an empty string, which fails the searches below.
    std::string copyright((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The line breaks and leading spaces are part of what is searched for, so these also hold the
    // fields to their order and the text to its wrapping.
    for (const char* told :
         {"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n",
          "Copyright: 2026 the Dusk Horizon authors\nLicense: Expat\n",
          "\nLicense: Expat\n Permission is hereby granted, free of charge",
          "Copyright © 2000, 2001 by Dmitry Bolkhovityanov.",
          "the name of Dmitry Bolkhovityanov\n shall not be used"}) {
        EXPECT_NE(copyright.find(told), std::string::npos) << told;
    }
    EXPECT_EQ(copyright.find("No licence has been granted"), std::string::npos);
}

// Every link of the installed documents to a file (not a web address, not
// a place in the same page) leads to a file installed beside it, as a
// reader who follows one from /usr/share/doc/duskhorizon finds it.
TEST_F(Package, EachLinkOfTheInstalledDocumentsLeadsToAnInstalledFile) {
    fs::path folder = Root() / "usr/share/doc/duskhorizon";
    for (const char* document : {"README.md", "BEHAVIOUR.md"}) {
        std::ifstream file(folder / document);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(text.empty()) << document;
        for (size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
            std::string target = text.substr(at + 2, text.find(')', at) - at - 2);
            if (target.find("://") == std::string::npos && target[0] != '#') {
                EXPECT_TRUE(fs::is_regular_file(folder / target))
                    << document << " links " << target;
            }
        }
    }
}

}  // namespace
