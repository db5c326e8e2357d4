#include "FSplash.h"
#include "MDebug.h"
#include "MGlobalsStartup.h"
#include "Prompt.h"
#include "ScreenshotRegistry.h"
#include "VersionInfo.h"
#include "WaitUntil.h"
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

int FSplash::LabelPauseMs = 500;

namespace {
QPointer<FSplash> g_splash;
constexpr int kWidth = 480;
constexpr int kHeight = 300;
// The splash stays on top of every window: while a box or dialog of the program is up it
// steps aside, or the box would be hidden behind it and the start-up look frozen.
bool g_steppedAside = false;

void StepAside() {
    if (!g_splash || !g_splash->isVisible()) return;
    g_splash->hide();
    g_steppedAside = true;
}

void StepBack() {
    if (g_steppedAside && g_splash && MGlobals::SplashVisible) {
        g_splash->show();
        g_splash->raise();
    }
    g_steppedAside = false;
}
}

FSplash::FSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      lblProduct(new QLabel(VersionInfo::Title(), this)),
      lblVersion(new QLabel(this)),
      lblStatus(new QLabel(QStringLiteral("Preparing Startup Tasks..."), this)) {
    setObjectName(QStringLiteral("FSplash"));
    setWindowTitle(VersionInfo::Title());
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(kWidth, kHeight);

    lblProduct->setObjectName(QStringLiteral("lblProduct"));
    QFont big = font();
    big.setPointSize(40);
    big.setBold(true);
    lblProduct->setFont(big);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setText(QStringLiteral("v%1.%2").arg(VersionInfo::Major).arg(VersionInfo::Minor));
    QFont versionFont = font();
    versionFont.setPointSizeF(font().pointSizeF() * 1.4);
    versionFont.setBold(true);
    lblVersion->setFont(versionFont);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    for (QLabel* l : {lblProduct, lblVersion, lblStatus}) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, QColor(0x1f, 0x4e, 0x79));
        l->setPalette(pal);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 18);
    layout->addStretch(2);
    layout->addWidget(lblProduct);
    layout->addWidget(lblVersion);
    layout->addStretch(3);
    layout->addWidget(lblStatus);

    // Centred on the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(kWidth / 2, kHeight / 2));
}

FSplash::~FSplash() {
    if (g_splash == this) MGlobals::SplashVisible = false;
}

void FSplash::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    QIcon(QStringLiteral(":/images/about_background.svg")).paint(&p, rect());
    p.setPen(QColor(0x1f, 0x4e, 0x79));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void FSplash::SetLabel(const QString& text) {
    MDebug::LogMessage(QStringLiteral("FSplash.SetLabel: setting label to \"") + text + QStringLiteral("\""), MDebug::Information);
    lblStatus->setText(text);
    lblStatus->repaint();
    if (LabelPauseMs > 0) waitUntil([] { return false; }, nullptr, LabelPauseMs);
}

QString FSplash::Label() const { return lblStatus->text(); }
QString FSplash::VersionText() const { return lblVersion->text(); }

FSplash* FSplash::Current() { return g_splash.data(); }

FSplash* FSplash::ShowSplash() {
    if (!g_splash) g_splash = new FSplash;
    Ui::Prompt::SetStepAside(&StepAside, &StepBack);
    g_splash->show();
    g_splash->raise();
    g_splash->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    MGlobals::SplashVisible = true;
    return g_splash;
}

void FSplash::Unload() {
    if (g_splash) {
        FSplash* splash = g_splash;
        g_splash = nullptr;
        splash->hide();
        delete splash;
    }
    g_steppedAside = false;
    MGlobals::SplashVisible = false;
}

void FSplash::HideForMessage() {
    if (MGlobals::SplashVisible && g_splash) g_splash->hide();
}

void FSplash::ShowAgain() {
    if (MGlobals::SplashVisible && g_splash) g_splash->show();
}

namespace {
[[maybe_unused]] const bool kFSplashScreenshot = ScreenshotRegistry::Register(QStringLiteral("FSplash"), [] {
    auto* w = new FSplash;
    FSplash::LabelPauseMs = 0;
    w->SetLabel(QStringLiteral("Initialising hub devices..."));
    return w;
});
}
