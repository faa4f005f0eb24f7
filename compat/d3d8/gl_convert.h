// Small converters from Direct3D values to GL ones, one per enum crossing.
// A value the layer does not handle is logged once and replaced by a safe
// one, never an error. Backend files only.
#pragma once

#include <d3d8.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

namespace d3d8gl {

GLenum compareFunction(DWORD d3dCmp);
GLenum blendFactor(DWORD d3dBlend);
GLenum blendEquation(DWORD d3dBlendOp);
GLenum textureAddress(DWORD d3dAddress);
GLenum magFilter(DWORD d3dFilter);
GLenum minFilter(DWORD d3dMinFilter, DWORD d3dMipFilter);
GLenum polygonMode(DWORD d3dFill);
GLenum primitiveMode(DWORD d3dPrimitive);
GLenum shadeModel(DWORD d3dShade);
// The combiner function and its scale for a D3DTOP value.
struct CombineOp {
    GLint function;
    GLfloat scale;
    bool usesArg1;
    bool usesArg2;
};
CombineOp combineOp(DWORD d3dTextureOp);
// The combiner source and operand for a D3DTA argument.
struct CombineArg {
    GLint source;
    GLint operand;
};
CombineArg combineArg(DWORD d3dArg, bool forAlpha);

// A D3DCOLOR as GL's four floats, red first, each channel / 255.
void colourToFloats(D3DCOLOR colour, GLfloat out[4]);

// How a D3D texture format is stored and uploaded; false for a format the
// device cannot make.
struct PixelFormat {
    GLint internalFormat;
    GLenum format;
    GLenum type;
};
bool pixelFormat(D3DFORMAT format, PixelFormat& out);

}  // namespace d3d8gl
