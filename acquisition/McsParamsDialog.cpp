/*
 * Holds the shared behaviour of the MCS dialogs. showEvent runs the derived Load only until
 * LoadShared has set m_loaded, then focuses the chosen control. LoadShared and ApplyShared move
 * sweeps and peak preset between the fields and their boxes, and the Cancel flag is set by reject
 * and cleared by CloseAccepted and by loading.
 */
#include "McsParamsDialog.h"
#include "MDebug.h"
#include "Vb.h"
#include <QLineEdit>

McsParamsDialog::McsParamsDialog(const QString& objectName, const QString& title, const QString& focusWarning, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_focusWarning(focusWarning) {
    setObjectName(objectName);
    setWindowTitle(title);
}

void McsParamsDialog::MakeParts(const McsDialogLayout& layout) { m_parts = MakeMcsDialogParts(*this, layout); }

void McsParamsDialog::SetFocus(const QString& key) {
    m_focus = McsFocusControl(m_parts, key);
    // An unknown key logs the warning text followed by the key and clears any control chosen
    // earlier.
    if (!m_focus) MDebug::Log(m_focusWarning + key, MDebug::Warning);
}

void McsParamsDialog::LoadShared() {
    m_loaded = true;
    m_cancel = false;
    m_parts.Sweeps->setText(QString::number(m_sweeps));
    m_parts.Peak->setText(QString::number(m_peakPreset));
}

void McsParamsDialog::ApplyShared() {
    m_sweeps = Vb::CLng(Vb::Val(m_parts.Sweeps->text()));
    m_peakPreset = Vb::CLng(Vb::Val(m_parts.Peak->text()));
}

void McsParamsDialog::CloseAccepted() {
    m_cancel = false;
    done(QDialog::Accepted);
}

void McsParamsDialog::reject() {
    // Escape and the close button both reach reject, so Cancel reads true after either.
    m_cancel = true;
    QDialog::reject();
}

void McsParamsDialog::showEvent(QShowEvent* e) {
    // Later shows skip Load, so edits made in the boxes are kept.
    if (!m_loaded) Load();
    QDialog::showEvent(e);
    // A control the dialog disabled (a range that cannot change) does not take the focus.
    if (m_focus && m_focus->isEnabled()) m_focus->setFocus();
}
