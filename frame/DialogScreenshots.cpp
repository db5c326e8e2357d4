#include "DialogScreenshots.h"
#include "CFlatControl.h"
#include "FAbout.h"
#include "FGraphColours.h"
#include "FInProgress.h"
#include "FPassword.h"
#include "ScreenshotRegistry.h"
#include "UNumeric.h"
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QWidget* NumericRow() {
    auto* d = new QDialog;
    d->setWindowTitle(QStringLiteral("UNumeric"));
    auto* form = new QFormLayout(d);
    static const char* const names[3] = {"Excitation:", "Emission 1:", "Emission 2:"};
    const float values[3] = {375.0f, 532.4f, 610.0f};
    for (int i = 0; i < 3; ++i) {
        auto* n = new UNumeric(d);
        n->SetMinMax(200, 800);
        n->SetUnits(QStringLiteral("nm"));
        n->SetValue(values[i]);
        if (i == 1) {
            n->Model().SetText(QStringLiteral("532.4"));   // as typed and taken with Enter
            n->Model().Accept();
        }
        n->TextBox()->setText(n->Model().Text());
        if (i == 2) n->SetEnabled(false);
        form->addRow(QString::fromLatin1(names[i]), n);
    }
    return d;
}

QWidget* FlatCombo() {
    auto* d = new QDialog;
    d->setWindowTitle(QStringLiteral("Flat combo box"));
    auto* layout = new QFormLayout(d);
    auto* normal = new QComboBox(d);
    auto* hot = new QComboBox(d);
    for (QComboBox* c : {normal, hot}) c->addItems({QStringLiteral("50 ns"), QStringLiteral("100 ns"), QStringLiteral("200 ns")});
    layout->addRow(QStringLiteral("Normal:"), normal);
    layout->addRow(QStringLiteral("Under the pointer:"), hot);
    auto* a = new CFlatControl(d);
    a->Attach(normal);
    auto* b = new CFlatControl(d);
    b->Attach(hot);
    b->SetMouseOver(true);   // as drawn while the pointer is over it
    return d;
}

} // namespace

void RegisterSmallDialogScreenshots() {
    ScreenshotRegistry::Register(QStringLiteral("FInProgress"), [] {
        auto* w = new FInProgress;
        w->SetLabel(QStringLiteral("Initialising the monochromators, please wait..."));
        w->SetCancelEnabled(true);
        return w;
    });
    ScreenshotRegistry::Register(QStringLiteral("FPassword"), [] {
        auto* w = new FPassword;
        w->SetPrompt(QStringLiteral("Enter the password to switch the laser output on."));
        return w;
    });
    ScreenshotRegistry::Register(QStringLiteral("FAbout"), [] { return new FAbout; });
    ScreenshotRegistry::Register(QStringLiteral("FAbout.hub"),
                                 [] { return new FAbout(nullptr, FAbout::HubInfo{true, QStringLiteral("2.14")}); });
    ScreenshotRegistry::Register(QStringLiteral("FGraphColours"), [] { return new FGraphColours; });
    ScreenshotRegistry::Register(QStringLiteral("UNumeric"), [] { return NumericRow(); });
    ScreenshotRegistry::Register(QStringLiteral("CFlatControl"), [] { return FlatCombo(); });
}

// The screenshot tool links this library whole, so this also registers the dialogs when the
// tool does not call the function itself.
[[maybe_unused]] static const bool kRegistered = (RegisterSmallDialogScreenshots(), true);
