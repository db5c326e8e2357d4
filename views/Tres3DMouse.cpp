/*
 * Turns left-button drags into moves of the scene's active camera: a press starts the drag and
 * keeps the point, each move applies the step since the last point and keeps the new one, and a
 * release ends it. Other buttons, and moves outside a drag or without a camera, go to the stock
 * handler.
 */
#include "Tres3DMouse.h"
#include <QMouseEvent>
#include <QtDataVisualization/Q3DCamera>
#include <QtDataVisualization/Q3DScene>
#include <algorithm>

void Tres3DMouse::mousePressEvent(QMouseEvent* event, const QPoint& pos) {
    if (event->button() != Qt::LeftButton) return Q3DInputHandler::mousePressEvent(event, pos);
    m_dragging = true;
    m_last = pos;
}

void Tres3DMouse::mouseReleaseEvent(QMouseEvent* event, const QPoint& pos) {
    m_dragging = false;
    Q3DInputHandler::mouseReleaseEvent(event, pos);
}

void Tres3DMouse::mouseMoveEvent(QMouseEvent* event, const QPoint& pos) {
    if (!m_dragging || !scene() || !scene()->activeCamera()) return Q3DInputHandler::mouseMoveEvent(event, pos);
    Q3DCamera* camera = scene()->activeCamera();
    const QPoint d = pos - m_last;
    m_last = pos;
    if (event->modifiers() & Qt::AltModifier) {
        // With Alt, each pixel dragged down lowers the zoom level by one, held within the camera's
        // limits.
        camera->setZoomLevel(std::clamp(camera->zoomLevel() - float(d.y()), camera->minZoomLevel(), camera->maxZoomLevel()));
    } else if (event->modifiers() & Qt::ShiftModifier) {
        // With Shift, the step shrinks as zoom grows (zoom 200 gives a scale of 0.01), and the
        // target stays within -1..1.
        const float scale = 2.0f / std::max(1.0f, camera->zoomLevel());
        QVector3D t = camera->target();
        t.setX(std::clamp(t.x() - float(d.x()) * scale / 100.0f * 2.0f, -1.0f, 1.0f));
        t.setY(std::clamp(t.y() + float(d.y()) * scale / 100.0f * 2.0f, -1.0f, 1.0f));
        camera->setTarget(t);
    } else {
        camera->setXRotation(camera->xRotation() + float(d.x()) * kDegreesPerPixel);
        // The vertical rotation is held to -90..90 degrees; the horizontal one is not clamped.
        camera->setYRotation(std::clamp(camera->yRotation() + float(d.y()) * kDegreesPerPixel, -90.0f, 90.0f));
    }
}
