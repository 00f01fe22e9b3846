// The string list of the platform: comment lines, extension sub-blocks.
#pragma once

#include <string>
#include <vector>

namespace fw {

// Lines or byte strings in order. Byte strings may hold any byte, 0 included.
using TStringList = std::vector<std::string>;

}  // namespace fw
