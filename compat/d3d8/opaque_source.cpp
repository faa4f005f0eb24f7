// Opaque sources, from the stage, blend and alpha test states.
#include "opaque_source.h"

#include <cstring>

namespace d3d8gl {

namespace {

// What one stage-0 argument is: opaque, and white.
struct Known {
    bool opaque = false;
    bool white = false;
    bool texel = false;
};

Known argument(DWORD arg, const SourceInputs& in)
{
    Known k;
    // A complemented or replicated argument is another value.
    if (arg & ~static_cast<DWORD>(D3DTA_SELECTMASK))
        return k;
    switch (arg) {
    case D3DTA_DIFFUSE:
    case D3DTA_CURRENT:  // stage 0's current colour is the diffuse
        k.opaque = in.diffuse.opaque;
        k.white = in.diffuse.white;
        break;
    case D3DTA_TEXTURE:
        k.opaque = in.textureOpaque;
        k.texel = true;
        break;
    case D3DTA_TFACTOR:
        k.opaque = (in.textureFactor >> 24) == 0xFF;
        k.white = in.textureFactor == 0xFFFFFFFF;
        break;
    default: break;
    }
    return k;
}

// The stage's result for one of its ops: opaque, and the texel unchanged.
Known result(DWORD op, DWORD arg1, DWORD arg2, const SourceInputs& in)
{
    const Known a = argument(arg1, in), b = argument(arg2, in);
    switch (op) {
    case D3DTOP_SELECTARG1: return a;
    case D3DTOP_SELECTARG2: return b;
    case D3DTOP_MODULATE: {
        Known k;
        k.opaque = a.opaque && b.opaque;
        // The texel times white is the texel.
        k.texel = (a.texel && b.white) || (b.texel && a.white);
        return k;
    }
    default: return {};
    }
}

constexpr DWORD kBlendOpAdd = 1;  // D3DBLENDOP_ADD

bool passes(DWORD function, DWORD value, DWORD reference)
{
    switch (function) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return value < reference;
    case D3DCMP_EQUAL: return value == reference;
    case D3DCMP_LESSEQUAL: return value <= reference;
    case D3DCMP_GREATER: return value > reference;
    case D3DCMP_NOTEQUAL: return value != reference;
    case D3DCMP_GREATEREQUAL: return value >= reference;
    case D3DCMP_ALWAYS: return true;
    default: return false;
    }
}

}  // namespace

VertexColours vertexColours(const BYTE* first, UINT stride, UINT count)
{
    VertexColours c{true, true};
    for (UINT i = 0; i < count && c.opaque; ++i) {
        DWORD colour;
        std::memcpy(&colour, first + static_cast<size_t>(i) * stride, sizeof colour);
        c.opaque = (colour >> 24) == 0xFF;
        c.white = c.white && colour == 0xFFFFFFFF;
    }
    c.white = c.white && c.opaque;
    return c;
}

SourceFacts sourceFacts(const SourceInputs& in)
{
    SourceFacts facts;
    // A later stage that samples could change either.
    if (in.stage1 && in.stage1[D3DTSS_COLOROP] != D3DTOP_DISABLE && in.textured1)
        return facts;
    const DWORD* ts = in.stage0;
    // No texture at stage 0, or the stage off: the diffuse passes.
    if (!in.textured0 || ts[D3DTSS_COLOROP] == D3DTOP_DISABLE) {
        facts.opaque = in.diffuse.opaque;
        return facts;
    }
    const Known colour = result(ts[D3DTSS_COLOROP], ts[D3DTSS_COLORARG1], ts[D3DTSS_COLORARG2], in);
    // Alpha off with colour on passes the incoming alpha, the diffuse's.
    const Known alpha = ts[D3DTSS_ALPHAOP] == D3DTOP_DISABLE
                            ? argument(D3DTA_DIFFUSE, in)
                            : result(ts[D3DTSS_ALPHAOP], ts[D3DTSS_ALPHAARG1], ts[D3DTSS_ALPHAARG2], in);
    facts.opaque = alpha.opaque;
    // The texel's own alpha is 1 too, so texel in, texel out.
    facts.texelColour = facts.opaque && colour.texel && in.textureOpaque && !in.specular;
    return facts;
}

bool blendWritesOpaqueSource(const DWORD* rs)
{
    if (!rs[D3DRS_ALPHABLENDENABLE])
        return true;
    if (rs[D3DRS_BLENDOP] != kBlendOpAdd)
        return false;
    const DWORD source = rs[D3DRS_SRCBLEND], destination = rs[D3DRS_DESTBLEND];
    return (source == D3DBLEND_SRCALPHA || source == D3DBLEND_ONE) &&
           (destination == D3DBLEND_INVSRCALPHA || destination == D3DBLEND_ZERO);
}

bool alphaTestKeepsOpaque(const DWORD* rs)
{
    return !rs[D3DRS_ALPHATESTENABLE] || passes(rs[D3DRS_ALPHAFUNC], 0xFF, rs[D3DRS_ALPHAREF] & 0xFF);
}

}  // namespace d3d8gl
