// The utility library's log lines, "d3dx8: <message>": why a load failed,
// and on Windows which face a font was given. Each goes to the debugger
// output, as the platform's own library reports, and on Windows also to
// standard error when the program has one (started from a console, or with
// its output redirected), so that a player sees what the game's box leaves
// out. The stand-in's debugger output is standard error.
#pragma once

#include <string>

namespace compat {

// Why a load failed, as the loaders tell it to their callers, who each give
// the platform's result for it: the file could not be read (missing, not a
// regular file, unreadable), its data are not what the loader takes, memory
// could not be had, or the device would not make what the data need.
enum class LoadFailure { None, File, Data, Memory, Device };

void reportLine(const std::string& message);
inline void reportLoadFailure(const std::string& message) { reportLine(message); }

}  // namespace compat
