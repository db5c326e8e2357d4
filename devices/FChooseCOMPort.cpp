/*
 * Builds the modal port picker. The constructor lays out a label, a non-editable combo box and
 * OK/Cancel, then Load fills the combo. Load adds each port the manager enumerates that is not
 * assigned, and stores the port number as the item's data. OK copies the current item's data into
 * the selected port and accepts; Cancel, Esc and the close box all reach reject, which marks the
 * dialog cancelled. When nothing is free, the combo shows a "None" entry without data, so
 * OfferedPorts returns empty. A private manager is created only when the caller passes none, and
 * the dialog owns it.
 */
#include "FChooseCOMPort.h"
#include "CCOMPortManager.h"
#include "MDebug.h"
#include "MGlobalsFatal.h"
#include "Prompt.h"
#include "ScreenshotRegistry.h"
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using MDebug::Log;

// The flags give a title bar with only a close box; the fixed-size hint works with the layout
// constraint below so the dialog cannot be resized.
FChooseCOMPort::FChooseCOMPort(ICOMPortManager* ports, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_ports(ports)
{
    setObjectName(QStringLiteral("FChooseCOMPort"));
    setWindowTitle(QStringLiteral("Choose a COM port"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    setFont(font);
    m_label = new QLabel(QStringLiteral("Available, free COM ports:"), this);
    m_list = new QComboBox(this);
    m_list->setEditable(false);
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    // SetFixedSize pins the dialog to its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(m_ok, &QPushButton::clicked, this, [this] { ButtonClick(ButtonOK); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { ButtonClick(ButtonCancel); });
    // Load runs last because it fills m_list and sets the defaults on m_ok and m_cancel, which
    // must already exist.
    Load();
}

FChooseCOMPort::~FChooseCOMPort() = default;

void FChooseCOMPort::Load()
{
    m_cancelled = false;
    if (!m_ports) {
        Log(QStringLiteral("FChooseCOMPort.Form_Load: the COM port manager object has not been created!  I'll create it now, "
                           "but the results might not be complete."),
            MDebug::Warning);
        // m_ownPorts keeps the fallback manager alive for the dialog's lifetime; m_ports only
        // borrows it, just as it borrows a caller's manager.
        m_ownPorts = std::make_unique<CCOMPortManager>();
        m_ports = m_ownPorts.get();
    }
    // GetFirstPort and GetNextPort act as a cursor that ends at -1. With the screenshot manager
    // below, this visits 1, 3 and 4 and offers COM1 and COM4, with data 1 and 4.
    for (int p = m_ports->GetFirstPort(); p != -1; p = m_ports->GetNextPort()) {
        if (!m_ports->IsPortAssigned(p))
            m_list->addItem(QStringLiteral("COM%1").arg(p), p);
    }
    // With at least one real port, the first is preselected and Enter presses OK.
    if (m_list->count() > 0) {
        m_list->setCurrentIndex(0);
        m_ok->setDefault(true);
        return;
    }
    Log(QStringLiteral("FChooseCOMPort.Form_Load: there are no COM ports on this PC!"), MDebug::Warning);
    Ui::Prompt::Current().MsgBox(QStringLiteral("There are no available COM ports on this PC!"), Ui::Exclamation);
    m_ok->setEnabled(false);
    // The "None" item carries no item data, which is how OfferedPorts tells it apart from a real
    // port.
    m_list->addItem(QStringLiteral("None"));
    m_list->setCurrentIndex(0);
    m_list->setEnabled(false);
    m_ok->setDefault(false);
    m_cancel->setDefault(true);
}

QList<int> FChooseCOMPort::OfferedPorts() const
{
    QList<int> ports;
    for (int i = 0; i < m_list->count(); ++i) {
        const QVariant port = m_list->itemData(i);
        if (port.isValid())
            ports.append(port.toInt());
    }
    return ports;
}

void FChooseCOMPort::ButtonClick(int index)
{
    switch (index) {
    case ButtonOK:
        // currentData holds the port number that Load stored with the item.
        m_selectedPort = m_list->currentData().toInt();
        accept();
        break;
    case ButtonCancel:
        reject();
        break;
    default:
        // Only the two enum values are wired to buttons; any other index is logged as critical and
        // handed to MGlobals::FatalError.
        Log(QStringLiteral("FChooseCOMPort.cmdButton_Click: Case Else, Index = %1").arg(index), MDebug::Critical);
        MGlobals::FatalError(QString());
    }
}

// Cancel, Esc and the close box all end here.
void FChooseCOMPort::reject()
{
    // The flag is set before QDialog::reject, so it is already true when the dialog's result is
    // delivered.
    m_cancelled = true;
    QDialog::reject();
}

namespace {
// A computer with COM1, COM3 and COM4 where the hub already holds COM3.
class ScreenshotPorts : public AbsentCOMPortManager {
public:
    bool IsPortValid(int port) const override { return port == 1 || port == 3 || port == 4; }
    bool IsPortAssigned(int port) const override { return port == 3; }
    int GetFirstPort() override { return m_last = 1; }
    // The sequence runs 1, 3, 4, then -1, matching IsPortValid. Calling it before GetFirstPort
    // returns -1, because m_last starts at -1.
    int GetNextPort() override { return m_last = (m_last == 1 ? 3 : m_last == 3 ? 4 : -1); }

private:
    int m_last = -1;
};

[[maybe_unused]] const bool kFChooseCOMPortScreenshot = ScreenshotRegistry::Register(QStringLiteral("FChooseCOMPort"), []() -> QWidget* {
    // The manager is static so that it outlives every dialog the factory makes, since the dialog
    // only borrows it.
    static ScreenshotPorts ports;
    return new FChooseCOMPort(&ports);
});
} // namespace
