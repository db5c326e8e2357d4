// The main window's layout: status panels, the tree splitter and its limits, caption, icons,
// the measurement-mode panels and panel clicks.
#include "ScopedMode.h"
#include <optional>
#include "AFMain.h"
#include "AppError.h"
#include "AppPaths.h"
#include "CHSplit.h"
#include "HardwareTreeModel.h"
#include "RunningCard.h"
#include "ScriptedPrompt.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "StatusPanelBar.h"
#include "TestHome.h"
#include "VersionInfo.h"
#include "WindowPlacement.h"
#include <QApplication>
#include <array>
#include <QDialog>
#include <QFile>
#include <QFrame>
#include <QMouseEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

class Layout : public ::testing::Test {
protected:
    void SetUp() override { w = std::make_unique<AFMain>(); }
    void TearDown() override {
        presentMode.reset();
        w.reset();
    }
    void ShowWindow() {
        w->show();
        QApplication::processEvents();
    }
    // A new window shown on a screen no wider than `width`, at the least size the load sets.
    void ShowWindowOnAScreenOf(int width) {
        w = std::make_unique<AFMain>();
        w->setMinimumSize(800, 600);   // as the load sets it
        w->setMaximumWidth(width);     // a screen no wider
        w->resize(width, 700);
        ShowWindow();
    }
    QString Log() {
        QFile f(AppPaths::LogFilePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }

    TestHome home;
    std::unique_ptr<AFMain> w;
    std::optional<ScopedMode> presentMode;   // the test's present mode of the window
};

struct PanelCase {
    const char* key;
    const char* text;
    const char* toolTip;
    bool visible;
};

void ExpectPanels(StatusPanelBar* bar, std::initializer_list<PanelCase> cases) {
    ASSERT_EQ(bar->Count(), static_cast<int>(cases.size())) << bar->objectName().toStdString();
    int i = 1;
    for (const PanelCase& c : cases) {
        StatusPanel* p = bar->Panel(i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Index(), i);
        EXPECT_EQ(p->Key(), QString::fromUtf8(c.key)) << i;
        EXPECT_EQ(p->Text(), QString::fromUtf8(c.text)) << c.key;
        EXPECT_EQ(p->ToolTip(), QString::fromUtf8(c.toolTip)) << c.key;
        EXPECT_EQ(p->Visible(), c.visible) << c.key;
        if (*c.key) {
            EXPECT_EQ(bar->Panel(QString::fromUtf8(c.key)), p) << c.key;
        }
        ++i;
    }
}

TEST_F(Layout, MainStatusBarPanels) {
    ExpectPanels(w->sbarMain, {
        {"", "Ready", "", true},
        {"TEMP", " 0 °C ", "Current water temperature (°C) [disabled]", false},
        {"THERMO", " 0 °C ", "Current sample temperature (°C) [disabled]", false},
        {"TCAL", "TCal:", "Current Time Calibration", true},
        {"MEASUREMENT", "No Measurement", "Current Measurement Mode", true},
        {"MCSMODE", "Master Mode", "The current MCS mode", false},
        {"DEADTIME", "Deadtime: 000%", "DAQ Card Deadtime", false},
        {"ALPHA", "000.0%", "Alpha (TAC start/stop ratio)", false},
    });
}

TEST_F(Layout, InformationAndRateBarPanels) {
    ExpectPanels(w->sbarInfo, {
        {"RT", "0.0s elapsed  ", "", true},
        {"PEAK", "Peak: 1;0", "Peak Information", true},
        {"CURSOR", "Cursor: 1;0", "Cursor Position", true},
        {"ZOOM", "Zoom X:", "Zoom Range", true},
        {"PEAKDIFF", "Current Peak Difference: 0cnts ", "", false},
        {"CYCLES", "Cycle 1 of 1", "", false},
        {"LIFETIME", "FWHM:", "", true},
    });
    ExpectPanels(w->sbarRate, {{"RATE1", "Stopped", "", true}, {"RATE2", "Stopped", "", true},
                               {"RATE3", "Stopped", "", true}, {"RATE4", "Stopped", "", true},
                               {"RATE5", "Stopped", "", true}, {"RATE6", "Stopped", "", true}});
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(w->sbarRate->Panel(i)->Tag(), QString::number(i));
}

TEST_F(Layout, PanelLookupsOutsideTheBar) {
    EXPECT_EQ(w->sbarMain->Panel(QString()), nullptr);  // panel 1 has no key
    EXPECT_EQ(w->sbarMain->Panel(QStringLiteral("RATE1")), nullptr);
    EXPECT_EQ(w->sbarMain->Panel(0), nullptr);
    EXPECT_EQ(w->sbarMain->Panel(9), nullptr);
    try {
        w->sbarInfo->Panels(QStringLiteral("TCAL"));
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.Number, 35601);
    }
    EXPECT_THROW(w->sbarRate->Panels(7), AppError);
}

