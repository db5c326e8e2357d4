// The hardware tree: the model and its binding to tvHardware, the build for a measurement
// mode with the light-source rule, the removal of a group and the enable switch.
#include "HardwareTreeSupport.h"
#include "AFMain_ModeHost.h"
#include "HardwareTreeView.h"
#include "ErrorBoundary.h"
#include "MGlobalsFatal.h"
#include "MGlobalsRoutines.h"
#include "ModeTable.h"
#include <QFile>
#include <QHash>
#include <QTimer>
#include <QTreeWidget>

using namespace HwTree;

namespace {

// The hardware tree's pictures (the image list ilsListBar): the hardware set of the resources,
// else the window's run-time list.
QIcon HardwareIcon(AFMain& w, const QString& key) {
    static QHash<QString, QIcon> cache;
    const auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    const QString path = QStringLiteral(":/icons/hardware/") + key + QStringLiteral(".svg");
    const QIcon icon = QFile::exists(path) ? QIcon(path) : w.IconPicture(key);
    cache.insert(key, icon);
    return icon;
}

} // namespace

HardwareTreeModel& AFMain::HardwareTree() {
    if (!HardwareTreeNodes) {
        HardwareTreeNodes = new HardwareTreeModel(this);
        HardwareTreeNodes->setObjectName(QStringLiteral("HardwareTreeNodes"));
    }
    return *HardwareTreeNodes;
}

void AFMain::BindHardwareTree() {
    HardwareTreeModel& model = HardwareTree();
    if (!tvHardware) return;
    delete tvHardwareView;
    tvHardwareView = new HardwareTreeView(model, *tvHardware, [this](const QString& key) { return HardwareIcon(*this, key); }, tvHardware);
    // A click acts only after a press on a node (fNodeHit); the status bar sets the flag itself.
    // The tree's events are entries from the window system: each runs inside the error boundary.
    connect(tvHardwareView, &HardwareTreeView::NodeMouseDown, this, [this](const QString& key, int) {
        fNodeHit = true;
        ErrorBoundary::Run(QStringLiteral("AFMain.tvHardware_MouseDown"), [&] { tvHardware_MouseDown(key); });
    });
    connect(tvHardwareView, &HardwareTreeView::EmptyAreaMouseDown, this, [this](int) {
        fNodeHit = false;
        ErrorBoundary::Run(QStringLiteral("AFMain.tvHardware_MouseDown"), [&] { tvHardware_MouseDown(QString()); });
    });
    connect(tvHardwareView, &HardwareTreeView::NodeClick, this, [this](const QString& key) {
        ErrorBoundary::Run(QStringLiteral("AFMain.tvHardware_NodeClick"), [&] { tvHardware_NodeClick(key); });
    });
    // Return or Space on the selected node is a press and a click on it: the same steps, and
    // the selection goes afterwards as it does after a click.
    connect(tvHardwareView, &HardwareTreeView::NodeKeyClick, this, [this](const QString& key) {
        fNodeHit = true;
        ErrorBoundary::Run(QStringLiteral("AFMain.tvHardware_MouseDown"), [&] { tvHardware_MouseDown(key); });
        ErrorBoundary::Run(QStringLiteral("AFMain.tvHardware_NodeClick"), [&] { tvHardware_NodeClick(key); });
    });
    StartTavorinTimer();
}

void AFMain::StartTavorinTimer() {
    if (!tmrTavorin) {
        tmrTavorin = new QTimer(this);
        tmrTavorin->setObjectName(QStringLiteral("tmrTavorin"));
        tmrTavorin->setInterval(1000);
        connect(tmrTavorin, &QTimer::timeout, this,
                [this] { ErrorBoundary::Run(QStringLiteral("AFMain.tmrTavorin_Timer"), [this] { tmrTavorin_Timer(); }); });
    }
    if (!tmrTavorin->isActive()) tmrTavorin->start();
}

void AFMain::InitHardwareTree() { BuildHardwareTree(&PresentRow(*this), PresentRow(*this).Number); }

void AFMain::InitHardwareTree(qint32 uMode) { BuildHardwareTree(ModeTable::Find(static_cast<qint16>(uMode)), uMode); }

