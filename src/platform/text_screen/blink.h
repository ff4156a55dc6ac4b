// The VGA's blinking in text mode, counted in refreshes of its 70.086 Hz
// clock: the cursor is shown for 8 and hidden for 8; a blinking character
// shows for 16, then is hidden for 16.
#pragma once

#include <cstdint>

inline constexpr uint64_t CursorBlinkRefreshes = 8;
inline constexpr uint64_t CharacterBlinkRefreshes = 16;

constexpr bool CursorShown(uint64_t refresh) {
    return refresh / CursorBlinkRefreshes % 2 == 0;
}

constexpr bool BlinkingCharactersShown(uint64_t refresh) {
    return refresh / CharacterBlinkRefreshes % 2 == 0;
}

// Refreshes of the same phase show the same text memory alike: a display
// draws unchanged text memory again only when the phase moves on.
constexpr uint64_t BlinkPhase(uint64_t refresh) {
    return refresh / CursorBlinkRefreshes;
}
