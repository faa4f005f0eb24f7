// The backend's context rule, its set-up and teardown, Clear, Present and
// reading frames back.
#include "gl_backend.h"

#include "gl_convert.h"

#include "compat_services.h"

#include <algorithm>
#include <new>

namespace d3d8gl {

namespace {

// The backend whose GL context is current on this thread.
GlBackend* g_current = nullptr;

// GL's rows run bottom up; the buffers' colour has no alpha.
void topRowFirstOpaque(DWORD* pixels, UINT width, UINT height)
{
    for (UINT y = 0; y < height / 2; ++y)
        std::swap_ranges(pixels + static_cast<size_t>(y) * width, pixels + static_cast<size_t>(y + 1) * width,
                         pixels + static_cast<size_t>(height - 1 - y) * width);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
        pixels[i] |= 0xFF000000u;
}

}  // namespace

std::unique_ptr<Backend> Backend::create(HWND window, const D3DPRESENT_PARAMETERS& parameters)
{
    int drawableWidth = 0, drawableHeight = 0;
    if (!compatGlDrawableSize(window, &drawableWidth, &drawableHeight))
        return nullptr;
    void* context = compatCreateGlContext(window);
    GlBackend::contextChanged();
    if (!context)
        return nullptr;
    if (!compatMakeGlContextCurrent(window, context)) {
        compatDeleteGlContext(context);
        return nullptr;
    }
    auto* backend = new (std::nothrow) GlBackend(window, context, parameters);
    if (!backend) {
        compatDeleteGlContext(context);
        return nullptr;
    }
    std::unique_ptr<Backend> made(backend);
    if (!backend->stretchTo(static_cast<UINT>(drawableWidth), static_cast<UINT>(drawableHeight)))
        return nullptr;
    return made;
}

GlBackend::GlBackend(HWND window, void* context, const D3DPRESENT_PARAMETERS& parameters)
    : m_window(window), m_context(context), m_width(parameters.BackBufferWidth),
      m_height(parameters.BackBufferHeight), m_depthBuffer(parameters.EnableAutoDepthStencil != FALSE)
{
    g_current = this;  // create made the context current
    setUpContext();
}

GlBackend::~GlBackend()
{
    if (m_frontCopy != 0 && windowLive())
        glDeleteTextures(1, &m_frontCopy);
    if (m_frame != 0 && windowLive()) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &m_frame);
        glDeleteRenderbuffers(2, m_frameBuffers);
    }
    if (g_current == this)
        g_current = nullptr;
    compatDeleteGlContext(m_context);
}

void GlBackend::setUpContext()
{
    // A windowed device shows each frame at once, as the platform's does: the
    // game keeps its own pace, and a wait for the display's refresh on top
    // would make a frame wait twice. Not an error where the driver has no say.
    compatSetSwapInterval(0);
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    m_units = std::min<DWORD>(kStages, static_cast<DWORD>(std::max(units, 1)));
    // Off until a draw that GL lights itself turns it on (applyFixedLighting).
    glDisable(GL_LIGHTING);
    glDisable(GL_NORMALIZE);
    glFrontFace(GL_CCW);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
    // Where GL lights a draw itself, a vertex's first colour is the diffuse.
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    const GLfloat none[4] = {0, 0, 0, 0};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
    glMatrixMode(GL_MODELVIEW);
}

// Where the window's drawable is larger than the back buffer (the desktop's
// scale), the device draws into a frame of the back buffer's size, stretched
// to the drawable at each present. At the same size it draws into the
// drawable itself.
bool GlBackend::stretchTo(UINT width, UINT height)
{
    m_drawableWidth = width;
    m_drawableHeight = height;
    if (width == m_width && height == m_height)
        return true;
    glGenFramebuffers(1, &m_frame);
    glGenRenderbuffers(2, m_frameBuffers);
    glBindRenderbuffer(GL_RENDERBUFFER, m_frameBuffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, static_cast<GLsizei>(m_width), static_cast<GLsizei>(m_height));
    glBindRenderbuffer(GL_RENDERBUFFER, m_frameBuffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, static_cast<GLsizei>(m_width),
                          static_cast<GLsizei>(m_height));
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, m_frame);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_frameBuffers[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_frameBuffers[1]);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void GlBackend::contextChanged() { g_current = nullptr; }

bool GlBackend::makeCurrent()
{
    if (g_current != this) {
        if (!compatMakeGlContextCurrent(m_window, m_context))
            return false;
        g_current = this;
    }
    // The first GL call after a present sizes the drawable's buffers from
    // the window as it is then: it must still be there, at its own size.
    if (m_drawableUnchecked) {
        if (!compatGlDrawableReady(m_window))
            return false;
        m_drawableUnchecked = false;
    }
    return true;
}

bool GlBackend::windowLive() { return IsWindow(m_window) && makeCurrent(); }

