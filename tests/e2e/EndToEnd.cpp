#include "ScopedMode.h"
#include "EndToEnd.h"
#include <algorithm>
#include "AFMain_ModeHost.h"
#include "AFMain_MicroScan.h"
#include "AFMain_Tres.h"
#include "MicroScanDocument.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FNewMeasurement.h"
#include "FRQConfig.h"
#include "MRegistryUtil.h"
#include "MTDC.h"
#include "MeasurementTree.h"
#include "MeasurementCaptions.h"
#include "MrvScanMode.h"
#include "ReplyWait.h"
#include "TresDataSet.h"
#include "IQV.h"
#include "StatusPanelBar.h"
#include "TempControllerModels.h"
#include "UnsavedData.h"
#include "WaitUntil.h"
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QEventLoop>
#include <QListWidget>

namespace {

QString EndToEndRead(const char* section, const char* key) {
    return MGlobals::GetSetting(VersionInfo::Title(), QString::fromLatin1(section), QString::fromLatin1(key), QString());
}
bool EndToEndIsTrue(const QString& value) { return value.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0; }

template <typename T>
double EndToEndSum(const VbArray<T>& values) {
    double sum = 0;
    for (const T v : values) sum += double(v);
    return sum;
}

// The counts of a spectrum's or a FRAP curve's table: the steady-state, gated and FRAP tables
// all hold a point's x (wavelength or time) at (0, i) and its counts at (1, i), one point per
// second index. 0 for a table not filled.
template <typename T>
double EndToEndValueRowSum(const VbTable<T>& table) {
    if (table.Dimensions() != 2 || table.LBound(1) > 1 || table.UBound(1) < 1) return 0;
    double sum = 0;
    for (qint32 point = table.LBound(2); point <= table.UBound(2); ++point) sum += double(table(1, point));
    return sum;
}

} // namespace

void EndToEnd::SetUp() {
    MainWindowTest::SetUp();
    RegisterTDCDriver();   // the program's own hub TDC card, not the fixture's recording one
    // Twenty simulated milliseconds for each real one while the event loop runs (unless a row
    // asks for more): the card's 1 ms polls, the runs' waits and the temperature controllers'
    // reply time-outs follow the fake clock (the hub's exchanges keep the real one, each
    // stretched by the fixture's reply factor, kSimulatedDeviceReplyFactor).
    m_pump.setInterval(1);
    m_pump.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_pump, &QTimer::timeout, [this] {
        // While the program waits for a serial device's reply the simulated time holds still:
        // the reply is on its way through the terminal layer, which a loaded machine can slow
        // past a simulated time-out's few real milliseconds. A device that stays silent still
        // times out, once the reply has had its real-time allowance.
        const qint64 replyWaitMs = Serial::ReplyWait::OpenForMs();
        if (replyWaitMs < 0 || replyWaitMs >= kReplyAllowanceMs) {
            clock.AdvanceMs(simulatedMsPerTick);
            // The hub TDC card's transfer comes every 100 ms of real time, some two seconds of
            // this clock, and a loaded machine makes that anything from a few steps of the clock
            // to many: a run to a peak preset (the MRV scan's histograms) then ended with as many
            // more counts, and the widths measured on them followed the machine's load. Its
            // transfer and its look at the peak preset come at every step of the clock while such
            // a run counts, so the run ends at the step its counts reach the preset, whatever the
            // real timers do meanwhile (they find no counts left to fetch).
            if (CDAQCard* card = window ? window->DAQCard : nullptr)
                if (auto* tdc = dynamic_cast<MTDC*>(card->TDCCard()); tdc && tdc->IsRunning() && tdc->PeakPreset() != 0) {
                    tdc->DMAstoreHistogram();
                    tdc->Poll();
                }
        }
        // The window's rate timer is a real-time timer, twenty times too slow for the runs that
        // wait for its refresh on the fake clock (the hub TDC card's steady-state points): its
        // refresh also comes at each of its intervals of the fake clock.
        QTimer* rate = window ? window->tmrBGRate : nullptr;
        if (rate && rate->isActive() && rate->interval() > 0) {
            if (m_rateFromNs == 0) m_rateFromNs = clock.MonotonicNs();
            if (clock.MonotonicNs() - m_rateFromNs >= qint64(rate->interval()) * 1000000) {
                m_rateFromNs = clock.MonotonicNs();
                window->tmrBGRate_Timer();
            }
        } else {
            m_rateFromNs = 0;
        }
        if (m_due && clock.MonotonicNs() >= m_dueNs) {
            const auto action = std::move(m_due);
            m_due = nullptr;
            action();
        }
        WaitUntil::Wake();
    });
}

