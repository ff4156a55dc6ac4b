// What every fuzz target does when the code under it breaks a promise: stop
// at once, so libFuzzer keeps the input that did it.
#pragma once

inline void FuzzCheck(bool kept) {
    if (!kept) {
        __builtin_trap();
    }
}
