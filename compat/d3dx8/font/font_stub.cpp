// Placeholder for the font family until it lands.
#include <d3dx8.h>

HRESULT WINAPI D3DXCreateFontIndirect(LPDIRECT3DDEVICE8, const LOGFONTA*, LPD3DXFONT* font) { *font = nullptr; return E_NOTIMPL; }
