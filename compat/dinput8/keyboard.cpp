// DirectInput 8 on SDL2: the DirectInput object and the system keyboard read
// as a 256-byte snapshot. Only the keyboard; no buffered data, no events, no
// exclusive mode beyond its flag. One thread.
#include <dinput.h>

#include <SDL.h>

#include <cstring>

#include "com_object.h"
#include "compat_services.h"
#include "scancodes.h"

const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), 2, 256, 0, nullptr};

namespace {

const DWORD kSnapshotSize = 256;

bool isKeyboardFormat(LPCDIDATAFORMAT format)
{
    return format == &c_dfDIKeyboard ||
           (format->dwSize == c_dfDIKeyboard.dwSize && format->dwDataSize == 256 && format->dwNumObjs == 0);
}

class Keyboard final : public compat::ComObject<IDirectInputDevice8A, IID_IDirectInputDevice8A> {
public:
    Keyboard()
    {
        // Focus changes are seen as SDL pumps them, wherever the pumping
        // happens, so a read after the window lost the foreground fails.
        SDL_InitSubSystem(SDL_INIT_EVENTS);
        SDL_AddEventWatch(&Keyboard::watch, this);
    }

    HRESULT SetDataFormat(LPCDIDATAFORMAT format) override
    {
        if (!format || !isKeyboardFormat(format))
            return DIERR_INVALIDPARAM;
        if (acquired_)
            return DIERR_ACQUIRED;
        formatSet_ = true;
        return DI_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override
    {
        const bool exclusive = flags & DISCL_EXCLUSIVE, shared = flags & DISCL_NONEXCLUSIVE;
        const bool foreground = flags & DISCL_FOREGROUND, background = flags & DISCL_BACKGROUND;
        if (exclusive == shared || foreground == background)
            return DIERR_INVALIDPARAM;
        // The platform refuses exclusive background use of the keyboard.
        if (exclusive && background)
            return E_NOTIMPL;
        if (foreground && !IsWindow(window))
            return E_HANDLE;
        if (acquired_)
            return DIERR_ACQUIRED;
        window_ = window;
        foreground_ = foreground;
        return DI_OK;
    }

    HRESULT Acquire() override
    {
        if (!formatSet_)
            return DIERR_INVALIDPARAM;
        if (acquired_)
            return DI_NOEFFECT;
        pump();
        if (foreground_ && !windowHasFocus())
            return DIERR_OTHERAPPHASPRIO;
        lost_ = false;
        acquired_ = true;
        return DI_OK;
    }

    HRESULT Unacquire() override
    {
        lost_ = false;
        if (!acquired_)
            return DI_NOEFFECT;
        acquired_ = false;
        return DI_OK;
    }

    HRESULT GetDeviceState(DWORD size, LPVOID data) override
    {
        if (!data || size != kSnapshotSize)
            return DIERR_INVALIDPARAM;
        pump();
        // The watch may have missed a loss (say, the window went away).
        if (acquired_ && foreground_ && !windowHasFocus())
            loseAcquisition();
        if (lost_) {
            lost_ = false;
            return DIERR_INPUTLOST;
        }
        if (!acquired_)
            return DIERR_NOTACQUIRED;

        // The keys down at this moment, as the platform's immediate data
        // gives them: a key pressed and released since the last read is not
        // seen.
        auto* snapshot = static_cast<BYTE*>(data);
        std::memset(snapshot, 0, kSnapshotSize);
        int count = 0;
        const Uint8* keys = SDL_GetKeyboardState(&count);
        for (int scancode = 0; scancode < count && scancode < SDL_NUM_SCANCODES; ++scancode)
            if (keys[scancode] && dinput8::kDikFromScancode[scancode])
                snapshot[dinput8::kDikFromScancode[scancode]] = 0x80;
        return DI_OK;
    }

private:
    ~Keyboard() override
    {
        SDL_DelEventWatch(&Keyboard::watch, this);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }

    // The message pump of the pass has brought the keys in where it ran.
    void pump() { compatPumpEventsOnce(pumpsSeen_); }

    SDL_Window* sdlWindow() const { return window_ ? compatWin32SdlWindow(window_) : nullptr; }

    bool windowHasFocus() const
    {
        SDL_Window* window = sdlWindow();
        return window && SDL_GetKeyboardFocus() == window;
    }

    void loseAcquisition()
    {
        acquired_ = false;
        lost_ = true;
    }

    static int SDLCALL watch(void* self, SDL_Event* event)
    {
        static_cast<Keyboard*>(self)->observe(*event);
        return 0;
    }

    void observe(const SDL_Event& event)
    {
        if (!acquired_)
            return;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && foreground_) {
            SDL_Window* window = sdlWindow();
            if (!window || SDL_GetWindowID(window) == event.window.windowID)
                loseAcquisition();
        }
    }

    HWND window_ = nullptr;
    bool foreground_ = false;  // the platform's default level is background
    bool formatSet_ = false;
    bool acquired_ = false;
    bool lost_ = false;
    unsigned long long pumpsSeen_ = 0;
};

class DirectInput final : public compat::ComObject<IDirectInput8A, IID_IDirectInput8A> {
public:
    HRESULT CreateDevice(REFGUID guid, LPDIRECTINPUTDEVICE8A* device, LPUNKNOWN outer) override
    {
        if (!device)
            return DIERR_INVALIDPARAM;
        *device = nullptr;
        if (outer)
            return DIERR_NOAGGREGATION;
        if (guid != GUID_SysKeyboard)
            return DIERR_DEVICENOTREG;
        *device = new Keyboard();
        return DI_OK;
    }

private:
    ~DirectInput() override = default;
};

}  // namespace

HRESULT WINAPI DirectInput8Create(HINSTANCE instance, DWORD version, REFIID iid, LPVOID* out, LPUNKNOWN outer)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (outer)
        return DIERR_NOAGGREGATION;
    if (!instance)
        return DIERR_INVALIDPARAM;
    // An earlier version is "prerelease" to this interface, a later one needs
    // a newer DirectInput, as the platform answers.
    if (version < 0x0800)
        return DIERR_BETADIRECTINPUTVERSION;
    if (version > 0x0800)
        return DIERR_OLDDIRECTINPUTVERSION;
    if (!DirectInput::answers(iid))
        return DIERR_NOINTERFACE;
    *out = static_cast<IDirectInput8A*>(new DirectInput());
    return DI_OK;
}
