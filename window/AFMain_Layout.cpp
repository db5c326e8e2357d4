// The main window's layout: the trees on the left with their splitter, the graph column with
// the information and rate-meter bars, the main status bar, the caption and the icon look-ups.
#include "AFMain.h"
#include "AFMain_ModeHost.h"
#include "ModeRow.h"
#include "ErrorBoundary.h"
#include "AppError.h"
#include "CHSplit.h"
#include "CommandDispatcher.h"
#include "FocusReturn.h"
#include "HardwareTreeModel.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "StatusPanelBar.h"
#include "ToolBarBinding.h"
#include "ToolBarModel.h"
#include "Vb.h"
#include "VersionInfo.h"
#include "WindowPlacement.h"
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLayout>
#include <QPixmap>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// The look-up error of the icon lists, as the log has always shown it.
const QString kElementNotFound = QStringLiteral("Element not found");

// Design size of the window: 15090 by 10590 twips.
constexpr int kDesignWidth = 15090 / CHSplit::TwipsPerPixel;
constexpr int kDesignHeight = 10590 / CHSplit::TwipsPerPixel;
// Starting width of the left pane, in pixels, before any hardware tree is built: FitLeftPane
// then widens it to the tree's captions ("Em Mopol 1: out of beam path") wherever the window's
// size allows.
constexpr int kLeftPaneWidth = 330;
}

AFMain::AFMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("AFMain"));
    setWindowTitle(QStringLiteral("Kestrova"));
    // The trees and the graph have context menus of their own; the window offers none.
    setContextMenuPolicy(Qt::PreventContextMenu);
    resize(kDesignWidth, kDesignHeight);

    for (const QString& key : DesignIconKeys()) ilsIcons1.AddFromResources(key);
    CopyIconsToRunTimeList();

    BuildBar();
    BuildStatusBars();
    BuildLayout();
    BuildCursors();

    tFastMCStimer = new QTimer(this);
    tFastMCStimer->setObjectName(QStringLiteral("tFastMCStimer"));
    tFastMCStimer->setInterval(250);
    connect(tFastMCStimer, &QTimer::timeout, this, &AFMain::oTimer_ThatTime);
    // Runs begin here and the user comes back here after them.
    Ui::FocusHomeIs(this);
}

void AFMain::BuildCursors() {
    imgHandOpen = QCursor(Qt::OpenHandCursor);
    imgHandGrab = QCursor(Qt::ClosedHandCursor);
    imgDrag = QCursor(Qt::SizeAllCursor);
    // The zoom pointer is the zoom tool's magnifier, its hot spot in the middle of the lens.
    const QIcon lens = IconList::LoadToolIcon(QStringLiteral("ZoomXY"));
    if (lens.isNull()) {
        imgZoom = QCursor(Qt::CrossCursor);
    } else {
        const QPixmap pm = lens.pixmap(24, 24);
        imgZoom = QCursor(pm, 10, 10);
    }
}

AFMain::~AFMain() {
    // The binding listens to the tools and widgets; let it go before any of them.
    delete abarBinding;
    abarBinding = nullptr;
}

QStringList AFMain::DesignIconKeys() {
    return {QStringLiteral("ALPHA_BAD"),    QStringLiteral("ALPHA_DISABLED"), QStringLiteral("TEMP_GREEN"),
            QStringLiteral("TEMP_RED"),     QStringLiteral("TEMP_OFF"),       QStringLiteral("ALPHA_OK"),
            QStringLiteral("CROSS"),        QStringLiteral("FOLDER_CLOSED"),  QStringLiteral("FOLDER_OPEN"),
            QStringLiteral("FRAME1"),       QStringLiteral("FRAME2"),         QStringLiteral("FRAME3"),
            QStringLiteral("FRAME4"),       QStringLiteral("HIGREENLED"),     QStringLiteral("HIREDLED"),
            QStringLiteral("SLICE"),        QStringLiteral("IMPORTED"),       QStringLiteral("ISSAVED"),
            QStringLiteral("NEEDSSAVED"),   QStringLiteral("PLOT"),           QStringLiteral("TICK"),
            QStringLiteral("START"),        QStringLiteral("GREENLIGHT"),     QStringLiteral("REDLIGHT"),
            QStringLiteral("NOLIGHT"),      QStringLiteral("MAP2D"),          QStringLiteral("PHOTO"),
            QStringLiteral("MAP3D"),        QStringLiteral("SELECT_POINT")};
}

