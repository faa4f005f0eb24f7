// The yardstick the game's play is measured against: a minimal loop straight
// on SDL and fixed-function OpenGL drawing what a play frame draws. No game
// code here.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <turbojpeg.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_scene.h"
#include "gl_count.h"

namespace bench {
namespace {

const int kWidth = 744, kHeight = 575;

SDL_Window* openWindow(SDL_GLContext& context)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "direct GL: SDL_Init: %s\n", SDL_GetError());
        std::exit(1);
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("direct GL", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
    if (!window) {
        std::fprintf(stderr, "direct GL: SDL_CreateWindow: %s\n", SDL_GetError());
        std::exit(1);
    }
    context = SDL_GL_CreateContext(window);
    if (!context) {
        std::fprintf(stderr, "direct GL: SDL_GL_CreateContext: %s\n", SDL_GetError());
        std::exit(1);
    }
    return window;
}

struct Texture {
    GLuint id = 0;
    int width = 0, height = 0;
};

// A JPEG as an RGBA texture; an exact white texel keyed to transparent when asked.
Texture loadJpeg(const std::string& path, bool keyWhite)
{
    Texture t;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return t;
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    tjhandle decoder = tjInitDecompress();
    int subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(decoder, bytes.data(), bytes.size(), &t.width, &t.height, &subsampling, &colourspace) != 0) {
        tjDestroy(decoder);
        return t;
    }
    std::vector<unsigned char> rgba(static_cast<size_t>(t.width) * t.height * 4);
    tjDecompress2(decoder, bytes.data(), bytes.size(), rgba.data(), t.width, 0, t.height, TJPF_RGBA, 0);
    tjDestroy(decoder);
    if (keyWhite)
        for (size_t i = 0; i < rgba.size(); i += 4)
            if (rgba[i] == 255 && rgba[i + 1] == 255 && rgba[i + 2] == 255)
                rgba[i] = rgba[i + 1] = rgba[i + 2] = rgba[i + 3] = 0;
    glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return t;
}

// A glyph atlas stand-in: 16 by 8 cells of 14 by 28 pixels with soft edges.
Texture glyphAtlas()
{
    Texture t;
    t.width = 256;
    t.height = 256;
    std::vector<unsigned char> rgba(static_cast<size_t>(t.width) * t.height * 4);
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x) {
            unsigned char* p = &rgba[(static_cast<size_t>(y) * t.width + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<unsigned char>(((x * 7 + y * 3) % 5 == 0) ? 255 : ((x + y) % 3) * 60);
        }
    glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return t;
}

void quad(const Texture& t, float x, float y, float w, float h, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1)
{
    glBindTexture(GL_TEXTURE_2D, t.id);
    glBegin(GL_QUADS);
    glTexCoord2f(u0, v0);
    glVertex2f(x, y);
    glTexCoord2f(u1, v0);
    glVertex2f(x + w, y);
    glTexCoord2f(u1, v1);
    glVertex2f(x + w, y + h);
    glTexCoord2f(u0, v1);
    glVertex2f(x, y + h);
    glEnd();
}

// Each character a quad from the atlas, 14 pixels apart, centred on x / 2.
void text(const Texture& atlas, const char* s, float x, float y, const float colour[4])
{
    const float w = 14.0f;
    const float left = std::floor((x - w * static_cast<float>(std::strlen(s))) / 2.0f);
    glColor4fv(colour);
    for (int i = 0; s[i]; ++i) {
        const int c = static_cast<unsigned char>(s[i]) % 128;
        const float u = static_cast<float>(c % 16) * 14.0f / 256.0f, v = static_cast<float>(c / 16) * 28.0f / 256.0f;
        quad(atlas, left + w * static_cast<float>(i), y, w, 28.0f, u, v, u + 14.0f / 256.0f, v + 28.0f / 256.0f);
    }
    glColor4f(1, 1, 1, 1);
}

struct GlModel {
    GLuint vertexBuffer = 0, indexBuffer = 0;
    const Model* model = nullptr;
    std::vector<GLuint> textures;
};

GlModel upload(const Model& m, std::map<std::string, Texture>& cache)
{
    GlModel g;
    g.model = &m;
    glGenBuffers(1, &g.vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, g.vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.vertices.size() * sizeof(float)), m.vertices.data(),
                 GL_STATIC_DRAW);
    glGenBuffers(1, &g.indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * sizeof(std::uint32_t)),
                 m.indices.data(), GL_STATIC_DRAW);
    for (const Subset& s : m.subsets) {
        if (s.texture.empty()) {
            g.textures.push_back(0);
            continue;
        }
        if (!cache.count(s.texture))
            cache[s.texture] = loadJpeg(s.texture, false);
        g.textures.push_back(cache[s.texture].id);
    }
    return g;
}