TEST_F(Layout, PanelTextsAndVisibilityFollowTheProgram) {
    ShowWindow();
    StatusPanel& temp = w->sbarMain->Panels(QStringLiteral("TEMP"));
    EXPECT_FALSE(temp.isVisible());
    temp.SetVisible(true);
    temp.SetText(QStringLiteral(" 21.4 °C "));
    EXPECT_TRUE(temp.isVisible());
    EXPECT_EQ(temp.Text(), QStringLiteral(" 21.4 °C "));
    // A hidden bar keeps its panels' own visibility.
    w->sbarRate->hide();
    EXPECT_TRUE(w->sbarRate->Panel(1)->Visible());
}

// The card's poll sets its panels on every 1 ms tick, mostly to the text they show already or to
// one of the same width (the elapsed time): that shows the text without laying the window out
// again, while a text of another width does.
TEST_F(Layout, PanelTextsLayTheBarOutOnlyWhenTheirWidthChanges) {
    struct LayoutRequests : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::LayoutRequest) ++count;
            return false;
        }
    } requests;
    // A layout passes up from the panel to the bar one event-loop pass at a time.
    const auto settle = [] { for (int pass = 0; pass < 10; ++pass) QApplication::processEvents(); };
    ShowWindow();
    StatusPanel& rt = w->sbarInfo->Panels(QStringLiteral("RT"));
    rt.SetText(QStringLiteral("12.3s elapsed  "));
    const QFontMetrics fm = rt.fontMetrics();
    ASSERT_EQ(fm.horizontalAdvance(QStringLiteral("12.3s elapsed  ")), fm.horizontalAdvance(QStringLiteral("13.2s elapsed  ")));
    settle();
    w->sbarInfo->installEventFilter(&requests);
    for (int i = 0; i < 20; ++i) rt.SetText(QStringLiteral("12.3s elapsed  "));
    rt.SetText(QStringLiteral("13.2s elapsed  "));
    settle();
    EXPECT_EQ(requests.count, 0);
    EXPECT_EQ(rt.Text(), QStringLiteral("13.2s elapsed  "));
    const int narrow = rt.width();
    rt.SetText(QStringLiteral("113.2s elapsed  "));
    settle();
    EXPECT_GE(requests.count, 1);
    EXPECT_GT(rt.width(), narrow);
    EXPECT_EQ(rt.Text(), QStringLiteral("113.2s elapsed  "));
    w->sbarInfo->removeEventFilter(&requests);
}

