// Waiting on a real host: the paced presenter's naps and waits as sleeps of
// this thread, and the sleep loop of a machine that shows no refreshes.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/display/paced_presenter.h"

HostWaiting SleepingWaiting();

// `answerHost` now and then until `milliseconds` have passed.
void SleepAnswering(uint16_t milliseconds, const std::function<void()>& answerHost);
