// The program's own resources as its Linux build links them in, where the
// Windows build has the resource section: generated from the same files by
// cmake/linux-resources.cmake. A program without them has none.
#pragma once

#include <cstddef>

struct CompatIconResource {
    unsigned id;
    const unsigned char* file;  // the .ico file's bytes
    std::size_t size;
};

struct CompatProgramResources {
    const CompatIconResource* icons;
    std::size_t iconCount;
};

// Defined by the program; a weak reference in the window layer.
extern "C" const CompatProgramResources compat_programResources;