// A map's run turns the main bar's first panel to "Acquiring data ..." (raised, red light) and
// back to "Ready" (green) at every point: the panel is a spring wider than either, so neither
// the texts nor the lights lay the main window out again. A help text wider than the panel
// still asks for its room.
TEST_F(Layout, TheRunsTextsAndLightsInTheMainBarLayNothingOutAgain) {
    struct LayoutRequests : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::LayoutRequest) ++count;
            return false;
        }
    } bar, panel;
    const auto settle = [] { for (int pass = 0; pass < 10; ++pass) QApplication::processEvents(); };
    ShowWindow();
    StatusPanel& first = w->sbarMain->Panels(1);
    const auto point = [&] {
        first.SetText(QStringLiteral("Acquiring data ..."));
        first.SetBevel(StatusPanel::Bevel::Raised);
        first.SetIcon(w->IconPicture(QStringLiteral("HIREDLED")));
        settle();
        first.SetText(QStringLiteral("Ready"));
        first.SetBevel(StatusPanel::Bevel::Inset);
        first.SetIcon(w->IconPicture(QStringLiteral("HIGREENLED")));
        settle();
    };
    point();
    ASSERT_FALSE(first.Icon().isNull());
    w->sbarMain->installEventFilter(&bar);
    first.installEventFilter(&panel);
    for (int i = 0; i < 5; ++i) point();
    EXPECT_EQ(bar.count, 0);
    EXPECT_EQ(panel.count, 0);
    EXPECT_EQ(first.Text(), QStringLiteral("Ready"));
    EXPECT_EQ(first.ShownText(), QStringLiteral("Ready"));
    first.SetText(QStringLiteral("Acquiring data ..."));
    settle();
    EXPECT_TRUE(first.TextShownWhole());
    first.SetText(QString(120, QLatin1Char('W')));
    settle();
    EXPECT_GE(bar.count + panel.count, 1);
    w->sbarMain->removeEventFilter(&bar);
    first.removeEventFilter(&panel);
}

// What the runs write into the information bar is shown whole, also in a window at its
// smallest (800 pixels wide): the panels give up their wide starting widths before any text is
// cut, and the graph column takes what it needs from the trees beside it, down to their least
// width. Where even that is too little, the lifetime panel at the end gives way first; a panel
// that gives way stays inside the bar, shows the beginning and the end of its text around an
// ellipsis, and has the whole text as its tool tip. The window never grows for the texts.
TEST_F(Layout, TheInformationBarShowsEveryTextWholeInANarrowWindow) {
    struct InfoTexts {
        const char* name;
        const char* rt;
        const char* peak;
        const char* cursor;
        const char* zoom;
        const char* lifetime;
        QStringList mayGiveWay;   // the panels that may be cut in the smallest window
        bool besideTheTrees;      // short enough to need nothing from the trees at the design width
    };
    const QStringList figures{"RT", "PEAK", "CURSOR", "ZOOM"};
    const InfoTexts cases[] = {
        {"Fast MCS", "Sweep: 5000 of 5000  ", "Peak: 15;78  ", "Cursor: 1;52  ", "Zoom X: 262.144us", "FWHM:", {}, true},
        {"Lifetime, prompt", "1.0s elapsed  ", "Peak: 53;1775  ", "Cursor: 1;0  ", "Zoom X: 1024ch (200.269ns)", "FWHM: 95.2ps", {}, true},
        {"Lifetime, decay", "1.0s elapsed  ", "Peak: 53;1775  ", "Cursor: 1;0  ", "Zoom X: 1024ch (200.269ns)",
         "Lifetime estimate: 3.685ns", {"LIFETIME"}, true},
        // Figures too wide for the smallest window even beside the trees at their least.
        {"MCS", "Sweeps elapsed: 5000 of 5000  ", "Peak: 1023;65535  ", "Cursor: 1023;65535  ", "Zoom X: 262.144us", "FWHM:",
         figures + QStringList{"LIFETIME"}, false},
    };
    for (const int width : {800, 1006}) {
        for (const InfoTexts& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width));
            ShowWindowOnAScreenOf(width);
            for (int pass = 0; pass < 10; ++pass) QApplication::processEvents();   // shown before the run writes
            const int treesBefore = w->picLeft->width();
            const std::pair<const char*, const char*> texts[] = {
                {"RT", c.rt}, {"PEAK", c.peak}, {"CURSOR", c.cursor}, {"ZOOM", c.zoom}, {"LIFETIME", c.lifetime}};
            for (const auto& [key, text] : texts) w->sbarInfo->Panels(QString::fromLatin1(key)).SetText(QString::fromLatin1(text));
            for (int pass = 0; pass < 10; ++pass) QApplication::processEvents();
            EXPECT_EQ(w->width(), width);
            for (const auto& [key, text] : texts) {
                SCOPED_TRACE(key);
                const StatusPanel& p = w->sbarInfo->Panels(QString::fromLatin1(key));
                EXPECT_EQ(p.visibleRegion().boundingRect(), p.rect()) << "the panel lies outside its bar";
                if (p.TextShownWhole()) {
                    EXPECT_EQ(p.ShownText(), QString::fromLatin1(text));
                    EXPECT_EQ(p.TextToolTip(), QString());
                    continue;
                }
                EXPECT_TRUE(width < 1006 && c.mayGiveWay.contains(QLatin1String(key)))
                    << "\"" << text << "\" is cut: " << p.width() << " pixels at " << p.x() << " of " << w->sbarInfo->width();
                EXPECT_TRUE(p.ShownText().contains(QChar(0x2026))) << p.ShownText().toStdString();
                EXPECT_EQ(p.TextToolTip(), QString::fromLatin1(text));
            }
            // A lifetime estimate that gives way still shows its figure.
            const QString lifetime = QString::fromLatin1(c.lifetime);
            EXPECT_TRUE(w->sbarInfo->Panels(QStringLiteral("LIFETIME")).ShownText().endsWith(lifetime.section(QLatin1Char(' '), -1)));
            // The trees keep a useful width, and give up none of it for texts that do not need it.
            EXPECT_GE(w->picLeft->width(), 160);
            if (width >= 1006 && c.besideTheTrees) {
                EXPECT_EQ(w->picLeft->width(), treesBefore);
            }
        }
    }
}

