#include "terminal_modes.h"

#include <string>

#include "picture_screen.h"

namespace {

// An image's string cut short is ended before anything else is sent.
constexpr char StringEnd[] = "\x1b\\";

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
    host_.WriteAll(ClearPictureBytes);
}
