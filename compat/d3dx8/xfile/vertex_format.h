// Vertex-format arithmetic that needs no device: shared by the mesh object,
// the .x reader (for the vertex data some exporters write) and the tools.
#pragma once

#include <d3d8.h>

namespace vertex_format {

// Bytes of the position element (XYZ, XYZRHW, XYZB1..XYZB5); 0 for none.
UINT positionSize(DWORD fvf);

// Floats in texture coordinate set `set` (1 to 4); 0 when the format has no such set.
UINT texCoordFloats(DWORD fvf, UINT set);

}  // namespace vertex_format