// A Lifetime measurement's hardware tree: more nodes than the pane is high (a vertical scroll
// bar) and the spectrometer's longest captions.
void FillLifetimeTree(QTreeWidget* tree) {
    auto* root = new QTreeWidgetItem(tree, QStringList{QStringLiteral("System Hardware")});
    auto* optics = new QTreeWidgetItem(root, QStringList{QStringLiteral("Optics")});
    for (const char* text : {"Ex Mono: 350nm", "Em Mono 1: 450nm", "Ex Mopol: 0 degrees", "Em Mopol 1: out of beam path",
                             "Shutter: Open", "S Channel Detector HV: 1200 volts", "Excitation Focus: 0%",
                             "Emission 1 Focus: 0%", "Sample Turret: Position 1", "Sample Stirrers"})
        new QTreeWidgetItem(optics, QStringList{QString::fromLatin1(text)});
    auto* hub = new QTreeWidgetItem(root, QStringList{QStringLiteral("Data Acquisition")});
    for (const char* text : {"Coaxial Delay: 0ns", "Measurement Range: 200ns", "RT Preset: 0 seconds",
                             "Peak Preset: 0 counts", "MRV-04 Control"})
        new QTreeWidgetItem(hub, QStringList{QString::fromLatin1(text)});
    auto* laser = new QTreeWidgetItem(root, QStringList{QStringLiteral("Excitation: Tavorin")});
    for (int i = 0; i < 8; ++i) new QTreeWidgetItem(laser, QStringList{QStringLiteral("Enable: Ready")});
    tree->expandAll();
}

// At the design width and at the smallest one the hardware tree's captions show whole (no
// sideways scroll bar) and the graph column keeps most of the window.
TEST_F(Layout, TheLeftPaneWidensToTheHardwareCaptionsAndLeavesTheGraphItsShare) {
    for (const int width : {800, 1006}) {
        SCOPED_TRACE(width);
        w = std::make_unique<AFMain>();
        w->setMaximumWidth(width);   // a screen no wider
        w->resize(width, 600);
        ShowWindow();
        FillLifetimeTree(w->tvHardware);
        w->FitLeftPane();
        for (int pass = 0; pass < 5; ++pass) QApplication::processEvents();
        ASSERT_TRUE(w->tvHardware->verticalScrollBar()->isVisible()) << "the fixture must fill the pane";
        EXPECT_FALSE(w->tvHardware->horizontalScrollBar()->isVisible())
            << "a caption is cut: pane " << w->picLeft->width() << ", captions " << w->tvHardware->header()->sectionSize(0);
        const QList<int> sizes = w->picFormSplit->sizes();
        EXPECT_GE(sizes.value(1), (1.0 - AFMain::LeftPaneMaxShare) * (sizes.value(0) + sizes.value(1)) - 1);
        // A window made larger keeps the pane as it is; the graph takes the gain.
        const int pane = w->picLeft->width();
        w->setMaximumWidth(QWIDGETSIZE_MAX);
        w->resize(width + 300, 600);
        QApplication::processEvents();
        EXPECT_EQ(w->picLeft->width(), pane);
    }
}

