// Vertices a draw of `primitives` primitives of a type reads, as the
// device's draw calls count them and the utility library sizes its buffers;
// 0 for an unknown type or no primitives.
#pragma once

#include <d3d8.h>

namespace compat {

constexpr UINT primitiveVertexCount(DWORD type, UINT primitives)
{
    if (primitives == 0)
        return 0;
    switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_LINESTRIP: return primitives + 1;
    case D3DPT_TRIANGLELIST: return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return primitives + 2;
    default: return 0;
    }
}

} // namespace compat
