/*
 * Builds the shared MCS parameter form on a given dialog and maps hardware-tree keys to its
 * controls. Every widget is created with the dialog, or a frame inside it, as its Qt parent, so
 * the dialog owns and deletes them. The dwell and channel controls come from the layout's two
 * makers; the other controls are fixed and get object names so they can be found by name.
 * MakeMcsDialogParts fills a McsDialogParts by value, and McsFocusControl reads the pointers
 * stored in it.
 */
#include "McsDialogParts.h"
#include "DialogBanner.h"
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Each line edit is parented to the dialog and named from a Latin-1 C string.
QLineEdit* Box(QDialog& dialog, const char* name) {
    auto* box = new QLineEdit(&dialog);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// Fills the six input fields of p; it runs only when WithInputs is set, so otherwise they stay
// null and the frame is left out of the body layout.
void MakeInputs(QDialog& dialog, McsDialogParts& p, const QString& note) {
    p.Inputs = new QGroupBox(QStringLiteral("Input Signals"), &dialog);
    p.Inputs->setObjectName(QStringLiteral("fraInputs"));
    auto* startBox = new QGroupBox(QStringLiteral("Start"), p.Inputs);
    auto* stopBox = new QGroupBox(QStringLiteral("Stop"), p.Inputs);
    // Radio buttons are exclusive only among siblings of the same parent, so each pair sits in its
    // own box and the start and stop choices stay independent.
    p.StartNim = new QRadioButton(QStringLiteral("Fast NIM"), startBox);
    p.StartTtl = new QRadioButton(QStringLiteral("TTL (+2V)"), startBox);
    p.StopNim = new QRadioButton(QStringLiteral("Fast NIM"), stopBox);
    p.StopTtl = new QRadioButton(QStringLiteral("TTL (+2V)"), stopBox);
    auto* startLayout = new QVBoxLayout(startBox);
    startLayout->addWidget(p.StartNim);
    startLayout->addWidget(p.StartTtl);
    auto* stopLayout = new QVBoxLayout(stopBox);
    stopLayout->addWidget(p.StopNim);
    stopLayout->addWidget(p.StopTtl);
    // Start and Stop share row 0; the note spans both columns of row 1.
    auto* inputsLayout = new QGridLayout(p.Inputs);
    inputsLayout->addWidget(startBox, 0, 0);
    inputsLayout->addWidget(stopBox, 0, 1);
    if (!note.isEmpty()) {
        auto* label = new QLabel(note, p.Inputs);
        label->setWordWrap(true);
        inputsLayout->addWidget(label, 1, 0, 1, 2);
    }
}

} // namespace

McsDialogParts MakeMcsDialogParts(QDialog& dialog, const McsDialogLayout& layout) {
    McsDialogParts p;
    auto* banner = MakeDialogBanner(&dialog, QStringLiteral(":/icons/tools/Settings.svg"), layout.BannerText);
    // Both makers must be set, since calling an empty std::function throws std::bad_function_call.
    p.Dwell = layout.MakeDwell();
    p.Units = new QComboBox(&dialog);
    p.Units->setObjectName(QStringLiteral("cboTimebase"));
    p.Channels = layout.MakeChannels();
    p.Sweeps = Box(dialog, "txtSweeps");
    p.Peak = Box(dialog, "txtPeakPreset");
    p.Range = new QLabel(&dialog);
    p.Range->setObjectName(QStringLiteral("lblSweepRange"));
    if (layout.WithInputs) MakeInputs(dialog, p, layout.InputsNote);
    p.OK = new QPushButton(QStringLiteral("&OK"), &dialog);
    // As the default button, OK is pressed by Enter.
    p.OK->setDefault(true);
    p.Cancel = new QPushButton(QStringLiteral("&Cancel"), &dialog);

    auto* dwellRow = new QHBoxLayout;
    // The dwell control takes the stretch so that the unit list keeps its own width.
    dwellRow->addWidget(p.Dwell, 1);
    dwellRow->addWidget(p.Units);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Dwell time:"), dwellRow);
    form->addRow(QStringLiteral("Channels:"), p.Channels);
    form->addRow(QStringLiteral("Sweeps (0 = continuous):"), p.Sweeps);
    form->addRow(QStringLiteral("Peak preset (0 = none):"), p.Peak);
    // An empty caption places the range label under the fields.
    form->addRow(QString(), p.Range);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(p.OK);
    buttons->addWidget(p.Cancel);
    auto* outer = new QVBoxLayout(&dialog);
    // The outer layout has no side margins, so the banner spans the full width; the body adds
    // 10-pixel sides.
    outer->setContentsMargins(0, 0, 0, 8);
    outer->addWidget(banner);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 4, 10, 0);
    body->addLayout(form);
    if (p.Inputs) body->addWidget(p.Inputs);
    body->addLayout(buttons);
    outer->addLayout(body);
    // With SetFixedSize the dialog takes its size hint and cannot be resized, so it grows when the
    // input frame is added.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    return p;
}

QWidget* McsFocusControl(const McsDialogParts& parts, const QString& key) {
    // Keys are matched exactly and case-sensitively; any other key gives null.
    if (key == QLatin1String("MCS_DWELL")) return parts.Dwell;
    if (key == QLatin1String("MCS_CHAN")) return parts.Channels;
    if (key == QLatin1String("MCS_SWEEPS")) return parts.Sweeps;
    if (key == QLatin1String("MCS_PEAK")) return parts.Peak;
    return nullptr;
}