// The rate bar below the graph: at the design width every reading shows whole, a long start
// rate beside short ones included (equal shares cut "Start Rate: 10,000,000" to
// "Start Rate: 10,0", another figure). In the smallest window a reading may give way: it stays
// inside the bar, keeps its figure's end around an ellipsis and has its whole as the tool tip.
// The window never grows for the readings.
TEST_F(Layout, TheRateBarShowsEveryReadingWholeAtTheDesignWidth) {
    struct RateTexts {
        const char* name;
        std::array<const char*, 6> texts;
    };
    const RateTexts cases[] = {
        {"counter board, laser on",
         {"Start Rate: 10,000,000", "Stop Rate: 14,496", "Hit Rate: 14,488", "Aux. 1: 0", "Aux. 2: 0", "Aux. 3: 0"}},
        {"SAFE, every channel counting",
         {"Start Rate: 10,000,000", "Stop Rate: 1,449,600", "Hit Rate: 1,448,800", "SAFE: 12,345", "Fluorescence: 23,456",
          "Aux. 3: 0"}},
    };
    for (const int width : {800, 1006}) {
        for (const RateTexts& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width));
            ShowWindowOnAScreenOf(width);
            FillLifetimeTree(w->tvHardware);   // captions as wide as the trees get
            w->FitLeftPane();
            for (int pass = 0; pass < 10; ++pass) QApplication::processEvents();
            for (int n = 1; n <= 6; ++n)
                w->sbarRate->Panels(QStringLiteral("RATE%1").arg(n)).SetText(QString::fromLatin1(c.texts[size_t(n - 1)]));
            for (int pass = 0; pass < 10; ++pass) QApplication::processEvents();
            EXPECT_EQ(w->width(), width);
            for (int n = 1; n <= 6; ++n) {
                const QString text = QString::fromLatin1(c.texts[size_t(n - 1)]);
                SCOPED_TRACE(text.toStdString());
                const StatusPanel& p = w->sbarRate->Panels(QStringLiteral("RATE%1").arg(n));
                EXPECT_EQ(p.visibleRegion().boundingRect(), p.rect()) << "the panel lies outside its bar";
                if (width >= 1006) {
                    EXPECT_TRUE(p.TextShownWhole()) << p.width() << " pixels at " << p.x() << " of " << w->sbarRate->width();
                    EXPECT_EQ(p.ShownText(), text);
                } else if (!p.TextShownWhole()) {
                    EXPECT_TRUE(p.ShownText().contains(QChar(0x2026))) << p.ShownText().toStdString();
                    EXPECT_TRUE(p.ShownText().endsWith(text.right(2))) << p.ShownText().toStdString();
                    EXPECT_EQ(p.TextToolTip(), text);
                }
            }
        }
    }
}

// A width the user dragged stands: the pane is not widened again behind the user's back.
TEST_F(Layout, ALeftPaneTheUserNarrowedStaysNarrow) {
    w->resize(1006, 600);
    ShowWindow();
    w->picFormSplit->setSizes({200, w->picFormSplit->width() - 200});
    w->LeftPaneSizedByUser = true;   // as a drag of the splitter sets it
    FillLifetimeTree(w->tvHardware);
    w->FitLeftPane();
    w->Resize();
    QApplication::processEvents();
    EXPECT_EQ(w->picFormSplit->sizes().value(0), 200);
    w->LeftPaneSizedByUser = false;
    w->FitLeftPane();
    EXPECT_GT(w->picFormSplit->sizes().value(0), 200);
}

