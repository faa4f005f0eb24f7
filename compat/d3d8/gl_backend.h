// The backend on OpenGL (2.1, fixed function), behind backend.h: the only
// code of the device layer that calls GL. It applies what changed in the
// device's state records to GL when a draw, a clear or a present needs it,
// keeping a copy of what GL holds so that a value GL already has is not sent
// again; it keeps the GL objects of textures and buffers. Present keeps no
// pace: the game does.
//
// Which GL context is current: one thread, one context per device, which
// Backend::create has the window layer make on the device's window and the
// backend deletes. Before any GL call the backend makes its own context
// current (makeCurrent); which backend's context is current is remembered in
// one place, so the usual case costs nothing, and making a context forgets
// it (contextChanged). A window destroyed before its device takes its
// context's objects with it, so GL objects are freed only while the window
// lives.
#pragma once

#include "backend.h"
#include "device.h"
#include "opaque_source.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

namespace d3d8gl {

class GlBackend final : public Backend {
public:
    GlBackend(HWND window, void* context, const D3DPRESENT_PARAMETERS& parameters);
    ~GlBackend() override;
    GlBackend(const GlBackend&) = delete;
    GlBackend& operator=(const GlBackend&) = delete;

    static void contextChanged();
    bool makeCurrent();
    // Draws at the back buffer's size into a window drawable of this size;
    // false where GL cannot make the frame to stretch.
    bool stretchTo(UINT width, UINT height);

    HRESULT draw(const DeviceState& state, Texture* const* textures, const DrawCall& call) override;
    HRESULT clear(const DeviceState& state, DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z) override;
    HRESULT present() override;
    void submit() override;
    HRESULT readFront(DWORD* pixels) override;
    BackendHandle newTexture() override;
    BackendHandle newBuffer() override;
    void releaseTexture(BackendHandle handle) override;
    void releaseBuffer(BackendHandle handle) override;

private:
    // What GL holds of a texture, by its handle (index + 1).
    struct TextureObject {
        GLuint name = 0;            // 0 until a draw first samples it
        unsigned sampledLevels = 0; // levels 0 .. n - 1 have been sampled by a draw
        unsigned levelsInGl = 0;    // bit i: GL holds storage for level i
        int minFilter = -1, magFilter = -1, wrapS = -1, wrapT = -1;
        D3DCOLOR border = 0;
        bool opaque = false;        // level 0 as GL holds it samples as alpha 1 everywhere
        unsigned version = 0;       // the texture's version GL has been given
        unsigned levelVersions[32] = {};
    };
    // What GL holds of a buffer, by its handle.
    struct BufferObject {
        GLuint name = 0;  // 0 until a draw first reads it
        unsigned version = 0;
    };
    TextureObject& textureObject(const Texture& texture) { return m_textureObjects[texture.handle() - 1]; }
    BufferObject& bufferObject(BackendHandle handle) { return m_bufferObjects[handle - 1]; }

    struct ArrayPointer {
        GLuint buffer = 0;
        const void* pointer = nullptr;
        GLint size = 0;
        GLenum type = 0;
        GLsizei stride = 0;
        bool enabled = false;
    };
    struct UnitEnv {
        GLint combine[2] = {-1, -1};      // rgb, alpha
        GLfloat scale[2] = {-1.0f, -1.0f};
        GLint source[2][2] = {{-1, -1}, {-1, -1}};   // [rgb/alpha][arg]
        GLint operand[2][2] = {{-1, -1}, {-1, -1}};
        GLfloat factor[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
        bool combineMode = false;
    };
    enum class MatrixMode { None, Scene, Screen };

    bool windowLive();
    void setUpContext();

    // --- State, applied by group (gl_state.cpp) ---
    void applyState(const DeviceState& state);
    void applyDepth(const DeviceState& state);
    void applyBlend(const DeviceState& state);
    void applyAlphaTest(const DeviceState& state);
    void applyOpaqueSource(const DeviceState& state, Texture* const* textures, const DrawCall& call);
    void setTexelReplace(const DeviceState& state, bool replace);
    void applyCull(const DeviceState& state);
    void applyRaster(const DeviceState& state);
    void applyViewport(const DeviceState& state);
    void applyMatrices(const DeviceState& state, bool pretransformed);
    void applyStages(const DeviceState& state, Texture* const* textures);
    void applyStageEnv(DWORD unit, const DWORD* ts, D3DCOLOR factor);
    void enable(GLenum capability, bool on);
    void setColourMask(DWORD mask);
    void setDepthMask(bool on);
    void setActiveUnit(DWORD unit);
    void setClientUnit(DWORD unit);
    void setArrayBuffer(GLuint name);
    void setElementBuffer(GLuint name);

