/*
 * Builds the Preferences page: two check boxes whose toggles mark their settings groups as
 * changed, and a button that writes straight to the store. Fill reads the two stored Booleans,
 * with graph highlighting defaulting on and Y-zoom disabling defaulting off.
 */
#include "SettingsPrefsPage.h"
#include "FSettings.h"
#include "SettingsStore.h"
#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

SettingsPrefsPage::SettingsPrefsPage(FSettings& dialog, QWidget* parent) : QFrame(parent), m_dialog(dialog) {
    auto* layout = new QVBoxLayout(this);
    chkHighlight = new QCheckBox(QStringLiteral("Turn on graph highlighting during acquire"), this);
    chkHighlight->setObjectName(QStringLiteral("chkHighlight"));
    chkSSYZoomDisable = new QCheckBox(QStringLiteral("Disable Y-axis auto-zoom in Steady State and GSS modes"), this);
    chkSSYZoomDisable->setObjectName(QStringLiteral("chkSSYZoomDisable"));
    cmdClearDoNotShow = new QPushButton(QStringLiteral("Clear all \"do not show\" flags"), this);
    cmdClearDoNotShow->setObjectName(QStringLiteral("cmdClearDoNotShow"));
    // The window has no default button: Return in a field must not clear the flags.
    cmdClearDoNotShow->setAutoDefault(false);
    cmdClearDoNotShow->setToolTip(QStringLiteral("Show the additional instructions windows again"));
    layout->addWidget(chkHighlight);
    layout->addWidget(chkSSYZoomDisable);
    layout->addSpacing(12);
    layout->addWidget(cmdClearDoNotShow, 0, Qt::AlignLeft);
    layout->addStretch(1);
    // These lambdas only flag the group; the checked state is read back elsewhere when the dialog
    // saves.
    connect(chkHighlight, &QCheckBox::toggled, this, [this] { m_dialog.MarkChanged(SettingsGroup::GraphHighlight); });
    connect(chkSSYZoomDisable, &QCheckBox::toggled, this, [this] { m_dialog.MarkChanged(SettingsGroup::DisableYZoom); });
    connect(cmdClearDoNotShow, &QPushButton::clicked, this, &SettingsPrefsPage::ClearDoNotShow);
}

void SettingsPrefsPage::Fill() {
    chkHighlight->setChecked(SettingsStore::ReadBool(QStringLiteral("Settings"), QStringLiteral("GraphHighlight"), true));
    chkSSYZoomDisable->setChecked(SettingsStore::ReadBool(QStringLiteral("Settings"), QStringLiteral("DisableYZoom"), false));
}

void SettingsPrefsPage::ClearDoNotShow() {
    // Both flags are written at once rather than through MarkChanged, so they stay cleared even if
    // the dialog is then cancelled. SaveBool stores each one as the word False.
    SettingsStore::SaveBool(QStringLiteral("Settings\\TRES"), QStringLiteral("DoNotShow"), false);
    SettingsStore::SaveBool(QStringLiteral("Settings\\SMART"), QStringLiteral("DoNotShowWarning"), false);
}