// A window a run opens beside the main window (the microscope's maps, the Raman video) leaves
// the trees free: their working nodes are what the user clicks next; and it opens below the
// information bar, whose elapsed time, peak and cursor the run keeps up to date.
TEST_F(Layout, WindowsOfARunOpenBesideTheTreesAndBelowTheInformationBar) {
    w->resize(800, 560);
    // An information bar as tall as a large font makes it: deeper than the step a placed
    // window takes below the bars.
    w->sbarInfo->setMinimumHeight(48);
    ShowWindow();
    QWidget window(w.get(), Qt::Window);
    window.resize(320, 240);
    WindowPlacement::PlaceBelowMainBars(window, w.get(), 0);
    const QRect placed(window.pos(), window.size());
    const QRect trees(w->picLeft->mapToGlobal(QPoint(0, 0)), w->picLeft->size());
    EXPECT_FALSE(placed.intersects(trees));
    EXPECT_GT(window.y(), w->centralWidget()->mapToGlobal(QPoint(0, 0)).y());
    for (const char* key : {"RT", "PEAK", "CURSOR", "ZOOM"}) {
        const StatusPanel& panel = w->sbarInfo->Panels(QString::fromLatin1(key));
        EXPECT_FALSE(placed.intersects(QRect(panel.mapToGlobal(QPoint(0, 0)), panel.size()))) << key;
    }
}

TEST_F(Layout, HidingTheRateBarGivesTheGraphItsHeight) {
    ShowWindow();
    const int before = w->picGraph->height();
    const int rateHeight = w->sbarRate->height();
    for (int i = 1; i <= 6; ++i) w->sbarRate->Panel(i)->SetVisible(false);
    EXPECT_FALSE(w->sbarRate->AnyPanelVisible());
    w->sbarRate->setVisible(w->sbarRate->AnyPanelVisible());
    w->Resize();
    QApplication::processEvents();
    EXPECT_GE(w->picGraph->height(), before + rateHeight);
}

TEST(SplitterClamp, BarStaysBetweenTheLimits) {
    struct Case { qint32 requested, expected; };
    // Host 6000 twips, TopMin 1200, BottomMin 1800: the bar lives in 1200..4200.
    const Case cases[] = {{-500, 1200}, {0, 1200}, {1199, 1200}, {1200, 1200}, {3000, 3000},
                          {4200, 4200}, {4201, 4200}, {99999, 4200}};
    for (const Case& c : cases) EXPECT_EQ(CHSplit::ClampBarTop(c.requested, 1200, 1800, 6000), c.expected) << c.requested;
    // A host too small for both limits: the top limit wins.
    EXPECT_EQ(CHSplit::ClampBarTop(100, 1200, 1800, 2000), 1200);
}

TEST_F(Layout, SplitterParksAtItsLimits) {
    ShowWindow();
    CHSplit* split = w->HSplit;
    EXPECT_EQ(split->TopMin(), 1200);
    EXPECT_EQ(split->BottomMin(), 1800);
    const qint32 h = split->HostHeight();
    ASSERT_GT(h, 1200 + 1800);
    split->MoveSplitter(-100000);
    EXPECT_EQ(split->BarTop(), 1200);
    split->MoveSplitter(+100000);
    EXPECT_EQ(split->BarTop(), h - 1800);
    split->ResizePanes(-300);
    EXPECT_EQ(split->BarTop(), h - 2100);
    EXPECT_EQ(split->TopPane(), w->tvMain);
    EXPECT_EQ(split->BottomPane(), w->tvHardware);
}

