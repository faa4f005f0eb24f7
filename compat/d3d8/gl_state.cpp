// Applying the state records to GL, group by group as they were marked,
// and each GL value only when it differs from what GL already holds.
#include "gl_backend.h"

#include "gl_convert.h"

#include <cstring>

namespace d3d8gl {

void GlBackend::enable(GLenum capability, bool on)
{
    for (Capability& c : m_caps) {
        if (c.name != capability)
            continue;
        if (c.on == static_cast<int>(on))
            return;
        c.on = on ? 1 : 0;
        break;
    }
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

void GlBackend::setColourMask(DWORD mask)
{
    mask &= 0xF;
    if (mask == m_colourMask)
        return;
    glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
    m_colourMask = mask;
}

void GlBackend::setDepthMask(bool on)
{
    if (on == m_depthMask)
        return;
    glDepthMask(on ? GL_TRUE : GL_FALSE);
    m_depthMask = on;
}

void GlBackend::setActiveUnit(DWORD unit)
{
    if (unit == m_activeUnit)
        return;
    glActiveTexture(GL_TEXTURE0 + unit);
    m_activeUnit = unit;
}

void GlBackend::setClientUnit(DWORD unit)
{
    if (unit == m_clientUnit)
        return;
    glClientActiveTexture(GL_TEXTURE0 + unit);
    m_clientUnit = unit;
}

void GlBackend::setArrayBuffer(GLuint name)
{
    if (name == m_arrayBuffer)
        return;
    glBindBuffer(GL_ARRAY_BUFFER, name);
    m_arrayBuffer = name;
}

void GlBackend::setElementBuffer(GLuint name)
{
    if (name == m_elementBuffer)
        return;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
    m_elementBuffer = name;
}

void GlBackend::applyState(const DeviceState& state)
{
    constexpr unsigned kGroups = kDirtyDepth | kDirtyBlend | kDirtyAlphaTest | kDirtyCull | kDirtyRaster | kDirtyViewport;
    const unsigned dirty = m_applied.pending(state, kGroups);
    if (dirty & kDirtyDepth)
        applyDepth(state);
    if (dirty & kDirtyBlend)
        applyBlend(state);
    if (dirty & kDirtyAlphaTest)
        applyAlphaTest(state);
    if (dirty & kDirtyCull)
        applyCull(state);
    if (dirty & kDirtyRaster)
        applyRaster(state);
    if (dirty & kDirtyViewport)
        applyViewport(state);
    m_applied.see(state, kGroups);
}

void GlBackend::applyDepth(const DeviceState& state)
{
    const DWORD* rs = state.renderStates;
    enable(GL_DEPTH_TEST, rs[D3DRS_ZENABLE] != D3DZB_FALSE && m_depthBuffer);
    setDepthMask(rs[D3DRS_ZWRITEENABLE] != 0);
    const auto function = static_cast<GLint>(compareFunction(rs[D3DRS_ZFUNC]));
    if (function != m_depthFunc) {
        glDepthFunc(static_cast<GLenum>(function));
        m_depthFunc = function;
    }
}

// Whether blending and the alpha test are on is the draw's to say
// (applyOpaqueSource); these set their functions.
void GlBackend::applyBlend(const DeviceState& state)
{
    const DWORD* rs = state.renderStates;
    const auto source = static_cast<GLint>(blendFactor(rs[D3DRS_SRCBLEND]));
    auto destination = static_cast<GLint>(blendFactor(rs[D3DRS_DESTBLEND]));
    if (destination == GL_SRC_ALPHA_SATURATE)
        destination = GL_ONE;  // GL takes it as a source factor only
    if (source != m_blendSource || destination != m_blendDestination) {
        glBlendFunc(static_cast<GLenum>(source), static_cast<GLenum>(destination));
        m_blendSource = source;
        m_blendDestination = destination;
    }
    const auto equation = static_cast<GLint>(blendEquation(rs[D3DRS_BLENDOP]));
    if (equation != m_blendEquation) {
        glBlendEquation(static_cast<GLenum>(equation));
        m_blendEquation = equation;
    }
}

void GlBackend::applyAlphaTest(const DeviceState& state)
{
    const DWORD* rs = state.renderStates;
    const auto function = static_cast<GLint>(compareFunction(rs[D3DRS_ALPHAFUNC]));
    const GLfloat reference = static_cast<GLfloat>(rs[D3DRS_ALPHAREF] & 0xFF) / 255.0f;
    if (function != m_alphaFunc || reference != m_alphaReference) {
        glAlphaFunc(static_cast<GLenum>(function), reference);
        m_alphaFunc = function;
        m_alphaReference = reference;
    }
}

void GlBackend::applyCull(const DeviceState& state)
{
    // GL's front is counter-clockwise on screen. Direct3D's CW culls faces
    // that appear clockwise (GL's back), CCW those that appear counter-
    // clockwise (GL's front); the picture on screen is the same in both.
    GLint face = 0;
    switch (state.renderStates[D3DRS_CULLMODE]) {
    case D3DCULL_NONE: break;
    case D3DCULL_CW: face = GL_BACK; break;
    case D3DCULL_CCW: face = GL_FRONT; break;
    default: logUnhandled("cull mode", state.renderStates[D3DRS_CULLMODE]); break;
    }
    enable(GL_CULL_FACE, face != 0);
    if (face != 0 && face != m_cullFace) {
        glCullFace(static_cast<GLenum>(face));
        m_cullFace = face;
    }
}

void GlBackend::applyRaster(const DeviceState& state)
{
    const DWORD* rs = state.renderStates;
    const auto shade = static_cast<GLint>(shadeModel(rs[D3DRS_SHADEMODE]));
    if (shade != m_shadeModel) {
        glShadeModel(static_cast<GLenum>(shade));
        m_shadeModel = shade;
    }
    const auto fill = static_cast<GLint>(polygonMode(rs[D3DRS_FILLMODE]));
    if (fill != m_polygonMode) {
        glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(fill));
        m_polygonMode = fill;
    }
    enable(GL_DITHER, rs[D3DRS_DITHERENABLE] != 0);
    setColourMask(rs[D3DRS_COLORWRITEENABLE]);
}

void GlBackend::applyViewport(const DeviceState& state)
{
    // GL counts rows from the bottom.
    const D3DVIEWPORT8& v = state.viewport;
    const GLint y = static_cast<GLint>(m_height - v.Y - v.Height);
    glViewport(static_cast<GLint>(v.X), y, static_cast<GLsizei>(v.Width), static_cast<GLsizei>(v.Height));
    // Both matrix modes depend on it: the pixel mapping and the depth range.
    m_matrixMode = MatrixMode::None;
}

void GlBackend::applyMatrices(const DeviceState& state, bool pretransformed)
{
    if (pretransformed) {
        if (m_matrixMode == MatrixMode::Screen)
            return;
        const D3DMATRIX screen = screenProjection(state.viewport);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(&screen.m[0][0]);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Their z is the depth buffer's value itself, whatever the viewport's range.
        glDepthRange(0.0, 1.0);
        m_matrixMode = MatrixMode::Screen;
        return;
    }
    unsigned dirty = m_applied.pending(state, kDirtyWorldView | kDirtyProjection);
    if (m_matrixMode != MatrixMode::Scene) {
        dirty = kDirtyWorldView | kDirtyProjection;
        glDepthRange(state.viewport.MinZ, state.viewport.MaxZ);
        m_matrixMode = MatrixMode::Scene;
    }
    if (dirty & kDirtyProjection) {
        const D3DMATRIX projection = sceneProjection(state.projection, state.viewport);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(&projection.m[0][0]);
        glMatrixMode(GL_MODELVIEW);
    }
    // Row vectors: world then view; the row-major floats are what GL's
    // column-major load wants for the same transform.
    if (dirty & kDirtyWorldView)
        glLoadMatrixf(state.worldView);
    m_applied.see(state, kDirtyWorldView | kDirtyProjection);
}

void GlBackend::applyStages(const DeviceState& state, Texture* const* textures)
{
    DWORD units = 0;  // units with texturing on
    for (DWORD s = 0; s < m_units; ++s) {
        const DWORD* ts = state.stageStates[s];
        if (ts[D3DTSS_COLOROP] == D3DTOP_DISABLE)
            break;  // ends the cascade
        // A stage with no texture passes the colour through, as drivers do.
        if (!textures[s])
            continue;
        setActiveUnit(s);
        if (!(m_unitsEnabled & (1u << s)))
            glEnable(GL_TEXTURE_2D);
        units |= 1u << s;
        bindTexture(s, *textures[s], ts);
        applyStageEnv(s, ts, state.renderStates[D3DRS_TEXTUREFACTOR]);
        if (s == 0)
            m_texelReplace = false;
    }
    for (DWORD s = 0; s < m_units; ++s) {
        if ((m_unitsEnabled & (1u << s)) && !(units & (1u << s))) {
            setActiveUnit(s);
            glDisable(GL_TEXTURE_2D);
        }
    }
    m_unitsEnabled = units;
}

namespace {

// A texture environment value, sent only when GL holds another.
void setEnvInt(GLint& held, GLenum name, GLint value)
{
    if (held != value) {
        glTexEnvi(GL_TEXTURE_ENV, name, value);
        held = value;
    }
}

void setEnvFloat(GLfloat& held, GLenum name, GLfloat value)
{
    if (held != value) {
        glTexEnvf(GL_TEXTURE_ENV, name, value);
        held = value;
    }
}

}  // namespace

void GlBackend::applyStageEnv(DWORD unit, const DWORD* ts, D3DCOLOR factor)
{
    UnitEnv& env = m_env[unit];
    if (!env.combineMode) {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        env.combineMode = true;
    }
    bool usesFactor = false;
    const auto setup = [&](DWORD op, DWORD arg1, DWORD arg2, int alpha) {
        static const GLenum kCombine[2] = {GL_COMBINE_RGB, GL_COMBINE_ALPHA};
        static const GLenum kScale[2] = {GL_RGB_SCALE, GL_ALPHA_SCALE};
        static const GLenum kSource[2][2] = {{GL_SRC0_RGB, GL_SRC1_RGB}, {GL_SRC0_ALPHA, GL_SRC1_ALPHA}};
        static const GLenum kOperand[2][2] = {{GL_OPERAND0_RGB, GL_OPERAND1_RGB},
                                              {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA}};
        const auto seti = setEnvInt;
        const auto setScale = [&](GLfloat value) { setEnvFloat(env.scale[alpha], kScale[alpha], value); };
        if (op == D3DTOP_DISABLE) {
            // Alpha off while colour is on: the incoming alpha passes.
            seti(env.combine[alpha], kCombine[alpha], GL_REPLACE);
            seti(env.source[alpha][0], kSource[alpha][0], GL_PREVIOUS);
            seti(env.operand[alpha][0], kOperand[alpha][0], GL_SRC_ALPHA);
            setScale(1.0f);
            return;
        }
        const CombineOp c = combineOp(op);
        const CombineArg a1 = combineArg(arg1, alpha != 0);
        const CombineArg a2 = combineArg(arg2, alpha != 0);
        const CombineArg first = c.usesArg1 ? a1 : a2;
        seti(env.combine[alpha], kCombine[alpha], c.function);
        setScale(c.scale);
        seti(env.source[alpha][0], kSource[alpha][0], first.source);
        seti(env.operand[alpha][0], kOperand[alpha][0], first.operand);
        usesFactor = usesFactor || first.source == GL_CONSTANT;
        if (c.usesArg1 && c.usesArg2) {
            seti(env.source[alpha][1], kSource[alpha][1], a2.source);
            seti(env.operand[alpha][1], kOperand[alpha][1], a2.operand);
            usesFactor = usesFactor || a2.source == GL_CONSTANT;
        }
    };
    setup(ts[D3DTSS_COLOROP], ts[D3DTSS_COLORARG1], ts[D3DTSS_COLORARG2], 0);
    setup(ts[D3DTSS_ALPHAOP], ts[D3DTSS_ALPHAARG1], ts[D3DTSS_ALPHAARG2], 1);
    if (usesFactor) {
        GLfloat colour[4];
        colourToFloats(factor, colour);
        if (std::memcmp(colour, env.factor, sizeof(colour)) != 0) {
            glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
            std::memcpy(env.factor, colour, sizeof(colour));
        }
    }
}

namespace {

// The colours a draw's vertices carry, as far as a look at a few tells.
constexpr UINT kColoursLookedAt = 64;

VertexColours drawColours(const DrawCall& call)
{
    const int offset = call.layout->diffuse;
    if (offset < 0)
        return {true, true};  // no colour: opaque white
    if (call.count > kColoursLookedAt || !call.vertices)
        return {};
    return vertexColours(call.vertices + static_cast<size_t>(call.first) * call.stride + offset, call.stride,
                         call.count);
}

}  // namespace

// A draw whose fragments are opaque needs no source-alpha blend and no alpha
// test that alpha 1 passes; one that writes its texel as it is needs no
// combiner either. Lit colours are not looked at.
void GlBackend::applyOpaqueSource(const DeviceState& state, Texture* const* textures, const DrawCall& call)
{
    const DWORD* rs = state.renderStates;
    const bool textured0 = (m_unitsEnabled & 1u) != 0;
    SourceFacts facts;
    if (!call.lighting && !call.colours) {
        SourceInputs in;
        in.stage0 = state.stageStates[0];
        in.stage1 = m_units > 1 ? state.stageStates[1] : nullptr;
        in.textured0 = textured0;
        in.textured1 = (m_unitsEnabled & 2u) != 0;
        in.textureOpaque = textured0 && textures[0] && textureObject(*textures[0]).opaque;
        in.diffuse = drawColours(call);
        in.textureFactor = rs[D3DRS_TEXTUREFACTOR];
        in.specular = rs[D3DRS_SPECULARENABLE] != 0 && call.layout->specular >= 0;
        facts = sourceFacts(in);
    }
    enable(GL_BLEND, rs[D3DRS_ALPHABLENDENABLE] != 0 && !(facts.opaque && blendWritesOpaqueSource(rs)));
    enable(GL_ALPHA_TEST, rs[D3DRS_ALPHATESTENABLE] != 0 && !(facts.opaque && alphaTestKeepsOpaque(rs)));
    // From the second frame on: GL's shaders for it are new ones, and the
    // first frame, which start-up waits for, need not wait for them too.
    setTexelReplace(state, facts.texelColour && textured0 && m_presented);
}

void GlBackend::setTexelReplace(const DeviceState& state, bool replace)
{
    if (replace == m_texelReplace)
        return;
    setActiveUnit(0);
    if (replace) {
        UnitEnv& env = m_env[0];
        if (!env.combineMode) {
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
            env.combineMode = true;
        }
        setEnvInt(env.combine[0], GL_COMBINE_RGB, GL_REPLACE);
        setEnvInt(env.source[0][0], GL_SRC0_RGB, GL_TEXTURE);
        setEnvInt(env.operand[0][0], GL_OPERAND0_RGB, GL_SRC_COLOR);
        setEnvFloat(env.scale[0], GL_RGB_SCALE, 1.0f);
        setEnvInt(env.combine[1], GL_COMBINE_ALPHA, GL_REPLACE);
        setEnvInt(env.source[1][0], GL_SRC0_ALPHA, GL_TEXTURE);
        setEnvInt(env.operand[1][0], GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
        setEnvFloat(env.scale[1], GL_ALPHA_SCALE, 1.0f);
    } else {
        applyStageEnv(0, state.stageStates[0], state.renderStates[D3DRS_TEXTUREFACTOR]);
    }
    m_texelReplace = replace;
}

}  // namespace d3d8gl
