// The subset of the D3DX 8.1 utility library that the game uses: math,
// buffers, .x meshes, textures from image files, the sprite and the font.
// Implemented in compat/d3dx8 on top of the Direct3D 8 device.
#pragma once

#include <d3d8.h>
#include <d3dx8math.h>
#include <d3dx8core.h>
#include <d3dx8mesh.h>
#include <d3dx8tex.h>