TEST_F(Layout, DraggingTheBarStopsAtTheLimits) {
    ShowWindow();
    CHSplit* split = w->HSplit;
    QSplitterHandle* bar = split->SplitBar();
    ASSERT_NE(bar, nullptr);
    const QPoint mid = bar->rect().center();
    auto send = [&](QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, pos, bar->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(bar, &e);
    };
    send(QEvent::MouseButtonPress, mid, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(split->SplitOn());
    send(QEvent::MouseMove, mid - QPoint(0, 2000), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, mid - QPoint(0, 2000), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(split->SplitOn());
    EXPECT_EQ(split->BarTop(), 1200);

    const QPoint mid2 = bar->rect().center();
    send(QEvent::MouseButtonPress, mid2, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, mid2 + QPoint(0, 2000), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, mid2 + QPoint(0, 2000), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(split->BarTop(), split->HostHeight() - 1800);
}

TEST_F(Layout, SplitterStartsWithOneThirdAbove) {
    ShowWindow();
    const qint32 h = w->HSplit->HostHeight();
    EXPECT_NEAR(w->HSplit->BarTop(), h / 3.0 - 45 - 60, CHSplit::TwipsPerPixel);
    w->HSplit->InitToHalf();
    EXPECT_NEAR(w->HSplit->BarTop(), h / 2.0 - 45 - 60, CHSplit::TwipsPerPixel);
}

TEST_F(Layout, Caption) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Kestrova"));
    const QString base = QStringLiteral("Kestrova v%1.%2 - %3")
                             .arg(VersionInfo::Major)
                             .arg(VersionInfo::Minor)
                             .arg(VersionInfo::CompanyName());
    w->SetCaption(QString());
    EXPECT_EQ(w->windowTitle(), base);
    w->SetCaption(QStringLiteral("sample 12.kvm"));
    EXPECT_EQ(w->windowTitle(), base + QStringLiteral(" - [sample 12.kvm]"));
    w->SetCaption(QStringLiteral("other"));  // replaces, never accumulates
    EXPECT_EQ(w->windowTitle(), base + QStringLiteral(" - [other]"));
}

TEST_F(Layout, IconLookups) {
    const QStringList keys = AFMain::DesignIconKeys();
    ASSERT_EQ(keys.size(), 29);
    EXPECT_EQ(w->IconIndex(QStringLiteral("ALPHA_BAD")), 1);
    EXPECT_EQ(w->IconIndex(QStringLiteral("PLOT")), keys.indexOf(QStringLiteral("PLOT")) + 1);
    EXPECT_EQ(w->IconIndex(QStringLiteral("SELECT_POINT")), 29);
    EXPECT_EQ(w->ImageListHandle(), &w->ilsIcons);
    EXPECT_FALSE(Log().contains(QStringLiteral("AFMain.Icon")));

    EXPECT_EQ(w->IconIndex(QStringLiteral("NO_SUCH_ICON")), 0);
    const QString line = QStringLiteral(
        " :Information - AFMain.IconIndex: error number: 35601, description: Element not found, (NO_SUCH_ICON)");
    EXPECT_EQ(Log().count(line), 1);
    EXPECT_TRUE(w->IconPicture(QStringLiteral("NO_SUCH_ICON")).isNull());
    EXPECT_EQ(Log().count(QStringLiteral("AFMain.IconPicture: error number: 35601")), 1);
}

TEST_F(Layout, MissingPictureFilesLeaveEmptyIconsInTheirPlace) {
    IconList list;
    EXPECT_EQ(list.AddFromResources(QStringLiteral("NOT_DRAWN_YET")), 1);
    EXPECT_TRUE(list.Icon(QStringLiteral("NOT_DRAWN_YET")).isNull());
    EXPECT_EQ(list.Index(QStringLiteral("NOT_DRAWN_YET")), 1);
    EXPECT_TRUE(IconList::LoadFile(QStringLiteral(":/icons/nothing-here.svg")).isNull());
    EXPECT_TRUE(IconList::LoadToolIcon(QString()).isNull());
}

TEST_F(Layout, MeasurementPanelShowsTheModeName) {
    presentMode.emplace(*w, 1);
    w->UpdateStatusBar(QString());
    EXPECT_EQ(w->sbarMain->Panel(QStringLiteral("MEASUREMENT"))->Text(),
              QLatin1Char(' ') + PresentRow(*w).DisplayName() + QLatin1Char(' '));
    EXPECT_EQ(PresentRow(*w).DisplayName(), QStringLiteral("Lifetime"));
    w->UpdateStatusBar(QStringLiteral("Custom"));
    EXPECT_EQ(w->sbarMain->Panel(QStringLiteral("MEASUREMENT"))->Text(), QStringLiteral(" Custom "));
    EXPECT_FALSE(w->sbarMain->Panel(QStringLiteral("MCSMODE"))->Visible());
}

TEST_F(Layout, McsModePanelInMcsModes) {
    struct Case { qint16 mode; const char* setting; const char* text; qint16 value; };
    const Case cases[] = {{6, nullptr, "Master Mode", 1}, {6, "0", "Handshake Mode", 0}, {15, "2", "Slave Mode", 2},
                          {6, "5", "Unknown Mode", 5}};
    for (const Case& c : cases) {
        // The helper puts the old window's mode back when it goes: it goes before its window.
        presentMode.reset();
        w = std::make_unique<AFMain>();
        presentMode.emplace(*w, c.mode);
        if (c.setting)
            MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\MCS"), QStringLiteral("Mode"),
                                  QString::fromUtf8(c.setting));
        w->UpdateStatusBar(QString());
        StatusPanel* p = w->sbarMain->Panel(QStringLiteral("MCSMODE"));
        EXPECT_EQ(p->Text(), QString::fromUtf8(c.text)) << c.mode << " " << (c.setting ? c.setting : "-");
        EXPECT_TRUE(p->Visible());
        EXPECT_EQ(w->iMCSMode, c.value);
    }
    EXPECT_EQ(Log().count(QStringLiteral(" :Warning - AFMain.UpdateStatusBar: unknown mode for MCS, iMCSMode = 5")), 1);
}

// The ALPHA and TEMP panels open the settings dialog through the window's host
// (tests/app/test_window_wiring.cpp); a window without one opens nothing.
TEST_F(Layout, PanelClicks) {
    int rangeWindows = 0;
    // The range node's click opens the time-range window once; the test closes it.
    Ui::ScriptedPrompt prompt;
    prompt.QueueModal([&](QDialog& d) {
        EXPECT_EQ(d.objectName(), QStringLiteral("FTACRange"));
        ++rangeWindows;
        return int(QDialog::Rejected);
    });
    RunningCard card(*w, false);
    auto click = [&](const char* key) { w->sbarMain_PanelClick(w->sbarMain->Panel(QString::fromUtf8(key))); };

    presentMode.emplace(*w, 1);
    click("ALPHA");
    click("TEMP");
    EXPECT_TRUE(prompt.Asks().empty());

    click("TCAL");  // no hub range node
    EXPECT_EQ(rangeWindows, 0);
    EXPECT_FALSE(w->fForceNodeClick);
    // The range node's own click, without a mouse-down on the tree; the flag is used up.
    w->HardwareTree().Add(QString(), QStringLiteral("TACRANGE"), QStringLiteral("TAC Range: 50ns"));
    click("TCAL");
    EXPECT_EQ(rangeWindows, 1);
    EXPECT_FALSE(w->fForceNodeClick);

    card.SetRunning(true);
    click("TCAL");
    EXPECT_EQ(rangeWindows, 1);
    click("MEASUREMENT");  // nothing, whatever the state
}

TEST_F(Layout, MouseClickOnAPanelReachesTheHandler) {
    ShowWindow();
    QStringList shown;
    Ui::ScriptedPrompt prompt;
    prompt.QueueModal([&](QDialog& d) {
        shown << d.objectName();
        return int(QDialog::Rejected);
    });
    RunningCard card(*w, false);
    w->HardwareTree().Add(QString(), QStringLiteral("TACRANGE"), QStringLiteral("TAC Range: 50ns"));
    QTest::mouseClick(w->sbarMain->Panel(QStringLiteral("TCAL")), Qt::LeftButton);
    EXPECT_EQ(shown, QStringList{QStringLiteral("FTACRange")});
}

TEST_F(Layout, ActivationClearsTheHardwareSelectionButKeepsTheKeyboardsPlace) {
    auto* node = new QTreeWidgetItem(w->tvHardware, QStringList{QStringLiteral("Hub")});
    w->tvHardware->setCurrentItem(node);
    ASSERT_TRUE(node->isSelected());
    w->Activate();
    EXPECT_FALSE(node->isSelected());
    EXPECT_EQ(w->tvHardware->currentItem(), node);
}

TEST_F(Layout, GraphPlaceholderCanBeReplaced) {
    ShowWindow();
    auto* graph = new QFrame;
    graph->setObjectName(QStringLiteral("graph"));
    w->SetGraphWidget(graph);
    EXPECT_EQ(w->cwgMain, graph);
    EXPECT_EQ(graph->parentWidget(), w->picGraph);
    EXPECT_TRUE(graph->isVisible());
}

} // namespace
