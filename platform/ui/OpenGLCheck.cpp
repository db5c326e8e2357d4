#include "OpenGLCheck.h"
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>

namespace OpenGLCheck {

namespace {
bool Probe() {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
    QOpenGLContext context;
    if (!context.create()) return false;
    QOffscreenSurface surface;
    surface.create();
    return context.makeCurrent(&surface);
}
}

bool Surface3DAvailable() {
    // The display a program runs on does not change under it: one probe answers for its life
    // (a context made and dropped again costs a tenth of a second in software).
    static const bool available = Probe();
    return available;
}

}
