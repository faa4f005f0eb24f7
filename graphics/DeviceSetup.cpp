// Start-up of the graphics: the Direct3D object and device, every asset in
// its fixed order, the keyboard and game controllers, and the render state
// held for the whole run.
#include "game/Game.h"
#include "graphics/PresentParameters.h"

#include <string>

const Vector3 g_cameraEye = {0.0f, 0.0f, -15.0f};
const Vector3 g_cameraTarget = {0.0f, 0.0f, 0.0f};

namespace {

D3DXVECTOR3 toD3DX(const Vector3& v)
{
    return D3DXVECTOR3(v.x, v.y, v.z);
}

// The loop, which handles close requests, cannot run until every asset is
// in; between loads, the messages that came meanwhile are handled, so a
// close request (or a signal the platform makes one) ends start-up after
// the asset in hand (or a model's texture file in hand), in the same order
// as a close in play.
bool closeRequestedWhileLoading()
{
    MSG message;
    while (g_quitRequested == 0 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return g_quitRequested != 0;
}

}  // namespace

D3DPRESENT_PARAMETERS gamePresentParameters(HWND window, D3DFORMAT displayFormat)
{
    D3DPRESENT_PARAMETERS presentParameters;
    ZeroMemory(&presentParameters, sizeof(presentParameters));
    presentParameters.BackBufferWidth = 0;
    presentParameters.BackBufferHeight = 0;
    presentParameters.BackBufferFormat = displayFormat;
    presentParameters.BackBufferCount = 1;
    presentParameters.MultiSampleType = D3DMULTISAMPLE_NONE;
    presentParameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    presentParameters.hDeviceWindow = window;
    presentParameters.Windowed = TRUE;
    presentParameters.EnableAutoDepthStencil = TRUE;
    presentParameters.AutoDepthStencilFormat = D3DFMT_D16;
    return presentParameters;
}

void Game::createDevice()
{
    direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!direct3d)
        fatalError("Error Creating Direct3D");

    D3DDISPLAYMODE displayMode;
    if (FAILED(direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &displayMode)))
        fatalError("Error while getting display mode\n");

    D3DPRESENT_PARAMETERS presentParameters = gamePresentParameters(window, displayMode.Format);
    if (FAILED(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                      D3DCREATE_SOFTWARE_VERTEXPROCESSING, &presentParameters, &g_device)))
        fatalError("Error creating device\n");

    // A missing or unreadable asset ends start-up with a message naming the
    // file, rather than drawing garbage or crashing later.
    // Each load says whether start-up goes on.
    const auto loadModel = [this](MeshModel& model, const char* fileName) {
        model.load(g_device, fileName, closeRequestedWhileLoading);
        if (!model.mesh)
            fatalError(("Error loading " + std::string(fileName)).c_str());
        return !closeRequestedWhileLoading();
    };
    if (!loadModel(shipModel, "Data/ship.x") || !loadModel(enemyModel, "Data/enemy1.x") ||
        !loadModel(bulletModel, "Data/bullet.x"))
        return;

    textLabel.create(g_device);
    spriteRenderer.create(g_device);

    const auto loadPicture = [this](SpriteImage& image, const char* fileName, D3DCOLOR colorKey) {
        image.load(g_device, fileName, colorKey);
        if (!image.texture)
            fatalError(("Error loading " + std::string(fileName)).c_str());
        return !closeRequestedWhileLoading();
    };
    if (!loadPicture(introImage, "Data/intro.jpg", 0xFF92260D) ||
        !loadPicture(backgroundImage, "Data/back.jpg", 0xFFFFFFFF))
        return;
    const UINT height = backgroundImage.getImageInfo().Height;
    backgroundImage.setPosition(0.0f, static_cast<float>(kWindowHeight) - static_cast<float>(height));
    backgroundImage.setSecondPosition(0.0f, backgroundImage.getPosition().y - static_cast<float>(height));

    if (!loadPicture(livesImage, "Data/lives.jpg", 0xFFFFFFFF))
        return;
    livesImage.setPosition(625.0f, 70.0f);

    keyboard.create(window);
    gamepad.create();

    state = Intro;
}

void Game::setCamera()
{
    const D3DXVECTOR3 eye = toD3DX(g_cameraEye);
    const D3DXVECTOR3 at = toD3DX(g_cameraTarget);
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    g_device->SetTransform(D3DTS_VIEW, &view);
}

void Game::setupScene()
{
    fireCooldown = 0;

    player.moveBy(0.0f, -5.0f);
    player.sphere.setRadius(static_cast<float>(shipModel.getBoundingRadius() * 0.5));

    g_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    g_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    g_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    g_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);

    g_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    g_device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_NONE);
    g_device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_NONE);

    ZeroMemory(&light, sizeof(light));
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = {2.0f, 2.0f, 2.0f, 0.0f};
    light.Position = {0.0f, 2.0f, -10.0f};
    light.Range = 1000.0f;
    light.Attenuation0 = 1.0f;
    g_device->SetLight(0, &light);
    g_device->LightEnable(0, TRUE);

    g_device->SetRenderState(D3DRS_LIGHTING, TRUE);
    g_device->SetRenderState(D3DRS_AMBIENT, 0x00050505);
    g_device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);

    setCamera();
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, 0.7853982f, 1.25f, 1.0f, 100.0f);
    g_device->SetTransform(D3DTS_PROJECTION, &projection);
}