void drawModel(const GlModel& g, float x, float y)
{
    // The game's camera: eye (0, 0, -15) looking along +z, left-handed;
    // OpenGL looks along -z, so z is mirrored.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScalef(1.0f, 1.0f, -1.0f);
    glTranslatef(x, y, 15.0f);
    glBindBuffer(GL_ARRAY_BUFFER, g.vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indexBuffer);
    const GLsizei stride = 8 * sizeof(float);
    glVertexPointer(3, GL_FLOAT, stride, reinterpret_cast<const void*>(0));
    glNormalPointer(GL_FLOAT, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
    glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const void*>(6 * sizeof(float)));
    for (size_t i = 0; i < g.model->subsets.size(); ++i) {
        const Subset& s = g.model->subsets[i];
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, s.diffuse);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, s.ambient);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, s.emissive);
        if (g.textures[i]) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, g.textures[i]);
        } else {
            glDisable(GL_TEXTURE_2D);
        }
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(s.faceCount * 3), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(static_cast<size_t>(s.faceStart) * 3 * sizeof(std::uint32_t)));
    }
}

}  // namespace

Rate directGlPasses(const Scene& scene, SceneSize size, int passes, unsigned parts)
{
    SDL_GLContext context;
    SDL_Window* window = openWindow(context);
    SDL_GL_SetSwapInterval(0);

    const Texture back = loadJpeg("Data/back.jpg", true);
    const Texture lives = loadJpeg("Data/lives.jpg", true);
    const Texture atlas = glyphAtlas();
    std::map<std::string, Texture> cache;
    const GlModel ship = upload(scene.ship, cache);
    const GlModel enemy = upload(scene.enemy, cache);
    const GlModel bullet = upload(scene.bullet, cache);

    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_CULL_FACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    const GLfloat lightPosition[4] = {0.0f, 2.0f, -5.0f, 1.0f};  // (0, 2, -10) in the camera's space
    const GLfloat lightDiffuse[4] = {2.0f, 2.0f, 2.0f, 0.0f};
    const GLfloat noColour[4] = {0, 0, 0, 0};
    const GLfloat ambient[4] = {5 / 255.0f, 5 / 255.0f, 5 / 255.0f, 1.0f};
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, lightDiffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, noColour);
    glLightfv(GL_LIGHT0, GL_AMBIENT, noColour);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glEnable(GL_LIGHT0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);

    const float fpsColour[4] = {1.0f, 50 / 255.0f, 50 / 255.0f, 1.0f};
    const float hudColour[4] = {50 / 255.0f, 50 / 255.0f, 1.0f, 1.0f};
    float y1 = -400.0f, y2 = -1400.0f;
    const auto enemies = enemyPositions(size.enemies);
    const auto playerShots = playerShotPositions(size.shots);
    const auto enemyShots = enemyShotPositions(size.shots);

    auto frame = [&] {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        glClearColor(0, 0, 0, 1);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        // Pictures and texts: pixels, top-left origin, blended.
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kWidth, kHeight, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        y1 += 0.35f;
        y2 += 0.35f;
        if (y1 > -1000.0f && (parts & kBackground))
            quad(back, 0, y1, static_cast<float>(back.width), static_cast<float>(back.height));
        if (y2 > -1000.0f && (parts & kBackground))
            quad(back, 0, y2, static_cast<float>(back.width), static_cast<float>(back.height));
        if (y1 > 600.0f)
            y1 = -1400.0f;
        if (y2 > 600.0f)
            y2 = -1400.0f;
        if (parts & kTexts) {
            text(atlas, "FPS: 812.345678", 200, 20, fpsColour);
            text(atlas, "Health: 100", 1360, 20, hudColour);
            text(atlas, "Score: 0", 1360, 40, hudColour);
            for (int i = 0; i < 3; ++i)
                quad(lives, 625.0f + 40.0f * static_cast<float>(i), 70.0f, static_cast<float>(lives.width),
                     static_cast<float>(lives.height));
        }
        glDisable(GL_BLEND);

        // Models: the game's projection, lit by its one point light.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        const double f = 1.0 / std::tan(0.7853982 / 2.0), n = 1.0, fa = 100.0;
        const GLdouble p[16] = {f / 1.25, 0, 0, 0, 0, f, 0, 0, 0, 0, (fa + n) / (n - fa), -1, 0, 0, 2 * fa * n / (n - fa), 0};
        glLoadMatrixd(p);
        glEnable(GL_LIGHTING);
        glEnable(GL_DEPTH_TEST);
        if (parts & kModels) {
            drawModel(ship, kShipPosition.x, kShipPosition.y);
            for (const Position& e : enemies)
                drawModel(enemy, e.x, e.y);
            for (const Position& s : playerShots)
                drawModel(bullet, s.x, s.y);
            for (const Position& s : enemyShots)
                drawModel(bullet, s.x, s.y);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        SDL_GL_SwapWindow(window);
    };

    for (int i = 0; i < passes / 10 + 10; ++i)
        frame();
    glFinish();
    const double cpuStart = processCpuSeconds();
    const double threadStart = threadCpuSeconds();
    const unsigned long long callsStart = g_glCalls;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < passes; ++i)
        frame();
    glFinish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = processCpuSeconds() - cpuStart;
    const double thread = threadCpuSeconds() - threadStart;
    const double calls = static_cast<double>(g_glCalls - callsStart);

    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return {passes / seconds, cpu * 1000.0 / passes, thread * 1000.0 / passes, calls / passes};
}

}  // namespace bench
