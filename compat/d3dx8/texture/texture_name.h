// Texture file names as programs made for the platform write them (models
// exported there name their textures with its separators, drive letters and
// careless case), found on this file system.
#pragma once

#include <string>

namespace compat::texture {

// The path to open for name, tried in this order:
//   1. the name as written, when that file exists;
//   2. backslashes read as separators, when that file exists;
//   3. the same, each component matched without regard to ASCII case
//      (an exact match in a folder wins over a case-insensitive one);
//   4. a drive-absolute name (C:\... or C:/...), which cannot exist here,
//      skips 2 and 3 for its file name in the working folder, found as in
//      1 to 3.
// When none exists, the name as written, so the failure names it. A folder
// is listed for step 3 once for all the names looked up in it while it
// stays unchanged. missing, where given, is set when that listing already
// shows the name is nowhere, so that it need not be opened (on Windows,
// where the system's own lookups ignore case; elsewhere an exact name is
// always asked for).
std::string resolveName(const std::string& name, bool* missing = nullptr);

} // namespace compat::texture
