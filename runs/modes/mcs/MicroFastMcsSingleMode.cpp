/*
 * Sets up Fast MCS at one microscope point. Init reads the card's simulated values, then builds
 * the microscope single tree and a photo node with no photo at 0,0,0. Clicks on photo or
 * microscope nodes go to the shared set-up.
 */
#include "MicroFastMcsSingleMode.h"
#include "MGlobals.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"

void MicroFastMcsSingleMode::Init(const QString&, qint16) {
    m_card.ReadSimulated();
    InitMicroscopeSingle();
    InitMicroscopePhotoNode(QString(), 0, 0, 0);
}

void MicroFastMcsSingleMode::InitMicroscopePhotoNode(const QString& photo, qint32 ix, qint32 iy, qint32 iz) {
    // The view reacting to the new prompt's selection must not write its values to the card.
    m_initSelect = true;
    m_setUp.InitMicroscopePhotoNode(photo, ix, iy, iz);
    m_initSelect = false;
}

// Only keys that begin with Photo- or equal Micro, in any case, are taken. A missing tree model or
// handle gives an empty key, so the method returns False.
bool MicroFastMcsSingleMode::ClickOwnNode(qint32 hItem) {
    ModeWindow& c = Context();
    const MeasurementTreeState& t = c.Tree();
    const QString key = t.TreeModel && t.TreeModel->Exists(hItem) ? t.TreeModel->Key(hItem) : QString();
    if (!key.startsWith(QStringLiteral("Photo-"), Qt::CaseInsensitive) && key.compare(QStringLiteral("Micro"), Qt::CaseInsensitive) != 0)
        return false;
    // The node becomes current and the active plot is cleared before the set-up answers the click.
    c.Tree().hCurrentItem = hItem;
    c.ClearActivePlot();
    return m_setUp.ClickMicroscopeNode(hItem);
}
