/*
 * Builds the banner frame: a 32-pixel icon in a fixed 36 by 36 label held to the top, beside a
 * word-wrapped text label that takes all the spare width. Autofill with a white Window colour and
 * black text paints the band whatever the parent's palette is.
 */
#include "DialogBanner.h"
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>

QFrame* MakeDialogBanner(QWidget* parent, const QString& iconPath, const QString& text) {
    auto* banner = new QFrame(parent);
    banner->setObjectName(QStringLiteral("banner"));
    banner->setAutoFillBackground(true);
    QPalette pal = banner->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    banner->setPalette(pal);
    banner->setFrameShape(QFrame::StyledPanel);
    auto* icon = new QLabel(banner);
    icon->setPixmap(QIcon(iconPath).pixmap(32, 32));
    icon->setFixedSize(36, 36);
    auto* label = new QLabel(text, banner);
    label->setObjectName(QStringLiteral("lblBanner"));
    label->setWordWrap(true);
    auto* layout = new QHBoxLayout(banner);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(10);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    return banner;
}