void AFMain::BuildHardwareTree(const ModeRow* row, qint32 uMode) {
    Log(QStringLiteral("AFMain.InitHardwareTree: ..."));
    HardwareTreeModel& t = HardwareTree();
    if (tvHardware && !tvHardwareView) BindHardwareTree();
    if (tvHardware) MGlobals::SetWindowEdge(tvHardware, true);

    t.Clear();
    HardwareNode& root = t.Add(QString(), QStringLiteral("ROOT"), QStringLiteral("System Hardware"), QStringLiteral("PLUS"));
    root.ExpandedImage = QStringLiteral("MINUS");
    root.Bold = true;
    root.Expanded = true;
    t.NotifyChanged();

    AddOpticsNodes();

    IKVHub& hub = Hub(*this);
    // Rule A: the LED boards answer and the laser does not take their place; rule B ignores
    // the laser.
    const auto ruleA = [&] {
        if (hub.HubPresent() && hub.BrevitaPresent() && !Tavorin(*this).fConnected()) AddBrevitaNodes();
    };
    const auto ruleB = [&] {
        if (hub.HubPresent() && hub.BrevitaPresent()) AddBrevitaNodes();
    };
    if (!row) {
        Log(QStringLiteral("AFMain.InitHardwareTree: Case Else, uMode = ") + QString::number(uMode), 0);
        MGlobals::FatalError(QString());
        return;
    }
    // The mode's groups, in the order the tree shows them.
    const ModeRow::HardwareGroups& g = row->Groups;
    if (g.TCSPC) AddTCSPCNodes();
    if (g.MCS) AddMCSNodes();
    if (g.FastMCS) AddFastMCSNodes();
    if (g.MCA3MCS) AddMCA3MCSNodes();
    if (g.Brevita == 1) ruleA();
    else if (g.Brevita == 2) ruleB();
    if (g.Microscope) MicroscopeNodes();
    if (tvHardwareView) tvHardwareView->EnsureVisible(QStringLiteral("ROOT"));

    // The light-source rule, on the present mode.
    if (LongTDCRange(*this)) {
        RemoveNodeGroup(QStringLiteral("BREVITA"));
        AddChromivoNodes();
    } else {
        RemoveNodeGroup(QStringLiteral("CHROMIVO"));
        if (hub.BrevitaPresent() && PresentRow(*this).LedGroup == ModeRow::LedGroupShown::Always) AddBrevitaNodes();
    }
    // A new measurement's tree shows its captions whole again, whatever width was dragged before.
    LeftPaneSizedByUser = false;
    FitLeftPane();
    Log(QStringLiteral("AFMain.InitHardwareTree: OK"));
}

void AFMain::RemoveNodeGroup(const QString& sGroupKey) {
    Log(QStringLiteral("AFMain.RemoveNodeGroup: sGroupKey = ") + sGroupKey);
    HardwareTreeModel& t = HardwareTree();
    try {
        if (!t.Exists(sGroupKey)) t.Node(sGroupKey);   // raises "not found"
        while (!t.Children(sGroupKey).isEmpty()) t.Remove(t.Children(sGroupKey).first());
        t.Remove(sGroupKey);
        Log(QStringLiteral("AFMain.RemoveNodeGroup: OK"));
    } catch (const AppError&) {
        Log(QStringLiteral("AFMain.RemoveNodeGroup: sGroupKey (") + sGroupKey + QStringLiteral(") does not exist"), 1);
    }
}

// The tree's own Enabled state, whatever the window around it.
bool AFMain::HardwareTreeEnabled() const { return tvHardware ? !tvHardware->testAttribute(Qt::WA_Disabled) : false; }

void AFMain::SetHardwareTreeEnabled(bool enabled) {
    if (tvHardware) tvHardware->setEnabled(enabled);
}

void AFMain::UpdateListBar() {
    Log(QStringLiteral("AFMain.UpdateListBar: deprecated function called.  This function has been replaced by UpdateHardwareTree."), 0);
    MGlobals::FatalError(QString());
}
