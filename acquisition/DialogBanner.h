#pragma once
// The white band across the top of a parameter dialog: an icon and a line or two that say what
// the dialog sets. Its text label is named lblBanner.
#include <QString>

class QFrame;
class QWidget;

QFrame* MakeDialogBanner(QWidget* parent, const QString& iconPath, const QString& text);
