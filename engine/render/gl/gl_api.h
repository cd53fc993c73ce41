#pragma once
// The one place that includes the OpenGL headers. Everything the renderer
// calls lies in the common subset of OpenGL 3.3 core and OpenGL ES 3.0 /
// WebGL 2, so a browser build swaps only this header and the shader header.
#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>
#else
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#endif
