// Placeholder for the device layer until it lands.
#include <d3d8.h>
#include <compat_hooks.h>

IDirect3D8* WINAPI Direct3DCreate8(UINT) { return nullptr; }

HRESULT compatReadLastFrame(IDirect3DDevice8*, std::vector<DWORD>&, UINT&, UINT&) { return E_NOTIMPL; }