    // --- Arrays and the draw (gl_draw.cpp) ---
    void setPositions(const DrawCall& call);
    void setNormals(const DrawCall& call);
    void applyFixedLighting(const DeviceState& state, const FixedLighting& lighting);
    void setColours(const DrawCall& call, bool specularOn);
    void setTexCoords(const DeviceState& state, const DrawCall& call);
    void setArray(ArrayPointer& shadow, GLenum array, GLuint buffer, const void* pointer, GLint size, GLenum type,
                  GLsizei stride);
    void disableArray(ArrayPointer& shadow, GLenum array);
    void uploadBuffer(GLenum target, BufferObject& object, const BufferBytes& bytes);
    const void* bufferPointer(VertexBuffer* buffer, size_t offset, GLuint& name);
    const void* indexPointer(const DrawCall& call, GLuint& name);

    // --- Textures (gl_texture.cpp) ---
    void bindTexture(DWORD unit, Texture& texture, const DWORD* ts);
    void uploadLevel(Texture& texture, UINT level);

    // --- Frames ---
    void readBackBuffer(DWORD* pixels);
    void keepFrontCopy();

    HWND m_window;
    void* m_context;
    UINT m_width;
    UINT m_height;
    bool m_depthBuffer;
    UINT m_drawableWidth = 0;
    UINT m_drawableHeight = 0;
    GLuint m_frame = 0;                 // the frame stretched at present, or 0: the drawable itself
    GLuint m_frameBuffers[2] = {0, 0};  // its colour and depth
    bool m_drawableUnchecked = true;    // no GL call since the last present (or ever)

    // What GL holds now.
    DWORD m_units = 1;
    DWORD m_unitsEnabled = 0;
    GLuint m_boundTextures[kStages] = {};
    UnitEnv m_env[kStages];
    DWORD m_activeUnit = 0;
    DWORD m_clientUnit = 0;
    GLuint m_arrayBuffer = 0;
    GLuint m_elementBuffer = 0;
    ArrayPointer m_positions;
    ArrayPointer m_colours;
    ArrayPointer m_speculars;
    ArrayPointer m_normals;
    unsigned m_lightsVersion = 0;  // of the lights GL holds; 0: none yet
    DWORD m_glLights = 0;          // GL lights switched on, one bit each
    D3DMATERIAL8 m_material = {};
    bool m_materialSet = false;
    bool m_diffuseKnown = false;
    bool m_currentWhite = false;  // GL's current colour is opaque white
    D3DCOLOR m_ambient = 0;
    bool m_ambientSet = false;
    ArrayPointer m_texCoords[kStages];
    struct Capability {
        GLenum name;
        int on;  // -1: not known yet
    };
    Capability m_caps[9] = {{GL_DEPTH_TEST, -1}, {GL_BLEND, -1},    {GL_ALPHA_TEST, -1},
                            {GL_CULL_FACE, -1},  {GL_DITHER, -1},   {GL_COLOR_SUM, -1},
                            {GL_LIGHTING, 0},    {GL_NORMALIZE, 0}, {GL_COLOR_MATERIAL, 0}};
    DWORD m_colourMask = 0xF;
    bool m_depthMask = true;
    GLint m_depthFunc = -1;
    GLint m_blendSource = -1;
    GLint m_blendDestination = -1;
    GLint m_blendEquation = -1;
    GLint m_alphaFunc = -1;
    GLfloat m_alphaReference = -1.0f;
    GLint m_cullFace = -1;
    GLint m_shadeModel = -1;
    GLint m_polygonMode = -1;
    MatrixMode m_matrixMode = MatrixMode::None;
    // The changes to the device's records GL has been given.
    ChangeMarks m_applied;
    // The textures' and buffers' objects; a freed handle is given out again.
    std::vector<TextureObject> m_textureObjects;
    std::vector<BackendHandle> m_freeTextures;
    std::vector<BufferObject> m_bufferObjects;
    std::vector<BackendHandle> m_freeBuffers;
    // Unit 0 replaces with its texel (applyOpaqueSource) instead of the stage's env.
    bool m_texelReplace = false;
    bool m_presented = false;  // a frame has been presented
    bool m_keepFront = false;  // GetFrontBuffer has been asked
    GLuint m_frontCopy = 0;
};

}  // namespace d3d8gl
