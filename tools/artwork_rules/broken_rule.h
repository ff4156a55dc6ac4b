// How the rules word what they find: printf-style, as the baker prints it.
#pragma once

#include "artwork_rules.h"

namespace artwork_rules {

[[gnu::format(printf, 2, 3)]] RuleBroken Broken(const char* rule, const char* format, ...);

}  // namespace artwork_rules