void AFMain::CopyIconsToRunTimeList() { ilsIcons.CopyFrom(ilsIcons1); }

void AFMain::BuildLayout() {
    picForm = new QWidget(this);
    picForm->setObjectName(QStringLiteral("picForm"));
    auto* formLayout = new QHBoxLayout(picForm);
    formLayout->setContentsMargins(4, 4, 4, 2);
    formLayout->setSpacing(0);

    picFormSplit = new QSplitter(Qt::Horizontal, picForm);
    picFormSplit->setObjectName(QStringLiteral("picFormSplit"));
    picFormSplit->setChildrenCollapsible(false);
    picFormSplit->setHandleWidth(6);
    formLayout->addWidget(picFormSplit);

    // Left pane: the measurement tree above the hardware tree.
    HSplit = new CHSplit(this);
    picLeft = HSplit->CreateHost(picFormSplit);
    tvMain = new QTreeWidget;
    tvMain->setObjectName(QStringLiteral("tvMain"));
    tvMain->setHeaderHidden(true);
    tvMain->setColumnCount(1);
    tvHardware = new QTreeWidget;
    tvHardware->setObjectName(QStringLiteral("tvHardware"));
    tvHardware->setHeaderHidden(true);
    tvHardware->setColumnCount(1);
    // A caption is never cut with "...": the column is as wide as its longest caption and the
    // tree scrolls sideways when the pane is narrower.
    tvHardware->setTextElideMode(Qt::ElideNone);
    tvHardware->header()->setStretchLastSection(false);
    tvHardware->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    HSplit->SetTopPane(tvMain);
    HSplit->SetBottomPane(tvHardware);
    HSplit->SetTopMin(1200);
    HSplit->SetBottomMin(1800);
    HSplit->HostPane()->setStretchFactor(0, 0);  // the bar keeps its place; the lower tree
    HSplit->HostPane()->setStretchFactor(1, 1);  // takes what the window gains or loses
    HSplit->OnDragEnd = [this] { Resize(); };
    picLeft->setMinimumWidth(160);
    picFormSplit->addWidget(picLeft);
    // The windows a run opens beside this one leave the trees free: their working nodes are
    // what the user clicks next.
    WindowPlacement::KeepClearOf(*this, picLeft->objectName());
    // Nor do they cover the information bar: a run's elapsed time, peak and cursor stay in sight.
    WindowPlacement::KeepBelow(*this, QStringLiteral("sbarInfo"));
    // The information bar can have all of the splitter but the trees at their least width: in
    // a narrow window its texts take the room they need from the trees rather than being cut.
    sbarInfo->SetWidest([this] { return picFormSplit->width() - picFormSplit->handleWidth() - picLeft->minimumWidth(); });
    // So can the rate-meter bar below the graph: a count rate cut short reads as another figure.
    sbarRate->SetWidest([this] { return picFormSplit->width() - picFormSplit->handleWidth() - picLeft->minimumWidth(); });

    // Graph column: information bar, graph, rate-meter bar.
    picGraphColumn = new QWidget(picFormSplit);
    picGraphColumn->setObjectName(QStringLiteral("picGraphColumn"));
    auto* column = new QVBoxLayout(picGraphColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    picGraph = new QFrame(picGraphColumn);
    picGraph->setObjectName(QStringLiteral("picGraph"));
    picGraph->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    picGraph->setBackgroundRole(QPalette::Base);
    picGraph->setAutoFillBackground(true);
    auto* graphLayout = new QVBoxLayout(picGraph);
    graphLayout->setContentsMargins(1, 1, 1, 1);
    cwgMain = new QWidget(picGraph);  // stands in until the graph is built
    cwgMain->setObjectName(QStringLiteral("cwgMain"));
    cwgMain->setBackgroundRole(QPalette::Base);
    cwgMain->setAutoFillBackground(true);
    cwgMain->setMinimumSize(200, 150);
    graphLayout->addWidget(cwgMain);
    column->addWidget(sbarInfo);
    column->addWidget(picGraph, 1);
    column->addWidget(sbarRate);
    sbarInfo->setParent(picGraphColumn);
    sbarRate->setParent(picGraphColumn);
    picFormSplit->addWidget(picGraphColumn);
    picFormSplit->setStretchFactor(0, 0);
    picFormSplit->setStretchFactor(1, 1);
    picFormSplit->setSizes({kLeftPaneWidth, kDesignWidth - kLeftPaneWidth});
    connect(picFormSplit, &QSplitter::splitterMoved, this, [this] { LeftPaneSizedByUser = true; });

    setCentralWidget(picForm);
}

void AFMain::BuildStatusBars() {
    using AS = StatusPanel::AutoSize;
    sbarMain = new StatusPanelBar(QStringLiteral("sbarMain"), this);
    sbarMain->setSizeGripEnabled(true);
    sbarMain->AddPanel(QString(), QStringLiteral("Ready"), QString(), true, AS::Spring, 200);
    sbarMain->AddPanel(QStringLiteral("TEMP"), QStringLiteral(" 0 °C "),
                       QStringLiteral("Current water temperature (°C) [disabled]"), false, AS::Contents, 60);
    sbarMain->AddPanel(QStringLiteral("THERMO"), QStringLiteral(" 0 °C "),
                       QStringLiteral("Current sample temperature (°C) [disabled]"), false, AS::Contents, 60);
    sbarMain->AddPanel(QStringLiteral("TCAL"), QStringLiteral("TCal:"), QStringLiteral("Current Time Calibration"),
                       true, AS::Contents, 130);
    sbarMain->AddPanel(QStringLiteral("MEASUREMENT"), QStringLiteral("No Measurement"),
                       QStringLiteral("Current Measurement Mode"), true, AS::Contents, 120);
    sbarMain->AddPanel(QStringLiteral("MCSMODE"), QStringLiteral("Master Mode"), QStringLiteral("The current MCS mode"),
                       false, AS::Contents, 90);
    sbarMain->AddPanel(QStringLiteral("DEADTIME"), QStringLiteral("Deadtime: 000%"),
                       QStringLiteral("DAQ Card Deadtime"), false, AS::Contents, 100);
    // Hidden until something feeds it: the rate meters' TAC ratio, or an MCS run's figure at its
    // peak. A ratio nobody computes would read as a measured 0 %.
    sbarMain->AddPanel(QStringLiteral("ALPHA"), QStringLiteral("000.0%"), QStringLiteral("Alpha (TAC start/stop ratio)"),
                       false, AS::Contents, 70);
    setStatusBar(sbarMain);
    connect(sbarMain, &StatusPanelBar::PanelClick, this, [this](StatusPanel* panel) {
        ErrorBoundary::Run(QStringLiteral("AFMain.sbarMain_PanelClick"), [&] { sbarMain_PanelClick(panel); });
    });

    sbarInfo = new StatusPanelBar(QStringLiteral("sbarInfo"), this);
    // The starting widths keep the panels still while their figures grow a digit; the panels
    // give them up before any text is cut, and the lifetime panel at the end takes what is
    // left (beside the trees at their least width it is the one to give way, its whole text
    // then in its tool tip).
    sbarInfo->AddPanel(QStringLiteral("RT"), QStringLiteral("0.0s elapsed  "), QString(), true, AS::Contents, 100);
    sbarInfo->AddPanel(QStringLiteral("PEAK"), QStringLiteral("Peak: 1;0"), QStringLiteral("Peak Information"), true,
                       AS::Contents, 90);
    sbarInfo->AddPanel(QStringLiteral("CURSOR"), QStringLiteral("Cursor: 1;0"), QStringLiteral("Cursor Position"), true,
                       AS::Contents, 90);
    sbarInfo->AddPanel(QStringLiteral("ZOOM"), QStringLiteral("Zoom X:"), QStringLiteral("Zoom Range"), true,
                       AS::Contents, 110);
    sbarInfo->AddPanel(QStringLiteral("PEAKDIFF"), QStringLiteral("Current Peak Difference: 0cnts "), QString(), false,
                       AS::Contents, 0);
    sbarInfo->AddPanel(QStringLiteral("CYCLES"), QStringLiteral("Cycle 1 of 1"), QString(), false, AS::Contents, 0);
    sbarInfo->AddPanel(QStringLiteral("LIFETIME"), QStringLiteral("FWHM:"), QString(), true, AS::Spring, 60)->SetKeepsTextWhole(true);

    sbarRate = new StatusPanelBar(QStringLiteral("sbarRate"), this);
    for (int i = 1; i <= 6; ++i) {
        // The panels share the bar, each at least as wide as its whole reading where the bar
        // has the room ("Start Rate: 10,000,000" beside five short ones).
        StatusPanel* p = sbarRate->AddPanel(QStringLiteral("RATE%1").arg(i), QStringLiteral("Stopped"), QString(), true,
                                            AS::Spring, 60);
        p->SetKeepsTextWhole(true);
        p->SetTag(QString::number(i));
    }
}

void AFMain::SetGraphWidget(QWidget* graph) {
    if (!graph || graph == cwgMain) return;
    QWidget* old = cwgMain;
    delete picGraph->layout()->replaceWidget(old, graph);  // the old widget's layout item
    graph->setParent(picGraph);
    graph->show();
    cwgMain = graph;
    if (old) old->deleteLater();
}

void AFMain::Resize() {
    if (isMinimized()) return;
    try {
        // The layouts place every pane; the tree splitter re-checks its limits in the new size.
        if (QLayout* l = picForm ? picForm->layout() : nullptr) l->activate();
        FitLeftPane();
        if (sbarInfo) sbarInfo->WidestChanged();
        if (sbarRate) sbarRate->WidestChanged();
        if (HSplit) HSplit->ResizePanes(0);
    } catch (const AppError& e) {
        MDebug::LogMessage(QStringLiteral("AFMain.Form_Resize: resize error, ") + QString::number(e.Number) +
                               QStringLiteral(", ") + e.Description,
                           MDebug::Warning);
    }
}

void AFMain::FitLeftPane() {
    if (!picFormSplit || !picLeft || !tvHardware || LeftPaneSizedByUser) return;
    QList<int> sizes = picFormSplit->sizes();
    if (sizes.size() != 2) return;
    const int total = sizes[0] + sizes[1];
    if (total <= 0) return;
    // The widest caption with its indentation and icon, the tree's frame, a vertical scroll bar
    // (the tree has one as soon as a mode's groups fill it) and the pane's own margins.
    const QMargins margins = picLeft->contentsMargins();
    const int need = static_cast<QAbstractItemView*>(tvHardware)->sizeHintForColumn(0) + 2 * tvHardware->frameWidth() +
                     tvHardware->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tvHardware) + margins.left() +
                     margins.right() + 4;
    const int graphMin = std::max(picGraphColumn ? picGraphColumn->minimumSizeHint().width() : 0,
                                  static_cast<int>(total * (1.0 - LeftPaneMaxShare)));
    const int want = std::min(need, total - graphMin);
    if (want <= sizes[0]) return;
    picFormSplit->setSizes({want, total - want});
}

void AFMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    Resize();
}

void AFMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_shownOnce) return;
    m_shownOnce = true;
    // The panes can be shared out only once the window has its size.
    if (QLayout* l = picForm->layout()) l->activate();
    FitLeftPane();
    HSplit->InitTopOneThird();
}

void AFMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) Activate();
}

// No node selected; the keyboard keeps its place (Qt's current item), so that after a box a
// node opened the next arrow goes on from that node.
void AFMain::Activate() {
    if (!tvHardware) return;
    tvHardware->clearSelection();
}

void AFMain::SetCaption(const QString& text) {
    QString caption = VersionInfo::Title() + QStringLiteral(" v") + QString::number(VersionInfo::Major) +
                      QLatin1Char('.') + QString::number(VersionInfo::Minor) + QStringLiteral(" - ") +
                      VersionInfo::CompanyName();
    if (!text.isEmpty()) caption += QStringLiteral(" - [") + text + QLatin1Char(']');
    setWindowTitle(caption);
}

qint32 AFMain::IconIndex(const QString& key) {
    const int i = ilsIcons.Index(key);
    if (i == 0)
        MDebug::LogMessage(QStringLiteral("AFMain.IconIndex: error number: %1, description: %2, (%3)")
                               .arg(VbErr::ElementNotFound)
                               .arg(kElementNotFound, key),
                           MDebug::Information);
    return i;
}

