#pragma once
// How the 3-D maps (bars and surfaces) present their axes. Left as the graph library makes them,
// the labels lie flat in the planes of the walls and the floor: from any usual viewpoint those on
// one side stand edge-on, those on the far wall show their backs through the bars, and a value
// like "1.26e+04" loses its first digits behind them. Turned towards the viewer, every label and
// title reads upright from wherever the graph is seen.
class QAbstract3DAxis;
class Q3DCamera;
class Q3DTheme;

namespace Graph3DLabels {
// The largest turn the library allows: the labels face the camera at every viewing angle.
inline constexpr float kLabelTurn = 90.0F;
// The viewpoint a map opens at: a little to the left of the front and raised, so that the labels
// along the front and left edges of the floor stand before the bars, and the value labels on the
// back wall rise beside them rather than behind.
inline constexpr float kCameraX = -30.0F;
inline constexpr float kCameraY = 30.0F;
// The whole graph with room around it: the value labels and the axis title on the left wall
// ("1.722", "1.26e+04") stay inside the window's left edge.
inline constexpr float kCameraZoom = 80.0F;
// The labels' type size. The graph draws a label at a height in its own scene that grows with
// the size, so a graph that has less room on the screen (the count-rate surfaces, two side by
// side) needs a larger size for labels that can be read.
inline constexpr int kLabelPointSize = 30;
inline constexpr int kSurfaceLabelPointSize = 100;

// The axis's labels and title turn towards the viewer; its title is shown.
void FaceViewer(QAbstract3DAxis& axis);
// Labels large enough to read over the data, on a background of their own.
void LabelTheme(Q3DTheme& theme, int pointSize = kLabelPointSize);
// The camera at the opening viewpoint.
void OpeningView(Q3DCamera& camera);
}
