// Small converters from Direct3D state values to GL ones. A value the layer
// does not handle is logged once and replaced by a safe one, never an error.
#include "gl_convert.h"

#include "objects.h"

namespace d3d8gl {

// Serves both the depth test and the alpha test. An unhandled value becomes GL_ALWAYS, so the
// fragments still show instead of vanishing.
GLenum compareFunction(DWORD d3dCmp)
{
    switch (d3dCmp) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    case D3DCMP_ALWAYS: return GL_ALWAYS;
    default: logUnhandled("compare function", d3dCmp); return GL_ALWAYS;
    }
}

// Serves source and destination alike, so it can return GL_SRC_ALPHA_SATURATE for a destination;
// applyBlend then puts GL_ONE in its place. An unhandled factor is GL_ONE, which leaves its side
// of the blend unscaled.
GLenum blendFactor(DWORD d3dBlend)
{
    switch (d3dBlend) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: logUnhandled("blend factor", d3dBlend); return GL_ONE;
    }
}

GLenum blendEquation(DWORD d3dBlendOp)
{
    // D3DBLENDOP_ADD, SUBTRACT, REVSUBTRACT, MIN, MAX are 1 to 5.
    switch (d3dBlendOp) {
    case 1: return GL_FUNC_ADD;
    // GL subtracts in the same direction: source minus destination here, destination minus source
    // for the reversed form below.
    case 2: return GL_FUNC_SUBTRACT;
    case 3: return GL_FUNC_REVERSE_SUBTRACT;
    case 4: return GL_MIN;
    case 5: return GL_MAX;
    default: logUnhandled("blend operation", d3dBlendOp); return GL_FUNC_ADD;
    }
}

GLenum textureAddress(DWORD d3dAddress)
{
    switch (d3dAddress) {
    case D3DTADDRESS_WRAP: return GL_REPEAT;
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    // GL_CLAMP_TO_EDGE, not GL_CLAMP: the latter would let linear filtering mix the border colour
    // into the texture's edge.
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: logUnhandled("texture address mode", d3dAddress); return GL_REPEAT;
    }
}

// Also used by minFilter for the filter within one level. Anisotropic filtering comes down to
// linear.
GLenum magFilter(DWORD d3dFilter)
{
    switch (d3dFilter) {
    case D3DTEXF_NONE:  // documented for mip filtering only; point sampling, as drivers do
    case D3DTEXF_POINT: return GL_NEAREST;
    case D3DTEXF_LINEAR:
    case D3DTEXF_ANISOTROPIC: return GL_LINEAR;
    default: logUnhandled("texture filter", d3dFilter); return GL_NEAREST;
    }
}

// GL has one value for what Direct3D keeps as two: the filter within a level and the one between
// levels. Linear min with point mip gives GL_LINEAR_MIPMAP_NEAREST: linear inside the nearest
// level.
GLenum minFilter(DWORD d3dMinFilter, DWORD d3dMipFilter)
{
    const bool linear = magFilter(d3dMinFilter) == GL_LINEAR;
    switch (d3dMipFilter) {
    // Without a mip filter GL reads the base level alone, so a texture whose other levels are not
    // in GL still samples.
    case D3DTEXF_NONE: return linear ? GL_LINEAR : GL_NEAREST;
    case D3DTEXF_POINT: return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    case D3DTEXF_LINEAR:
    case D3DTEXF_ANISOTROPIC: return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    default: logUnhandled("mip filter", d3dMipFilter); return linear ? GL_LINEAR : GL_NEAREST;
    }
}

// Fixed-function GL interpolates colours, not normals, so Phong is drawn as Gouraud.
GLenum shadeModel(DWORD d3dShade)
{
    switch (d3dShade) {
    case D3DSHADE_FLAT: return GL_FLAT;
    case D3DSHADE_GOURAUD:
    case D3DSHADE_PHONG: return GL_SMOOTH;
    default: logUnhandled("shade mode", d3dShade); return GL_SMOOTH;
    }
}

GLenum polygonMode(DWORD d3dFill)
{
    switch (d3dFill) {
    case D3DFILL_POINT: return GL_POINT;
    case D3DFILL_WIREFRAME: return GL_LINE;
    case D3DFILL_SOLID: return GL_FILL;
    default: logUnhandled("fill mode", d3dFill); return GL_FILL;
    }
}

// Changes the mode only: the draw's counts are passed to GL as vertices or indices, not as
// primitives.
GLenum primitiveMode(DWORD d3dPrimitive)
{
    switch (d3dPrimitive) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: logUnhandled("primitive type", d3dPrimitive); return GL_TRIANGLES;
    }
}

