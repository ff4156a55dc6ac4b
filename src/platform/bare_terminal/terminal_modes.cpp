#include "terminal_modes.h"

#include <string>

namespace {

constexpr char EnterPictureBytes[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
// A synchronized update cut short (a frame half sent when the program
// ended, or flushed by a Ctrl+Z or Ctrl+C typed) is closed too, or the
// terminal would wait for its end; so is an image's string (ST first).
constexpr char StringEnd[] = "\x1b\\";
constexpr char LeavePictureBytes[] = "\x1b\\\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr char ClearBytes[] = "\x1b[0m\x1b[2J";

}  // namespace

TerminalModes::~TerminalModes() {
    if (inPicture_) {
        LeavePicture({});
    }
}

void TerminalModes::EnterPicture() {
    host_.WriteAll(EnterPictureBytes);
    inPicture_ = true;
    PutBackInAnEmergency();
}

void TerminalModes::LeavePicture(std::string_view unsent) {
    host_.WriteAll(unsent);
    host_.WriteAll(LeavePictureBytes);
    inPicture_ = false;
    PutBackInAnEmergency();
}

void TerminalModes::PrepareEmergency(std::string_view pictureLeave, bool terminalAnswers) {
    pictureLeave_ = pictureLeave.substr(0, LongestEmergencyLeave);
    terminalAnswers_ = terminalAnswers;
    PutBackInAnEmergency();
}

// The picture's own leave first, after the end of any string cut short (an
// image half sent), then the screen's: the same bytes as the picture's end
// in order.
void TerminalModes::PutBackInAnEmergency() {
    if (!inPicture_) {
        host_.PutBackInAnEmergency({}, false);
        return;
    }
    host_.PutBackInAnEmergency(StringEnd + pictureLeave_ + LeavePictureBytes, terminalAnswers_);
}

void TerminalModes::ClearPicture(std::string_view unsent) {
    host_.WriteAll(unsent);
    host_.WriteAll(ClearBytes);
}
