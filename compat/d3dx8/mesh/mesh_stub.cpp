// Placeholder for the mesh family until it lands.
#include <d3dx8.h>

HRESULT WINAPI D3DXCreateBuffer(DWORD, LPD3DXBUFFER* buffer) { *buffer = nullptr; return E_NOTIMPL; }
HRESULT WINAPI D3DXCreateMeshFVF(DWORD, DWORD, DWORD, DWORD, LPDIRECT3DDEVICE8, LPD3DXMESH* mesh) { *mesh = nullptr; return E_NOTIMPL; }
HRESULT WINAPI D3DXLoadMeshFromX(LPCSTR, DWORD, LPDIRECT3DDEVICE8, LPD3DXBUFFER*, LPD3DXBUFFER*, PDWORD, LPD3DXMESH* mesh) { *mesh = nullptr; return E_NOTIMPL; }
HRESULT WINAPI D3DXComputeNormals(LPD3DXBASEMESH, const DWORD*) { return E_NOTIMPL; }
HRESULT WINAPI D3DXComputeBoundingSphere(PVOID, DWORD, DWORD, D3DXVECTOR3*, float*) { return E_NOTIMPL; }
UINT WINAPI D3DXGetFVFVertexSize(DWORD) { return 0; }
