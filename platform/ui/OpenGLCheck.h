#pragma once
// Whether the 3-D surfaces (Qt DataVisualization, drawn through OpenGL) can be made here: not on
// an offscreen or minimal platform, nor where no OpenGL context can be made current. Probed once,
// on the first call (from the GUI thread).
namespace OpenGLCheck {
bool Surface3DAvailable();
}