// The two flags tell applyStageEnv which arguments to load. D3DTOP_DISABLE must not come here:
// applyStages ends the cascade at it for colour, and applyStageEnv handles it itself for alpha.
CombineOp combineOp(DWORD d3dTextureOp)
{
    switch (d3dTextureOp) {
    case D3DTOP_SELECTARG1: return {GL_REPLACE, 1.0f, true, false};
    // GL_REPLACE reads GL's source 0 only, so applyStageEnv puts the second argument in that slot
    // when usesArg1 is false.
    case D3DTOP_SELECTARG2: return {GL_REPLACE, 1.0f, false, true};
    case D3DTOP_MODULATE: return {GL_MODULATE, 1.0f, true, true};
    // GL scales the product and then clamps it to 1: 0.5 x 0.75 x 2 gives 0.75, while 0.8 x 0.8 x
    // 2 = 1.28 gives 1.
    case D3DTOP_MODULATE2X: return {GL_MODULATE, 2.0f, true, true};
    case D3DTOP_MODULATE4X: return {GL_MODULATE, 4.0f, true, true};
    case D3DTOP_ADD: return {GL_ADD, 1.0f, true, true};
    case D3DTOP_ADDSIGNED: return {GL_ADD_SIGNED, 1.0f, true, true};
    default: logUnhandled("texture operation", d3dTextureOp); return {GL_MODULATE, 1.0f, true, true};
    }
}

// Splits the argument into its source, from the select bits, and its operand, from the two
// modifier flags. D3DTA_TEXTURE with both flags set gives GL_TEXTURE read as
// GL_ONE_MINUS_SRC_ALPHA.
CombineArg combineArg(DWORD d3dArg, bool forAlpha)
{
    CombineArg out{GL_PREVIOUS, forAlpha ? GL_SRC_ALPHA : GL_SRC_COLOR};
    switch (d3dArg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: out.source = GL_PRIMARY_COLOR; break;
    // On unit 0 GL_PREVIOUS is the primary colour, which agrees with Direct3D's current colour
    // being the diffuse one in the first stage.
    case D3DTA_CURRENT: out.source = GL_PREVIOUS; break;
    case D3DTA_TEXTURE: out.source = GL_TEXTURE; break;
    case D3DTA_TFACTOR: out.source = GL_CONSTANT; break;
    default:
        // Specular is added after the stages here; read as the diffuse colour.
        logUnhandled("texture argument", d3dArg);
        out.source = GL_PRIMARY_COLOR;
        break;
    }
    // The alpha combiner takes alpha operands only, so forAlpha forces them whatever the flag
    // says.
    const bool replicate = forAlpha || (d3dArg & D3DTA_ALPHAREPLICATE) != 0;
    const bool complement = (d3dArg & D3DTA_COMPLEMENT) != 0;
    if (replicate)
        out.operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    else
        out.operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
    return out;
}

// On false `out` is left as it was, so the caller must not read it.
bool pixelFormat(D3DFORMAT format, PixelFormat& out)
{
    switch (format) {
    // The packed type reads each texel as one 32-bit word with alpha in the top byte, which is how
    // D3DCOLOR is laid out.
    case D3DFMT_A8R8G8B8: out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV}; return true;
    // The unused byte is ignored by storing no alpha: it samples as 1.
    case D3DFMT_X8R8G8B8: out = {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV}; return true;
    // Three separate bytes per texel, blue first in memory.
    case D3DFMT_R8G8B8: out = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE}; return true;
    // Not a reversed type: red is in the top five bits, so the components are named in RGB order.
    case D3DFMT_R5G6B5: out = {GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5}; return true;
    // Read like A1R5G5B5, but stored without alpha, so the top bit has no effect.
    case D3DFMT_X1R5G5B5: out = {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}; return true;
    case D3DFMT_A1R5G5B5: out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}; return true;
    case D3DFMT_A4R4G4B4: out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV}; return true;
    // Alpha only: colour samples as 0, as on the platform.
    case D3DFMT_A8: out = {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE}; return true;
    case D3DFMT_L8: out = {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE}; return true;
    default: return false;
    }
}

// The input has alpha in its top byte, the output has it last: 0x80FF4000 becomes 1.0, 0.251, 0.0,
// 0.502.
void colourToFloats(D3DCOLOR colour, GLfloat out[4])
{
    out[0] = static_cast<GLfloat>((colour >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<GLfloat>((colour >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<GLfloat>(colour & 0xFF) / 255.0f;
    out[3] = static_cast<GLfloat>((colour >> 24) & 0xFF) / 255.0f;
}

}  // namespace d3d8gl
