// The web machine: the program in a browser page, compiled to WebAssembly.
// Mode 13h and text mode are drawn on the page's canvas (`#screen`) at the
// VGA's pace, whatever the browser's own rate; keys, clicks and taps come
// from the page. Built by Emscripten only.
#pragma once

#include <memory>

#include "platform/core/machine.h"

std::unique_ptr<Machine> MakeWebMachine();
