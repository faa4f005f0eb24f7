// Why a load failed, in one line: "d3dx8: <message>". It goes to the
// debugger output, as the platform's own library reports, and on Windows
// also to standard error when the program has one (started from a console,
// or with its output redirected), so that a player sees the reason the
// game's box leaves out. The stand-in's debugger output is standard error.
#pragma once

#include <string>

namespace compat {

void reportLoadFailure(const std::string& message);

}  // namespace compat
