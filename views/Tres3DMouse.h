#pragma once
// The TRES 3-D view's mouse: a drag rotates the surface; with Shift it moves the graph within
// its frame, with Alt it zooms; the wheel zooms as well (the stock handler's). It works on the
// scene's active camera only, so it is driven without OpenGL by giving it a scene of its own.
#include <QPoint>
#include <QtDataVisualization/Q3DInputHandler>

class Tres3DMouse : public Q3DInputHandler {
public:
    // Degrees of rotation per pixel dragged.
    static constexpr float kDegreesPerPixel = 0.5f;

    using Q3DInputHandler::Q3DInputHandler;

    void mousePressEvent(QMouseEvent* event, const QPoint& pos) override;
    void mouseReleaseEvent(QMouseEvent* event, const QPoint& pos) override;
    void mouseMoveEvent(QMouseEvent* event, const QPoint& pos) override;

    bool Dragging() const { return m_dragging; }

private:
    bool m_dragging = false;
    QPoint m_last;
};