QIcon AFMain::IconPicture(const QString& key) {
    if (!ilsIcons.Contains(key)) {
        MDebug::LogMessage(QStringLiteral("AFMain.IconPicture: error number: %1, description: %2, (%3)")
                               .arg(VbErr::ElementNotFound)
                               .arg(kElementNotFound, key),
                           MDebug::Information);
        return QIcon();
    }
    return ilsIcons.Icon(key);
}

IconList* AFMain::ImageListHandle() { return &ilsIcons; }

void AFMain::UpdateStatusBar(const QString& sModeStr) {
    const QString text = sModeStr.isEmpty() ? PresentRow(*this).DisplayName() : sModeStr;
    if (StatusPanel* p = sbarMain->Panel(QStringLiteral("MEASUREMENT"))) p->SetText(QLatin1Char(' ') + text + QLatin1Char(' '));
    if (!PresentRow(*this).CounterBoardMcsSettings) return;
    try {
        iMCSMode = Vb::CInt(MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Settings\\MCS"),
                                                 QStringLiteral("Mode"), 1));
    } catch (const AppError&) {
        iMCSMode = -1;  // not a number: shown and logged as an unknown mode
    }
    QString name;
    switch (iMCSMode) {
    case 0: name = QStringLiteral("Handshake Mode"); break;
    case 1: name = QStringLiteral("Master Mode"); break;
    case 2: name = QStringLiteral("Slave Mode"); break;
    default:
        name = QStringLiteral("Unknown Mode");
        MDebug::LogMessage(QStringLiteral("AFMain.UpdateStatusBar: unknown mode for MCS, iMCSMode = ") +
                               QString::number(iMCSMode),
                           MDebug::Warning);
        break;
    }
    if (StatusPanel* p = sbarMain->Panel(QStringLiteral("MCSMODE"))) {
        p->SetText(name);
        p->SetVisible(true);
    }
}

void AFMain::sbarMain_PanelClick(StatusPanel* panel) {
    if (!panel || CardIsRunning()) return;
    const QString key = panel->Key();
    if (key == QStringLiteral("ALPHA")) {
        if (!PresentRow(*this).AlphaClickOpensSettings) return;
        if (Commands) Commands->ShowSettingsAt(4);
    } else if (key == QStringLiteral("TEMP")) {
        if (Commands) Commands->ShowSettingsAt(6);
    } else if (key == QStringLiteral("TCAL")) {
        // A click on the hardware tree's range node, as the mouse would give it.
        const QString node = QStringLiteral("TACRANGE");
        if (!HardwareTreeNodes || !HardwareTreeNodes->Exists(node)) {
            fForceNodeClick = false;
            return;
        }
        // The flag (also called the node-hit flag) lets this one click act without a mouse-down
        // on the tree.
        fForceNodeClick = true;
        tvHardware_NodeClick(node);
    }
}
