// Found instead of the system's GL/glext.h by every file outside the device
// layer's backend (compat/d3d8/gl_*): only the backend reaches OpenGL.
#error "only the device layer's backend (compat/d3d8/gl_*) includes OpenGL headers"
