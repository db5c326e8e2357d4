/*
 * Shows what a FRAP run found in five value labels that can be selected with the mouse. Each
 * setter stores its value and calls Fill, which rewrites all five labels, so the window is up to
 * date after any setter in any order. The constructor fills the labels once with the defaults:
 * zero counts, bleached and measured both True, and a half time of 0. The static formatters let
 * other text match the window, and the Text getters read the labels back.
 */
#include "FFRAPResults.h"
#include "Vb.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A number as the plain number-to-text conversion writes it: a leading blank for a value that
// is not negative.
QString FrapResultsNumber(qint32 value) {
    // Passed as a 64-bit integer to Vb::CStr, so 1234 gives " 1234" and -5 gives "-5".
    const QString text = Vb::CStr(static_cast<qint64>(value));
    return value >= 0 ? QLatin1Char(' ') + text : text;
}

// The same blank rule for a half time; 0 passes the >= 0 test and so gets the blank too.
QString FrapResultsNumber(float value) {
    const QString text = Vb::CStr(value);
    return value >= 0 ? QLatin1Char(' ') + text : text;
}

} // namespace

FFRAPResults::FFRAPResults(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("FRAP results"));
    setObjectName(QStringLiteral("FFRAPResults"));
    auto* grid = new QGridLayout;
    // Each row puts its caption in column 0 and a new value label in column 1, and writes the
    // label through the reference, so every member pointer is set before Fill runs.
    const auto row = [&](int r, const char* caption, QLabel*& value) {
        grid->addWidget(new QLabel(QString::fromLatin1(caption), this), r, 0);
        value = new QLabel(this);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(value, r, 1);
    };
    row(0, "Initial intensity =", m_lblInitial);
    row(1, "Intensity after bleach =", m_lblMin);
    row(2, "Final intensity =", m_lblFinal);
    row(3, "t 1/2 =", m_lblHalftime);
    row(4, "Recovered fraction", m_lblRecovered);
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // Fill reads all five labels, so it has to come after the rows are built.
    Fill();
}

void FFRAPResults::SetInitialIntensity(qint32 counts) { m_initial = counts; Fill(); }
void FFRAPResults::SetFinalIntensity(qint32 counts) { m_final = counts; Fill(); }
void FFRAPResults::SetMinIntensity(qint32 counts) { m_min = counts; Fill(); }
void FFRAPResults::SetBleached(bool bleached) { m_bleached = bleached; Fill(); }
void FFRAPResults::SetInitialMeasured(bool measured) { m_initialMeasured = measured; Fill(); }
void FFRAPResults::SetHalftime(float seconds) { m_halftime = seconds; Fill(); }

QString FFRAPResults::InitialText() const { return m_lblInitial->text(); }
QString FFRAPResults::FinalText() const { return m_lblFinal->text(); }
QString FFRAPResults::MinText() const { return m_lblMin->text(); }
QString FFRAPResults::HalftimeText() const { return m_lblHalftime->text(); }
QString FFRAPResults::RecoveredText() const { return m_lblRecovered->text(); }

// The 100.0 makes the division floating point, so no whole-number truncation happens: 800 initial
// and 600 final give 75, shown as "75.0 %". An initial of 0 returns "n/a" before any division
// takes place.
QString FFRAPResults::RecoveredFraction(qint32 initial, qint32 finalCounts) {
    if (initial == 0) return QStringLiteral("n/a");
    return RecoveryPercent(100.0 * finalCounts / initial) + QStringLiteral(" %");
}

QString FFRAPResults::RecoveryPercent(double percent) { return Vb::Format(percent, QStringLiteral("0.0")); }

QString FFRAPResults::HalftimeShown(float seconds) {
    // Only the exact value -99 counts as the no-half-time mark. Every other value, 0 and other
    // negatives included, is shown as a number: 2.5 gives " 2.5 s".
    if (seconds == -99.0f) return QStringLiteral("n/a");
    return FrapResultsNumber(seconds) + QStringLiteral(" s");
}

void FFRAPResults::Fill() {
    m_lblInitial->setText(m_initialMeasured ? FrapResultsNumber(m_initial) + QStringLiteral(" counts") : QStringLiteral("n/a"));
    m_lblFinal->setText(FrapResultsNumber(m_final) + QStringLiteral(" counts"));
    // The final intensity is always shown as a number, while the minimum shows only after a
    // bleach.
    m_lblMin->setText(m_bleached ? FrapResultsNumber(m_min) + QStringLiteral(" counts") : QStringLiteral("n/a"));
    m_lblHalftime->setText(HalftimeShown(m_halftime));
    // Nothing recovers without a bleach, and there is no fraction of an intensity not measured.
    m_lblRecovered->setText(m_bleached && m_initialMeasured ? RecoveredFraction(m_initial, m_final) : QStringLiteral("n/a"));
}
