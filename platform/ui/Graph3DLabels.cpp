#include "Graph3DLabels.h"
#include <QtDataVisualization/Q3DCamera>
#include <QtDataVisualization/Q3DTheme>
#include <QtDataVisualization/QAbstract3DAxis>

namespace Graph3DLabels {

void FaceViewer(QAbstract3DAxis& axis) {
    axis.setLabelAutoRotation(kLabelTurn);
    // A fixed title keeps to its wall like the labels did; a free one turns with them.
    axis.setTitleFixed(false);
    axis.setTitleVisible(true);
}

void LabelTheme(Q3DTheme& theme, int pointSize) {
    QFont font = theme.font();
    font.setPointSize(pointSize);
    theme.setFont(font);
    theme.setLabelBackgroundEnabled(true);
}

void OpeningView(Q3DCamera& camera) {
    camera.setCameraPosition(kCameraX, kCameraY, kCameraZoom);
}

}