void EndToEnd::TearDown() {
    m_pump.stop();
    // KV_E2E_LOG=<file> keeps the program's log of a run for whoever looks into a failure.
    if (const QString keep = qEnvironmentVariable("KV_E2E_LOG"); !keep.isEmpty()) {
        QFile::remove(keep);
        QFile::copy(AppPaths::LogFilePath(), keep);
    }
    MainWindowTest::TearDown();
    m_hubPeer.reset();
    m_tempPeer.reset();
    m_tempRelayNear.reset();
    m_tempRelayFar.reset();
    m_hubLine.reset();
    m_tempLine.reset();
    for (const QByteArray& alias : m_aliases) qunsetenv(alias.constData());
    Clock::Install(nullptr);
}

// The simulators scripts/run.sh starts for a configuration, here in-process on their ptys: the
// serial hub (with the detector module when the simulated sample has one) and the temperature
// controller of the configuration's model.
void EndToEnd::ServeSerialPeers() {
    const bool hubOnSerial = EndToEndIsTrue(EndToEndRead("KVHub", "Present")) && EndToEndRead("DAQCard", "Type") != QStringLiteral("4");
    const QString hubPort = EndToEndRead("KVHub", "Port");
    if (hubOnSerial && !hubPort.isEmpty()) {
        m_hubLine = std::make_unique<Serial::PtyPeer>();
        ASSERT_TRUE(m_hubLine->Open()) << m_hubLine->LastError().toStdString();
        m_hubModel = std::make_unique<SimHubModel>(7);
        m_hubModel->SetDelayScale(0);
        m_hubModel->SetDetectorModulePresent(EndToEndIsTrue(EndToEndRead("Simulation", "MRVPresent")), false);
        m_hubPeer = std::make_unique<SimHubPeer>(*m_hubModel, *m_hubLine);
        m_aliases << "KESTROVA_COM" + hubPort.toLatin1();
        qputenv(m_aliases.back().constData(), m_hubLine->SlavePath().toLocal8Bit());
    }
    // The controller is the configuration's model of the model table, on its own subsection's port.
    const TempControllerModel* tempModel = TempControllerModels::OfType(EndToEndRead("Settings\\TempControl", "Type").toInt());
    const QString tempPort = tempModel ? MGlobals::GetSetting(VersionInfo::Title(), tempModel->Subsection(), QStringLiteral("Port"), QString()) : QString();
    if (EndToEndIsTrue(EndToEndRead("Settings", "TempPresent")) && tempModel && !tempPort.isEmpty()) {
        m_tempLine = std::make_unique<Serial::PtyPeer>();
        ASSERT_TRUE(m_tempLine->Open()) << m_tempLine->LastError().toStdString();
        // The controller as kestrova-tempsim ships it.
        m_tempModel = std::make_unique<SimTempModel>();
        Serial::ByteLink* controllerEnd = m_tempLine.get();
        if (tempRequestDelayMs > 0) {
            auto [near, far] = Serial::LoopbackLink::MakePair();
            m_tempRelayNear = std::move(near);
            m_tempRelayFar = std::move(far);
            m_tempRelayNear->Open();
            m_tempRelayFar->Open();
            QObject::connect(m_tempLine.get(), &Serial::ByteLink::ReadyRead, m_tempRelayNear.get(), [this] {
                const QByteArray request = m_tempLine->Read();
                QTimer::singleShot(tempRequestDelayMs, m_tempRelayNear.get(), [this, request] { m_tempRelayNear->Write(request); });
            });
            QObject::connect(m_tempRelayNear.get(), &Serial::ByteLink::ReadyRead, m_tempLine.get(),
                             [this] { m_tempLine->Write(m_tempRelayNear->Read()); });
            controllerEnd = m_tempRelayFar.get();
        }
        SimTempPeerOptions options;
        options.CryostatModel = EndToEndRead("Settings\\TempControl\\Cryostat", "Model") == QStringLiteral("2") ? 2 : 1;
        m_tempPeer = SimTempPeers::Make(QLatin1String(tempModel->SimKind), *m_tempModel, *controllerEnd, options);
        ASSERT_TRUE(m_tempPeer) << "no simulated controller for " << tempModel->SimKind;
        m_aliases << "KESTROVA_COM" + tempPort.toLatin1();
        qputenv(m_aliases.back().constData(), m_tempLine->SlavePath().toLocal8Bit());
    }
}

