#include "OpenGLCheck.h"
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>

namespace OpenGLCheck {

bool Surface3DAvailable() {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
    QOpenGLContext context;
    if (!context.create()) return false;
    QOffscreenSurface surface;
    surface.create();
    return context.makeCurrent(&surface);
}

}
