// Pictures of what the display shows during a headless run: PNGs of chosen
// frames and an animated GIF at the pace of a 70 Hz VGA display.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "capture_options.h"
#include "platform/headless/headless_machine.h"
#include "platform/shared/vga_colour.h"

struct Screen {
    std::vector<uint8_t> pixels;   // 320 x 200 colour indices
    std::array<uint8_t, 768> dac;  // 6-bit levels
};

// One stretch of time during which the display shows one picture.
struct ShownScreen {
    Screen screen;
    double milliseconds;
};

class Recording {
  public:
    explicit Recording(const CaptureOptions& options);
    void Observe(const DisplayEvent& event);
    void Finish();
    bool Save(std::string& error) const;

    const std::vector<ShownScreen>& Timeline() const { return timeline_; }

  private:
    void Show(double milliseconds);
    void CloseFrame();

    const CaptureOptions& options_;
    bool inGraphicsMode_ = false;
    bool frameOpen_ = false;  // a whole-screen write waiting for its refresh to end
    Screen current_;
    std::vector<ShownScreen> timeline_;
    std::vector<std::pair<std::string, Screen>> pngs_;
};

bool WritePng(const std::string& path, const Screen& screen, std::string& error);
bool WriteGif(const std::string& path, const std::vector<ShownScreen>& timeline,
              std::string& error);
