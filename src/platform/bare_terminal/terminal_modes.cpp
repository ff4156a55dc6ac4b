#include "terminal_modes.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/host/host_io.h"

namespace {

constexpr char EnterPictureBytes[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
constexpr char LeavePictureBytes[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr char ClearBytes[] = "\x1b[0m\x1b[2J";

}  // namespace

TerminalModes::TerminalModes() {
    tcgetattr(STDIN_FILENO, &foundKeyboard_);
    foundOutputFlags_ = fcntl(STDOUT_FILENO, F_GETFL);
}

TerminalModes::~TerminalModes() {
    if (inPicture_) {
        LeavePicture({});
    }
    if (keyboardTaken_) {
        GiveKeyboardBack();
    }
    SetNonBlocking(false);
}

void TerminalModes::TakeKeyboard() {
    termios raw = foundKeyboard_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    keyboardTaken_ = true;
}

void TerminalModes::GiveKeyboardBack() {
    tcsetattr(STDIN_FILENO, TCSANOW, &foundKeyboard_);
    keyboardTaken_ = false;
}

void TerminalModes::SetNonBlocking(bool nonBlocking) {
    fcntl(STDOUT_FILENO, F_SETFL, nonBlocking ? foundOutputFlags_ | O_NONBLOCK : foundOutputFlags_);
}

void TerminalModes::EnterPicture() {
    WriteAll(STDOUT_FILENO, EnterPictureBytes);
    SetNonBlocking(true);
    inPicture_ = true;
}

void TerminalModes::LeavePicture(std::string_view unsent) {
    SetNonBlocking(false);
    WriteAll(STDOUT_FILENO, unsent);
    WriteAll(STDOUT_FILENO, LeavePictureBytes);
    inPicture_ = false;
}

void TerminalModes::ClearPicture(std::string_view unsent) {
    SetNonBlocking(false);
    WriteAll(STDOUT_FILENO, unsent);
    WriteAll(STDOUT_FILENO, ClearBytes);
    SetNonBlocking(true);
}