void EndToEnd::Launch(const QString& file, const std::function<void()>& beforeLoad) {
    ASSERT_TRUE(MRegistryUtil::LoadRegFile(TestMain::SourceDir() + QStringLiteral("/resources/Config/") + file)) << file.toStdString();
    if (beforeLoad) beforeLoad();
    ServeSerialPeers();
    if (HasFatalFailure()) return;
    window = std::make_unique<AFMain>();
    host = std::make_unique<MainWindowHost>(*window, MainWindowObjects::Defaults());
    host->EndProgram = [](int code) { throw ProgramEnd{code}; };
    FSplash::ShowSplash();
    // The spectrometer's configurations, offered at each start: the first one.
    if (EndToEndIsTrue(EndToEndRead("Settings\\Quorvane", "Present")))
        prompt.QueueModal([](QDialog& d) {
            auto& chooser = DialogAs<FRQConfig>(d);
            chooser.ConfigList()->setCurrentRow(0);
            chooser.ButtonClick(0);
            return chooser.result();
        });
    // A configuration with a serial hub's TAC comes with its calibration file, which the first
    // start asks for.
    const QString cal = TestMain::SourceDir() + QStringLiteral("/resources/Config/") + QFileInfo(file).completeBaseName() + QStringLiteral(".cal");
    if (QFileInfo::exists(cal) && m_hubLine) {
        prompt.QueueMsgBox(Ui::OK);   // "No time calibration file found."
        prompt.QueueOpenFile(cal);
    }
    prompt.QueueModal([this](QDialog& d) {
        offered = DialogAs<FNewMeasurement>(d).Captions();
        return int(QDialog::Rejected);
    });
    // The load runs on the fake clock as the runs do, from where the real one stands: its
    // waits for a serial reply then hold it, however slowly a loaded machine passes the bytes on.
    clock.AdvanceNs(Clock::Current().MonotonicNs());
    Clock::Install(&clock);
    m_pump.start();
    host->Load();
    ASSERT_EQ(prompt.Pending(), 0u) << "the load asked less than the script answers";
    window->show();
}

void EndToEnd::ChooseMode(const QString& caption, const std::function<void(EndToEnd&)>& setUp) {
    // Curves the mode did not save (the decays a save wizard left out): the user lets them go.
    if (!UnsavedData::Names(*window).isEmpty()) prompt.QueueMsgBox(Ui::Yes);
    prompt.QueueModal([this, caption](QDialog& d) {
        auto& chooser = DialogAs<FNewMeasurement>(d);
        offered = chooser.Captions();
        const qsizetype row = offered.indexOf(caption);
        if (row < 0) return int(QDialog::Rejected);
        chooser.List()->setCurrentRow(static_cast<int>(row));
        chooser.ButtonClick(0);
        return int(QDialog::Accepted);
    });
    // The spectrometer's lamp, left on by a steady-state scan, is turned off for the others.
    IQV* qv = window->Instruments ? window->Instruments->QV() : nullptr;
    if (qv && qv->XePower() && caption != MeasurementCaptions::SteadyState) prompt.QueueMsgBox(Ui::Yes);   // "Lamp State"
    if (setUp) setUp(*this);
    window->DispatchTool(QStringLiteral("New"));
}

QString EndToEnd::SaveAs(const QString& name) {
    const QString path = QDir(home.Path()).filePath(name);
    prompt.QueueSaveFile(path);
    window->DispatchTool(QStringLiteral("Save"));
    return path;
}

bool EndToEnd::RunUntil(const std::function<bool()>& done, qint64 simulatedMs) {
    return waitUntil(done, nullptr, simulatedMs) == WaitResult::Done;
}

void EndToEnd::Pass(qint64 simulatedMs) {
    const qint64 until = clock.MonotonicNs() + simulatedMs * 1000000;
    waitUntil([&] { return clock.MonotonicNs() >= until; }, nullptr, -1);
}

void EndToEnd::After(qint64 simulatedMs, std::function<void()> action) {
    m_dueNs = clock.MonotonicNs() + simulatedMs * 1000000;
    m_due = std::move(action);
}

qint32 EndToEnd::Node(const QString& key) const { return window->TreeModel->HandleByKey(key); }

void EndToEnd::Click(const QString& key) {
    const qint32 node = Node(key);
    ASSERT_NE(node, 0) << key.toStdString();
    window->tvMain_ItemClick(node, false);
}

int EndToEnd::ItemsWithData() const {
    int n = 0;
    for (int i = 1; i <= 200; ++i) {
        const qint32 node = Node(QStringLiteral("Plot-") + QString::number(i));
        if (node == 0) continue;
        const auto item = window->TreeItemStore->ItemData(node);
        if (item && item->DataValid()) ++n;
    }
    return n;
}

