// The utility library's log lines, "d3dx8: <message>": why a load failed,
// and on Windows which face a font was given. Each goes to the debugger
// output, as the platform's own library reports, and on Windows also to
// standard error when the program has one (started from a console, or with
// its output redirected), so that a player sees what the game's box leaves
// out. The stand-in's debugger output is standard error.
#pragma once

#include <string>

namespace compat {

void reportLine(const std::string& message);
inline void reportLoadFailure(const std::string& message) { reportLine(message); }

}  // namespace compat
