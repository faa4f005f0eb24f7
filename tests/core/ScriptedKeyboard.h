// A keyboard device for headless runs: the keys held are set by the test,
// and losing and regaining the foreground behaves as the platform's does
// (reads fail until Acquire succeeds in the foreground). Counts its calls.
#pragma once

#include <dinput.h>

#include <array>
#include <cstring>
#include <initializer_list>

class ScriptedKeyboard final : public IDirectInputDevice8A {
public:
    std::array<BYTE, 256> held{};
    bool foreground = true;
    bool acquired = true;
    bool lostPending = false;
    int readCalls = 0;
    int acquireCalls = 0;
    DWORD lastReadSize = 0;

    void hold(std::initializer_list<int> codes)
    {
        held.fill(0);
        for (int code : codes)
            held[static_cast<std::size_t>(code)] = 0x80;
    }

    // Another window takes the foreground: the device is unacquired and the
    // next read reports the input as lost, later ones as not acquired.
    void loseFocus()
    {
        foreground = false;
        acquired = false;
        lostPending = true;
    }
    void regainFocus() { foreground = true; }

    HRESULT QueryInterface(REFIID, void** object) override
    {
        if (object)
            *object = nullptr;
        return E_NOINTERFACE;
    }
    // The test owns the object; counting is all that is needed.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT SetDataFormat(LPCDIDATAFORMAT) override { return DI_OK; }
    HRESULT SetCooperativeLevel(HWND, DWORD) override { return DI_OK; }
    HRESULT Acquire() override
    {
        ++acquireCalls;
        if (!foreground)
            return DIERR_OTHERAPPHASPRIO;
        acquired = true;
        return DI_OK;
    }
    HRESULT Unacquire() override
    {
        acquired = false;
        return DI_OK;
    }
    HRESULT GetDeviceState(DWORD size, LPVOID data) override
    {
        ++readCalls;
        lastReadSize = size;
        if (!acquired) {
            // Every key "down" in the buffer: a caller that used it anyway
            // would act on it and show up in the test.
            std::memset(data, 0xFF, size);
            if (lostPending) {
                lostPending = false;
                return DIERR_INPUTLOST;
            }
            return DIERR_NOTACQUIRED;
        }
        std::memcpy(data, held.data(), size < held.size() ? size : held.size());
        return DI_OK;
    }
};
