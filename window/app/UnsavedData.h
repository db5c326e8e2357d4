#pragma once
// The one question before curves that hold unsaved data are lost: the window's close and every
// command that replaces the measurement (New Measurement, Load Measurement, Open) ask it alike,
// each with its own closing line and caption. Unsaved are the curves (items keyed "Plot-...")
// that changed since they were last saved.
#include <QString>
#include <QStringList>

class AFMain;

namespace UnsavedData {
// The captions of the unsaved curves, in tree order.
QStringList Names(const AFMain& w);
// "The following data is unsaved:", a blank line, one line per curve (eight blanks and its
// caption), a blank line and `question`; empty when nothing is unsaved.
QString Question(const AFMain& w, const QString& question);
// Asks the question (Yes/No) under `title` when something is unsaved. True when nothing is
// unsaved or the user answered Yes: the caller may let the data go.
bool MayDiscard(const AFMain& w, const QString& question, const QString& title);
}