HRESULT GlBackend::clear(const DeviceState& state, DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour,
                         float z)
{
    if (!makeCurrent())
        return D3DERR_DEVICELOST;
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        GLfloat c[4];
        colourToFloats(colour, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        setColourMask(0xF);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        setDepthMask(true);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (mask == 0)
        return D3D_OK;

    // Clear touches the viewport only, and within it the rectangles given.
    const D3DVIEWPORT8& v = state.viewport;
    const LONG height = static_cast<LONG>(m_height);
    const LONG vx1 = static_cast<LONG>(v.X), vy1 = static_cast<LONG>(v.Y);
    const LONG vx2 = vx1 + static_cast<LONG>(v.Width), vy2 = vy1 + static_cast<LONG>(v.Height);
    const bool fullViewport = vx1 == 0 && vy1 == 0 && vx2 == static_cast<LONG>(m_width) && vy2 == height;
    if (count == 0 && fullViewport) {
        glClear(mask);
    } else {
        glEnable(GL_SCISSOR_TEST);
        const DWORD n = count == 0 ? 1 : count;
        for (DWORD i = 0; i < n; ++i) {
            LONG x1 = vx1, y1 = vy1, x2 = vx2, y2 = vy2;
            if (count > 0) {
                x1 = std::max(x1, rects[i].x1);
                y1 = std::max(y1, rects[i].y1);
                x2 = std::min(x2, rects[i].x2);
                y2 = std::min(y2, rects[i].y2);
            }
            if (x2 <= x1 || y2 <= y1)
                continue;
            glScissor(x1, height - y2, x2 - x1, y2 - y1);
            glClear(mask);
        }
        glDisable(GL_SCISSOR_TEST);
    }
    // The masks as the states have them.
    setColourMask(state.renderStates[D3DRS_COLORWRITEENABLE]);
    setDepthMask(state.renderStates[D3DRS_ZWRITEENABLE] != 0);
    return D3D_OK;
}

HRESULT GlBackend::present()
{
    if (!makeCurrent())
        return D3DERR_DEVICELOST;
    if (m_keepFront)
        keepFrontCopy();
    if (m_frame != 0) {
        // Smoothly, as the platform stretches a program unaware of the
        // scale. Only the scissor test acts on a blit, and no draw leaves
        // it on.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, static_cast<GLint>(m_width), static_cast<GLint>(m_height), 0, 0,
                          static_cast<GLint>(m_drawableWidth), static_cast<GLint>(m_drawableHeight),
                          GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_frame);
    }
    compatSwapGlWindow(m_window);
    m_presented = true;
    m_drawableUnchecked = true;
    return D3D_OK;
}

void GlBackend::submit()
{
    if (makeCurrent())
        glFlush();
}

void GlBackend::readBackBuffer(DWORD* pixels)
{
    // The read buffer stays the one drawn into: the drawable's back buffer,
    // or the stretched frame's one colour buffer.
    glReadBuffer(m_frame != 0 ? GL_COLOR_ATTACHMENT0 : GL_BACK);
    glReadPixels(0, 0, static_cast<GLsizei>(m_width), static_cast<GLsizei>(m_height), GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    topRowFirstOpaque(pixels, m_width, m_height);
}

// GL keeps no front buffer to read back on every driver (Mesa on a virtual
// display has none), so once the front buffer has been asked for, each
// present first copies its frame to a texture on the GPU's side. Until
// then no present pays for the copy.
void GlBackend::keepFrontCopy()
{
    const auto width = static_cast<GLsizei>(m_width);
    const auto height = static_cast<GLsizei>(m_height);
    setActiveUnit(0);
    if (m_frontCopy == 0) {
        glGenTextures(1, &m_frontCopy);
        glBindTexture(GL_TEXTURE_2D, m_frontCopy);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    } else {
        glBindTexture(GL_TEXTURE_2D, m_frontCopy);
    }
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
    glBindTexture(GL_TEXTURE_2D, m_boundTextures[0]);
}

HRESULT GlBackend::readFront(DWORD* pixels)
{
    if (!makeCurrent())
        return D3DERR_DEVICELOST;
    if (!m_keepFront) {
        // The first ask: no copy yet. The back buffer, as the last swap
        // left it, is the nearest there is; from now on presents are kept.
        m_keepFront = true;
        readBackBuffer(pixels);
        return D3D_OK;
    }
    if (m_frontCopy == 0) {
        std::fill(pixels, pixels + static_cast<size_t>(m_width) * m_height, 0xFF000000u);
        return D3D_OK;
    }
    setActiveUnit(0);
    glBindTexture(GL_TEXTURE_2D, m_frontCopy);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    glBindTexture(GL_TEXTURE_2D, m_boundTextures[0]);
    topRowFirstOpaque(pixels, m_width, m_height);
    return D3D_OK;
}

}  // namespace d3d8gl
