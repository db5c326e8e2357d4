#include "FGraphColours.h"
#include "AppError.h"
#include "MGlobals.h"
#include "MGlobalsSettings.h"
#include "Prompt.h"
#include "TabOrder.h"
#include "Vb.h"
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// ---- Colour dialog seam ---------------------------------------------------------------------

namespace {
IColourDialog* g_colourDialog = nullptr;
}

IColourDialog& IColourDialog::Current() {
    if (g_colourDialog) return *g_colourDialog;
    static QtColourDialog qtDialog;
    return qtDialog;
}

void IColourDialog::Install(IColourDialog* dialog) { g_colourDialog = dialog; }

std::optional<QColor> QtColourDialog::ChooseColour(QWidget* owner, const QString& title, const QColor& initial) {
    QColorDialog dialog(initial, owner);
    dialog.setWindowTitle(title);
    dialog.setOption(QColorDialog::DontUseNativeDialog, true);
    // Through the prompt seam, as every wait for the user: what an action under way has set
    // reaches the settings file before the dialog shows.
    if (Ui::Prompt::Current().ShowModal(dialog) != QDialog::Accepted) return std::nullopt;
    const QColor chosen = dialog.selectedColor();
    if (!chosen.isValid()) return std::nullopt;
    return chosen;
}

// ---- Dialog ---------------------------------------------------------------------------------

namespace {
const char* const kKeys[3] = {"PlotAreaColour", "BackgroundColour", "ActiveColour"};
const qint32 kDefaults[3] = {FGraphColours::DefaultPlotAreaColour, FGraphColours::DefaultBackgroundColour,
                             FGraphColours::DefaultActiveColour};

qint32 ReadColourSetting(int index) {
    const QString text = MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"),
                                              QString::fromLatin1(kKeys[index]), kDefaults[index]);
    try {
        return Vb::CLng(text);
    } catch (const AppError&) {
        // A colour that is not a number (edited by hand): show the default rather than fail.
        return kDefaults[index];
    }
}
} // namespace

QColor FGraphColours::FromStoredColour(qint32 value) {
    const quint32 v = static_cast<quint32>(value);
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

qint32 FGraphColours::ToStoredColour(const QColor& colour) {
    const QColor c = colour.toRgb();
    return c.red() + c.green() * 256 + c.blue() * 65536;
}

FGraphColours::FGraphColours(QWidget* owner, IGraphColours* graph)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_graph(graph) {
    setObjectName(QStringLiteral("FGraphColours"));
    setWindowTitle(QStringLiteral("Graph Colours"));

    static const char* const labels[3] = {"Graph Plot Area Colour:", "Background Plot Colour:", "Active Plot Colour:"};
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(QString::fromLatin1(labels[i]), this);
        label->setObjectName(QStringLiteral("lblColour%1").arg(i));
        m_picColour[i] = new QFrame(this);
        m_picColour[i]->setObjectName(QStringLiteral("picColour%1").arg(i));
        m_picColour[i]->setFixedSize(56, 22);
        m_picColour[i]->setAutoFillBackground(true);
        MGlobals::SetWindowEdge(m_picColour[i], true);   // a static edge round each swatch
        m_cmdButton[i + 2] = new QPushButton(QStringLiteral("Change..."), this);
        m_cmdButton[i + 2]->setObjectName(QStringLiteral("cmdButton%1").arg(i + 2));
        label->setBuddy(m_cmdButton[i + 2]);
        connect(m_cmdButton[i + 2], &QPushButton::clicked, this, [this, i] { ChangeClicked(i); });
        grid->addWidget(label, i, 0);
        grid->addWidget(m_picColour[i], i, 1);
        grid->addWidget(m_cmdButton[i + 2], i, 2);
    }

    auto* box = new QDialogButtonBox(this);
    m_cmdButton[0] = box->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    m_cmdButton[1] = box->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    m_cmdButton[0]->setObjectName(QStringLiteral("cmdButton0"));
    m_cmdButton[1]->setObjectName(QStringLiteral("cmdButton1"));
    m_cmdButton[0]->setDefault(true);
    connect(m_cmdButton[0], &QPushButton::clicked, this, &FGraphColours::OkClicked);
    connect(m_cmdButton[1], &QPushButton::clicked, this, &FGraphColours::CancelClicked);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 12);
    layout->setSpacing(14);
    layout->addLayout(grid);
    layout->addWidget(box);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Load.
    m_cancel = false;
    ApplyMessageFont();
    for (int i = 0; i < 3; ++i) SetSwatch(i, FromStoredColour(ReadColourSetting(i)));
    // On the first Change..., not on OK below the three.
    Ui::OpenOnFirstControl(*this);
}

void FGraphColours::ApplyMessageFont() {
    const MGlobals::FontDescription& d = MGlobals::MessageFont;
    if (d.FaceName.isEmpty() || d.Size <= 0) return;   // not known: keep the desktop's font
    QFont f(d.FaceName, d.Size);
    f.setBold(d.Bold);
    f.setItalic(d.Italic);
    for (QWidget* w : findChildren<QWidget*>()) w->setFont(f);
}

void FGraphColours::SetSwatch(int index, const QColor& colour) {
    m_colour[index] = colour;
    QPalette pal = m_picColour[index]->palette();
    pal.setColor(QPalette::Window, colour);
    m_picColour[index]->setPalette(pal);
    m_picColour[index]->setToolTip(colour.name(QColor::HexRgb).toUpper());
}

QColor FGraphColours::SwatchColour(int index) const { return m_colour[index]; }

void FGraphColours::ChangeClicked(int index) {
    if (index < 0 || index > 2) return;
    try {
        const std::optional<QColor> chosen =
            IColourDialog::Current().ChooseColour(this, QStringLiteral("Choose Colour"), m_colour[index]);
        if (chosen && chosen->isValid()) SetSwatch(index, *chosen);
    } catch (...) {
        // Whatever went wrong in the colour dialog leaves the swatch as it was.
    }
}

void FGraphColours::OkClicked() {
    const QString app = QStringLiteral("Kestrova");
    const QString section = QStringLiteral("Settings");
    // The three colours are one write of the settings.
    MGlobals::OneSettingsWrite ok;
    MGlobals::SaveSetting(app, section, QString::fromLatin1(kKeys[PlotArea]), ToStoredColour(m_colour[PlotArea]));
    if (m_graph) m_graph->SetPlotAreaColour(m_colour[PlotArea]);
    MGlobals::SaveSetting(app, section, QString::fromLatin1(kKeys[Background]), ToStoredColour(m_colour[Background]));
    if (m_graph) {
        m_graph->SetPlotTemplateColour(m_colour[Background]);
        m_graph->SetBackgroundPlotColours(m_colour[Background]);
    }
    MGlobals::SaveSetting(app, section, QString::fromLatin1(kKeys[Active]), ToStoredColour(m_colour[Active]));
    if (m_graph) m_graph->SetActivePlotColour(m_colour[Active]);
    ok.End();
    accept();
}

void FGraphColours::CancelClicked() {
    m_cancel = true;
    QDialog::reject();
}

void FGraphColours::reject() { CancelClicked(); }
