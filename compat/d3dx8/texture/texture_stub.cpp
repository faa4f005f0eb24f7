// Placeholder for the texture and sprite family until it lands.
#include <d3dx8.h>

HRESULT WINAPI D3DXCreateSprite(LPDIRECT3DDEVICE8, LPD3DXSPRITE* sprite) { *sprite = nullptr; return E_NOTIMPL; }
HRESULT WINAPI D3DXCreateTextureFromFileA(LPDIRECT3DDEVICE8, LPCSTR, LPDIRECT3DTEXTURE8* texture) { *texture = nullptr; return E_NOTIMPL; }
HRESULT WINAPI D3DXCreateTextureFromFileExA(LPDIRECT3DDEVICE8, LPCSTR, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, DWORD, DWORD, D3DCOLOR, D3DXIMAGE_INFO*, PALETTEENTRY*, LPDIRECT3DTEXTURE8* texture) { *texture = nullptr; return E_NOTIMPL; }