int EndToEnd::ItemsWithoutCounts() const {
    int n = 0;
    for (const qint32 h : window->TreeModel->AllHandles()) {
        const auto item = window->TreeItemStore->ItemData(h);
        if (!item || !item->DataValid()) continue;
        const VbArray<float> data = item->Data();
        if (std::all_of(data.begin(), data.end(), [](float v) { return v == 0.0f; })) ++n;
    }
    return n;
}

double EndToEnd::MostCounts() const {
    double most = 0;
    for (const qint32 h : window->TreeModel->AllHandles()) {
        const auto item = window->TreeItemStore->ItemData(h);
        if (!item || !item->DataValid()) continue;
        most = std::max({most, EndToEndSum(item->Data()), EndToEndValueRowSum(item->SSData()),
                         EndToEndValueRowSum(item->GSSData()), EndToEndValueRowSum(item->FRAPData())});
    }
    // The MRV scan keeps its counts (or its histograms' widths) per step with the mode; its item
    // holds an empty histogram.
    if (const auto mrv = std::dynamic_pointer_cast<MrvScanMode>(ActiveMode(*window)))
        most = std::max({most, EndToEndSum(mrv->aMRVCounts), EndToEndSum(mrv->aMRVFwhm)});
    // The TRES decays are in the scan's file, the tree only names them.
    TresDataSet& tres = TresFileOf(*window);
    if (PresentMode(*window) == MGlobals::EMode::TRES && tres.IsOpen())
        for (qint32 n = 1; n <= tres.DecayCount(); ++n) most = std::max(most, EndToEndSum(tres.TRES_ReadData(n, false)));
    // A map's points are in its scan file; the intensity map holds each point's counts.
    if (PresentMode(*window) == MGlobals::EMode::MicroTCSPCScan || PresentMode(*window) == MGlobals::EMode::FastMCSMapping)
        most = std::max(most, EndToEndSum(WindowMicroScan(*window).Map.Intensity));
    return most;
}

QStringList EndToEnd::BoxesSince(size_t count) const {
    const QStringList all = prompt.MsgBoxTexts();
    return all.mid(static_cast<qsizetype>(std::min<size_t>(count, static_cast<size_t>(all.size()))));
}

QStringList EndToEnd::CutInfoBarTexts() const {
    QStringList cut;
    // The bar lays itself out after the run's last texts, one event-loop pass a level.
    for (int pass = 0; pass < 10; ++pass) QApplication::processEvents();
    if (!window || !window->sbarInfo) return cut;
    for (int i = 1; i <= window->sbarInfo->Count(); ++i) {
        const StatusPanel* p = window->sbarInfo->Panel(i);
        // The window here is the smallest the program allows: the lifetime panel at the end
        // (a spring) gives way there, the figures before it may not.
        if (p && p->Sizing() != StatusPanel::AutoSize::Spring && !p->TextShownWhole())
            cut << p->Key() + QStringLiteral(": ") + p->Text();
    }
    return cut;
}

QStringList EndToEnd::InfoBarFaultsAtWidth(int width) {
    QStringList faults;
    if (!window || !window->sbarInfo) return {QStringLiteral("<no information bar>")};
    const Qt::WindowStates state = window->windowState();
    const QSize size = window->size();
    window->showNormal();
    window->resize(width, size.height());
    for (int pass = 0; pass < 10; ++pass) QApplication::processEvents();
    if (window->width() != width) faults << QStringLiteral("the window is %1 pixels wide").arg(window->width());
    for (int i = 1; i <= window->sbarInfo->Count(); ++i) {
        const StatusPanel* p = window->sbarInfo->Panel(i);
        if (!p || !p->isVisible()) continue;
        const QString what = p->Key() + QStringLiteral(": ") + p->Text();
        if (p->visibleRegion().boundingRect() != p->rect()) faults << what + QStringLiteral(" (outside the bar)");
        if (p->TextShownWhole()) continue;
        const bool givesWay = p->Sizing() == StatusPanel::AutoSize::Spring;
        const QString figure = p->Text().trimmed().section(QLatin1Char(' '), -1);
        if (!givesWay || !p->ShownText().endsWith(figure) || p->TextToolTip() != p->Text())
            faults << what + QStringLiteral(" (shown as \"") + p->ShownText() + QStringLiteral("\")");
    }
    window->resize(size);
    window->setWindowState(state);
    for (int pass = 0; pass < 10; ++pass) QApplication::processEvents();
    return faults;
}

QStringList EndToEnd::LogLinesWith(const QString& text) const {
    QFile f(AppPaths::LogFilePath());
    if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("<no log>")};
    QStringList out;
    for (const QString& line : QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n")))
        if (line.contains(text)) out << line;
    return out;
}

QStringList EndToEnd::CriticalLines() const { return LogLinesWith(QStringLiteral(" :Critical - ")); }
