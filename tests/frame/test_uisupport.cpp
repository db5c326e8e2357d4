/*
 * Exercises the interface support pieces against test doubles, so no real tree control, file
 * dialog or program launch is needed. MTVOverlay keeps an overlay index inside a tree item's state
 * word through an installable tree interface or a model adapter. MCdlg drives open and save
 * dialogs whose answers come from a queued ScriptedPrompt, and it remembers a start folder for
 * each kind of file in the settings. MShellExecute opens documents and starts programs, which a
 * RecordingLauncher records; CSysImageList, CFlatControl and the icon resources are checked by
 * their outputs and rendered pixels.
 */
#include "AppError.h"
#include "CFlatControl.h"
#include "CSysImageList.h"
#include "MCdlg.h"
#include "MGlobals.h"
#include "MShellExecute.h"
#include "MTVOverlay.h"
#include "RecordingLauncher.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>
#include <map>
#include <gtest/gtest.h>

namespace {

// ---- MTVOverlay ---------------------------------------------------------------------------------

// A tree that keeps full state words, as the tree control did, and rejects unknown nodes.
class StateTree : public MTVOverlay::ITreeItemStates {
public:
    // An unknown item returns false and nothing changes; for a known item only the bits in mask
    // are replaced by those of state, and every other bit of the word is kept.
    bool SetItemState(qint32 item, quint32 state, quint32 mask) override {
        auto it = states.find(item);
        if (it == states.end()) return false;
        it->second = (it->second & ~mask) | (state & mask);
        return true;
    }
    // Gives only the masked bits, so a caller reading the overlay never sees the other state bits.
    bool GetItemState(qint32 item, quint32 mask, quint32& state) const override {
        auto it = states.find(item);
        if (it == states.end()) return false;
        state = it->second & mask;
        return true;
    }
    qint32 CaretItem() const override { return caret; }
    // Only handles present in this map exist; each value is the item's full state word.
    std::map<qint32, quint32> states;
    qint32 caret = 0;
};

// Installs the tree for one test and uninstalls it at scope end, so a later test never reaches a
// destroyed tree.
struct InstalledTree {
    StateTree tree;
    InstalledTree() { MTVOverlay::SetTree(&tree); }
    ~InstalledTree() { MTVOverlay::SetTree(nullptr); }
};

TEST(MTVOverlay, EveryOverlayRoundTripsAndOtherStateBitsStay) {
    InstalledTree t;
    t.tree.states[7] = 0x2002;   // selected and bold bits of the tree
    for (int overlay : {MTVOverlay::Imported, MTVOverlay::NeedsSaved, MTVOverlay::IsSaved, MTVOverlay::None}) {
        ASSERT_TRUE(MTVOverlay::SetOverlay(7, overlay));
        // After each set, reading the overlay back must give the same index.
        EXPECT_EQ(MTVOverlay::GetOverlay(7), overlay);
        // Bits outside OverlayMask must survive every set.
        EXPECT_EQ(t.tree.states[7] & ~MTVOverlay::OverlayMask, 0x2002u);
        // The index sits 8 bits up in the word: Imported, whose value is 3 as the adapter test
        // shows, is stored as 0x300.
        EXPECT_EQ(t.tree.states[7] & MTVOverlay::OverlayMask, static_cast<quint32>(overlay) << 8);
    }
}

TEST(MTVOverlay, ARejectedRequestGivesFalseAndZero) {
    InstalledTree t;
    // An item the tree does not know gives false and an overlay of 0.
    EXPECT_FALSE(MTVOverlay::SetOverlay(99, MTVOverlay::IsSaved));
    EXPECT_EQ(MTVOverlay::GetOverlay(99), 0);
    // With no tree installed at all, every call answers false or 0 instead of failing.
    MTVOverlay::SetTree(nullptr);
    EXPECT_FALSE(MTVOverlay::SetOverlay(1, 1));
    EXPECT_EQ(MTVOverlay::GetOverlay(1), 0);
    EXPECT_EQ(MTVOverlay::GetSelectedItem(), 0);
}

TEST(MTVOverlay, SelectedItemComesFromTheTreesCaret) {
    InstalledTree t;
    t.tree.caret = 42;
    EXPECT_EQ(MTVOverlay::GetSelectedItem(), 42);
}

// The adapter over a tree model that stores only the overlay index.
struct OverlayModel {
    std::map<qint32, int> overlay;
    qint32 selected = 0;
    // OverlaySet on handle 4 below returns false without the throw that at() would raise, so the
    // adapter consults Exists before it writes.
    bool Exists(qint32 h) const { return overlay.count(h) != 0; }
    int Overlay(qint32 h) const { return overlay.at(h); }
    void SetOverlay(qint32 h, int i) { overlay.at(h) = i; }
    qint32 Selected() const { return selected; }
};

TEST(MTVOverlay, TheModelAdapterRoundTrips) {
    OverlayModel model;
    model.overlay[3] = 0;
    MTVOverlay::TreeItemStates<OverlayModel> adapter(model);
    MTVOverlay::SetTree(&adapter);
    // The adapter turns the state word back into a plain index, so the model holds 3 for Imported
    // and 0 for None.
    EXPECT_TRUE(MTVOverlay::SetOverlay(3, MTVOverlay::Imported));
    EXPECT_EQ(model.overlay[3], 3);
    EXPECT_EQ(MTVOverlay::GetOverlay(3), 3);
    EXPECT_TRUE(MTVOverlay::SetOverlay(3, MTVOverlay::None));
    EXPECT_EQ(MTVOverlay::GetOverlay(3), 0);
    EXPECT_FALSE(MTVOverlay::SetOverlay(4, MTVOverlay::IsSaved));
    // An index the model cannot show is refused, and the model keeps its earlier value.
    EXPECT_FALSE(MTVOverlay::SetOverlay(3, 9));   // the model knows no such picture
    EXPECT_EQ(model.overlay[3], 0);
    MTVOverlay::SetTree(nullptr);
}

TEST(MTVOverlay, TheOverlaidIconCarriesTheBadge) {
    const QIcon tick(QStringLiteral(":/icons/TICK.svg"));
    ASSERT_FALSE(tick.isNull());
    const QImage plain = tick.pixmap(16, 16).toImage();
    // Both images are rendered at 16x16 and compared pixel by pixel.
    const QImage marked = MTVOverlay::OverlaidIcon(tick, MTVOverlay::NeedsSaved).pixmap(16, 16).toImage();
    EXPECT_NE(plain, marked);
    const QImage none = MTVOverlay::OverlaidIcon(tick, MTVOverlay::None).pixmap(16, 16).toImage();
    // With the None overlay the icon must be the plain one unchanged.
    EXPECT_EQ(plain, none);
}

// ---- MCdlg --------------------------------------------------------------------------------------

TEST(MCdlg, OpenPassesTheRequestAndCleansTheAnswer) {
    TestHome home;   // the chosen folder is kept in the settings
    Ui::ScriptedPrompt prompt;
    // The queued answer carries trailing spaces and a NUL, which ShowOpen strips before returning
    // the path.
    prompt.QueueOpenFile(QStringLiteral("/data/cal/tac.cal  ") + QChar(u'\0'));
    const QString path = MCdlg::ShowOpen(nullptr, QStringLiteral("Calibration files|*.cal"),
                                         QStringLiteral("Open Calibration File"), QStringLiteral("/data/cal"));
    EXPECT_EQ(path, QStringLiteral("/data/cal/tac.cal"));
    const auto& ask = prompt.LastAsk();
    EXPECT_EQ(ask.kind, Ui::ScriptedPrompt::Kind::OpenFile);
    // The request's flags, title and folder are recorded by the prompt, so they can be checked
    // after the call.
    EXPECT_EQ(ask.Request.Flags, 0x1004);
    EXPECT_EQ(ask.Request.Title, QStringLiteral("Open Calibration File"));
    EXPECT_EQ(ask.Request.InitialDir, QStringLiteral("/data/cal"));
    // The filter is handed to the dialog in the pair form that FilterEntries turns into one entry.
    EXPECT_EQ(MCdlg::FilterEntries(ask.Request.Filter), QStringList{QStringLiteral("Calibration files (*.cal)")});
}

TEST(MCdlg, FilterPairsBecomeOneEntryEach) {
    // Each label|patterns pair becomes one entry: ";" between patterns becomes a space and the
    // patterns are added in parentheses, as "Text|*.txt;*.csv" gives "Text (*.txt *.csv)"; a label
    // that already shows its patterns, as "Data set (*.evq)", is kept as it is.
    EXPECT_EQ(MCdlg::FilterEntries(QStringLiteral("Data set (*.evq)|*.evq|Text|*.txt;*.csv|All files (*.*)|*.*")),
              (QStringList{QStringLiteral("Data set (*.evq)"), QStringLiteral("Text (*.txt *.csv)"),
                           QStringLiteral("All files (*.*)")}));
    // An empty filter gives an empty list.
    EXPECT_TRUE(MCdlg::FilterEntries(QString()).isEmpty());
}

TEST(MCdlg, CancelGivesAnEmptyPathAndSaveUsesItsFlags) {
    TestHome home;   // the chosen folder is kept in the settings
    Ui::ScriptedPrompt prompt;
    // A nullopt answer stands for a cancelled dialog, and both ShowOpen and ShowSave return an
    // empty path.
    prompt.QueueOpenFile(std::nullopt);
    EXPECT_TRUE(MCdlg::ShowOpen(nullptr, QStringLiteral("A|*.a"), QStringLiteral("t"), QString()).isEmpty());
    prompt.QueueSaveFile(std::nullopt);
    EXPECT_TRUE(MCdlg::ShowSave(nullptr, QStringLiteral("A|*.a"), QStringLiteral("a"), QStringLiteral("t"), QString()).isEmpty());
    EXPECT_EQ(prompt.LastAsk().kind, Ui::ScriptedPrompt::Kind::SaveFile);
    // Save requests carry their own flags and the default extension passed by the caller.
    EXPECT_EQ(prompt.LastAsk().Request.Flags, 0x2006);
    EXPECT_EQ(prompt.LastAsk().Request.DefaultExt, QStringLiteral("a"));
}

TEST(MCdlg, TheKindOfFileIsItsExtension) {
    // A given extension wins, lower-cased and without its dot (".kvm" gives "kvm", "EVQ" gives
    // "evq"); otherwise the first pattern's extension is taken ("*.CAL" gives "cal", "*.txt;*.csv"
    // gives "txt"); "*.*" or an empty filter gives no kind.
    struct Case { const char* filter; const char* ext; const char* kind; } cases[] = {
        {"KVM Files|*.kvm", ".kvm", "kvm"},
        {"Calibration files|*.CAL|All files|*.*", "", "cal"},
        {"Text|*.txt;*.csv", "", "txt"},
        {"All files (*.*)|*.*", "", ""},
        {"", "", ""},
        {"A|*.a", "EVQ", "evq"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MCdlg::KindOf(QString::fromLatin1(c.filter), QString::fromLatin1(c.ext)), QString::fromLatin1(c.kind)) << c.filter;
}

// Without a folder of their own the dialogs start in the kind's last folder, else at home; a
// chosen file's folder becomes its kind's, a cancelled dialog keeps it.
TEST(MCdlg, DialogsStartInTheLastFolderOfTheirKind) {
    TestHome home;
    Ui::ScriptedPrompt prompt;
    const QString cal = home.Path() + QStringLiteral("/cal");
    ASSERT_TRUE(QDir().mkpath(cal));
    prompt.QueueOpenFile(cal + QStringLiteral("/tac.cal"));
    MCdlg::ShowOpen(nullptr, QStringLiteral("Calibration files|*.cal"), QStringLiteral("t"), QString());
    // The cal kind has no kept folder yet, so the first dialog starts at home; choosing
    // cal/tac.cal then keeps cal as the folder of that kind.
    EXPECT_EQ(prompt.LastAsk().Request.InitialDir, QDir::homePath());

    prompt.QueueSaveFile(std::nullopt);
    MCdlg::ShowSave(nullptr, QStringLiteral("Calibration files|*.cal"), QStringLiteral("cal"), QStringLiteral("t"), QString(),
                    QStringLiteral("tac.cal"));
    // The save dialog, of the same cal kind by its default extension, starts in the kept folder
    // and carries the suggested file name.
    EXPECT_EQ(prompt.LastAsk().Request.InitialDir, cal);
    EXPECT_EQ(prompt.LastAsk().Request.FileName, QStringLiteral("tac.cal"));

    prompt.QueueOpenFile(std::nullopt);
    MCdlg::ShowOpen(nullptr, QStringLiteral("Calibration files|*.cal"), QStringLiteral("t"), QString());
    // The cancelled save above left the kept folder in place.
    EXPECT_EQ(prompt.LastAsk().Request.InitialDir, cal);

    // Another kind has its own folder; a folder given by the caller wins.
    prompt.QueueOpenFile(std::nullopt);
    MCdlg::ShowOpen(nullptr, QStringLiteral("Templates|*.tem"), QStringLiteral("t"), QString());
    EXPECT_EQ(prompt.LastAsk().Request.InitialDir, QDir::homePath());
    prompt.QueueOpenFile(std::nullopt);
    MCdlg::ShowOpen(nullptr, QStringLiteral("Calibration files|*.cal"), QStringLiteral("t"), QStringLiteral("/data"));
    EXPECT_EQ(prompt.LastAsk().Request.InitialDir, QStringLiteral("/data"));

    // A kept folder that has gone: home again.
    ASSERT_TRUE(QDir(cal).removeRecursively());
    // StartFolder checks that the kept folder still exists and falls back to home when it does
    // not.
    EXPECT_EQ(MCdlg::StartFolder(QStringLiteral("cal")), QDir::homePath());
}

TEST(MCdlg, SafeFileNameReplacesWhatNoFileNameMayHold) {
    // Surrounding spaces are trimmed, while the inner space is kept.
    EXPECT_EQ(MCdlg::SafeFileName(QStringLiteral(" Decay 1 ")), QStringLiteral("Decay 1"));
    EXPECT_EQ(MCdlg::SafeFileName(QStringLiteral("a/b\\c:d*e?f\"g<h>i|j")), QStringLiteral("a_b_c_d_e_f_g_h_i_j"));
    // Control characters such as a tab are replaced in the same way.
    EXPECT_EQ(MCdlg::SafeFileName(QStringLiteral("tab\there")), QStringLiteral("tab_here"));
}

// ---- MShellExecute ------------------------------------------------------------------------------

void ExpectShellError(const QString& file, int number, const QString& description, const QString& verb = QStringLiteral("open")) {
    try {
        MShellExecute::ShellEx(file, MShellExecute::SW_SHOWNORMAL, QString(), QString(), verb);
        // ADD_FAILURE records the failure and lets the calling test go on with its other cases.
        ADD_FAILURE() << "no error for " << file.toStdString();
    } catch (const AppError& e) {
        EXPECT_EQ(e.Number, number) << file.toStdString();
        EXPECT_EQ(e.Source, QStringLiteral("MShellExecute.ShellEx"));
        EXPECT_EQ(e.Description, description);
    }
}

TEST(MShellExecute, MissingFilesAndFoldersRaiseTheirErrors) {
    RecordingLauncher launcher;
    QTemporaryDir dir;
    // A missing file raises 2 and a missing folder on the path raises 3; an empty name counts as a
    // missing file.
    ExpectShellError(dir.filePath(QStringLiteral("missing.txt")), 2, QStringLiteral("File not found"));
    ExpectShellError(dir.filePath(QStringLiteral("no/such/folder/a.txt")), 3, QStringLiteral("Path not found"));
    ExpectShellError(QString(), 2, QStringLiteral("File not found"));
    // The launcher recorded nothing, so the checks fail before any launch is tried.
    EXPECT_TRUE(launcher.programs.isEmpty());
    EXPECT_TRUE(launcher.urls.isEmpty());
}

TEST(MShellExecute, DocumentsOpenThroughTheDesktopAndProgramsStartWithoutAShell) {
    RecordingLauncher launcher;
    QTemporaryDir dir;
    const QString doc = dir.filePath(QStringLiteral("notes.txt"));
    QFile(doc).open(QIODevice::WriteOnly);
    // An existing file that is not executable is opened as a file URL of its absolute path.
    EXPECT_TRUE(MShellExecute::ShellEx(doc));
    ASSERT_EQ(launcher.urls.size(), 1);
    EXPECT_EQ(launcher.urls[0], QUrl::fromLocalFile(QFileInfo(doc).absoluteFilePath()));

    const QString program = dir.filePath(QStringLiteral("tool"));
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Parameters are split into arguments; a ";" reaches the program as text, never a shell.
    EXPECT_TRUE(MShellExecute::ShellEx(program, MShellExecute::SW_SHOWNORMAL,
                                       QStringLiteral("--file \"a b.txt\" ; rm -rf x"), dir.path()));
    ASSERT_EQ(launcher.programs.size(), 1);
    EXPECT_EQ(launcher.programs[0], QFileInfo(program).absoluteFilePath());
    // Splitting follows command-line quoting: "a b.txt" stays one argument, and every other
    // space-separated word, the ";" included, is passed on as plain text.
    EXPECT_EQ(launcher.args, (QStringList{QStringLiteral("--file"), QStringLiteral("a b.txt"), QStringLiteral(";"),
                                          QStringLiteral("rm"), QStringLiteral("-rf"), QStringLiteral("x")}));
    // The folder given to ShellEx becomes the program's working folder.
    EXPECT_EQ(launcher.folder, dir.path());
}

TEST(MShellExecute, NoApplicationForTheDocumentRaises31) {
    RecordingLauncher launcher;
    // With openOk false the launcher refuses the document, which ShellEx reports as error 31.
    launcher.openOk = false;
    QTemporaryDir dir;
    const QString doc = dir.filePath(QStringLiteral("data.xyz"));
    QFile(doc).open(QIODevice::WriteOnly);
    ExpectShellError(doc, 31, QStringLiteral("No application is associated with this file type."));
}

TEST(MShellExecute, ResultTextsFollowTheTable) {
    // Result codes 0 and 8 share one text.
    EXPECT_EQ(MShellExecute::ResultDescription(0), QStringLiteral("Out of memory"));
    EXPECT_EQ(MShellExecute::ResultDescription(8), QStringLiteral("Out of memory"));
    EXPECT_EQ(MShellExecute::ResultDescription(5), QStringLiteral("Path/file access error"));
    EXPECT_EQ(MShellExecute::ResultDescription(28),
              QStringLiteral("The file could not be opened due to time out.  Please try again in a moment."));
    EXPECT_EQ(MShellExecute::ResultDescription(32), QStringLiteral("The specified dynamic-link library was not found."));
    EXPECT_EQ(MShellExecute::ResultDescription(17),
              QStringLiteral("An error occurred occurred whilst trying to open or print the selected file."));
}

TEST(MShellExecute, AnEmptyProgramSettingIsRefusedWithAMessage) {
    TestHome home;
    RecordingLauncher launcher;
    Ui::ScriptedPrompt prompt;
    prompt.QueueMsgBox(Ui::OK);
    // The setting is empty in a fresh TestHome, so the call shows exactly one message box, returns
    // false and launches nothing.
    EXPECT_FALSE(MShellExecute::StartConfiguredProgram(QString::fromLatin1(MShellExecute::AnalysisProgramSetting),
                                                       QStringLiteral("analysis program"), {}, QStringLiteral("Launch Tarquil")));
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Text,
              QStringLiteral("No analysis program is set. Enter its program in the setting AnalysisProgram of section Settings."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Launch Tarquil"));
    // Masking the style with 0x70 leaves only the bits compared with Ui::Exclamation.
    EXPECT_EQ(prompt.LastAsk().Style & 0x70, Ui::Exclamation);
    EXPECT_TRUE(launcher.programs.isEmpty());

    // Set: the program starts with its arguments kept apart.
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), QStringLiteral("AnalysisProgram"),
                          QStringLiteral("/opt/analysis/bin/analyse"));
    // Once the setting holds a path, that program starts with each argument kept whole, so "a
    // b.evq" stays one argument.
    EXPECT_TRUE(MShellExecute::StartConfiguredProgram(QStringLiteral("AnalysisProgram"), QStringLiteral("analysis program"),
                                                      {QStringLiteral("a b.evq")}, QStringLiteral("Launch Tarquil")));
    EXPECT_EQ(launcher.programs, QStringList{QStringLiteral("/opt/analysis/bin/analyse")});
    EXPECT_EQ(launcher.args, QStringList{QStringLiteral("a b.evq")});
}

// ---- CSysImageList ------------------------------------------------------------------------------

TEST(CSysImageList, NumericKeysAreIndexesAndFileTypesShareOneEntry) {
    CSysImageList list;
    // Before Create there is no list, so the handle is 0.
    EXPECT_EQ(list.hIml(), 0);
    // A numeric key is returned as the index itself, even before Create.
    EXPECT_EQ(list.ItemIndex(5), 5);   // without a list, and without looking anything up
    ASSERT_TRUE(list.Create());
    EXPECT_NE(list.hIml(), 0);
    const int a = list.ItemIndex(QStringLiteral("first.evq"));
    const int b = list.ItemIndex(QStringLiteral("/elsewhere/second.EVQ"));
    const int txt = list.ItemIndex(QStringLiteral("readme.txt"));
    // Files of one extension share one entry whatever their folder or letter case.
    EXPECT_EQ(a, b);
    EXPECT_GT(a, 0);
    EXPECT_NE(txt, 0);
    // With the second argument true the file is looked up on disk, and a missing file gives 0.
    EXPECT_EQ(list.ItemIndex(QStringLiteral("/no/such/file.txt"), true), 0);   // from disk: must exist
    // Indexes below zero or past Count give a null picture rather than failing.
    EXPECT_TRUE(list.ItemPicture(-1).isNull());
    EXPECT_TRUE(list.ItemPicture(list.Count() + 3).isNull());
    list.Destroy();
    // Destroy returns the handle to 0, as before Create.
    EXPECT_EQ(list.hIml(), 0);
}

TEST(CSysImageList, StripIsOneIconWidePerKey) {
    CSysImageList list;
    // With no list yet the strip is null.
    EXPECT_TRUE(list.ImagePictureStrip({QStringLiteral("a.txt")}, Qt::white).isNull());   // no list yet
    list.Create();
    const QPixmap strip = list.ImagePictureStrip({QStringLiteral("a.txt"), QStringLiteral("b.evq"), 0}, Qt::white);
    // The strip is 16 pixels wide per key, so three keys, a numeric 0 among them, give 48x16.
    EXPECT_EQ(strip.size(), QSize(48, 16));
    EXPECT_TRUE(list.ImagePictureStrip({}, Qt::white).isNull());
    // TranslateColor packs red into the lowest byte, so (1, 2, 3) gives 0x030201; an invalid
    // colour gives -1.
    EXPECT_EQ(CSysImageList::TranslateColor(QColor(1, 2, 3)), 0x030201);
    EXPECT_EQ(CSysImageList::TranslateColor(QColor()), -1);
}

// ---- CFlatControl -------------------------------------------------------------------------------

TEST(CFlatControl, AttachingNothingRaisesTheTypeError) {
    CFlatControl flat;
    try {
        // Attaching nothing raises an AppError whose number, source and description are all
        // checked.
        flat.Attach(nullptr);
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(static_cast<quint32>(e.Number), 0x80040419u);
        EXPECT_TRUE(e.Source.endsWith(QStringLiteral(".cFlatControl")));
        EXPECT_EQ(e.Description, QStringLiteral("Incorrect control type passed to 'Attach' parameter - must be a control with a hWnd property."));
    }
}

// Samples the middle of the widget's top row, where the flat border's upper edge is drawn.
QColor TopLeftEdge(QWidget& w) {
    const QImage img = w.grab().toImage();
    return img.pixelColor(img.width() / 2, 0);
}

TEST(CFlatControl, TheBorderRisesWithFocusAndMovesToTheNextControl) {
    QWidget host;
    auto* first = new QComboBox(&host);
    auto* second = new QComboBox(&host);
    first->addItems({QStringLiteral("20 ns"), QStringLiteral("50 ns")});
    first->setGeometry(10, 10, 120, 24);
    second->setGeometry(10, 50, 120, 24);
    host.show();
    CFlatControl flat;
    flat.Attach(first);
    EXPECT_EQ(flat.State(), CFlatControl::Normal);
    const QColor normal = TopLeftEdge(*first);
    first->setFocus();
    QApplication::processEvents();
    // Focus may not be granted where no window has focus, so the focus checks run only when the
    // control really got it.
    if (first->hasFocus()) {
        EXPECT_EQ(flat.State(), CFlatControl::Hot);
        EXPECT_NE(TopLeftEdge(*first), normal);   // the highlight edge
    }
    first->clearFocus();
    // Mouse-over alone makes the border Hot, so this part is checked whatever happened with focus.
    flat.SetMouseOver(true);   // the pointer over the control raises the border
    EXPECT_EQ(flat.State(), CFlatControl::Hot);
    EXPECT_NE(TopLeftEdge(*first), normal);
    flat.SetMouseOver(false);
    EXPECT_EQ(flat.State(), CFlatControl::Normal);
    // Back to Normal, the edge must be drawn exactly as before.
    EXPECT_EQ(TopLeftEdge(*first), normal);

    // Attaching a second control moves the border: the first control gets the application style
    // back and the second gets a style of its own.
    flat.Attach(second);
    EXPECT_EQ(flat.Control(), second);
    EXPECT_EQ(first->style(), QApplication::style());   // the first has its own look back
    EXPECT_NE(second->style(), QApplication::style());
}

// ---- Icons --------------------------------------------------------------------------------------

// Every picture the tree, the status bar, the hardware tree and the toolbars ask for by key.
TEST(Icons, EveryKeyHasItsPicture) {
    const QStringList main = {"ALPHA_BAD", "ALPHA_DISABLED", "TEMP_GREEN", "TEMP_RED", "TEMP_OFF", "ALPHA_OK", "CROSS",
                              "FOLDER_CLOSED", "FOLDER_OPEN", "FRAME1", "FRAME2", "FRAME3", "FRAME4", "HIGREENLED",
                              "HIREDLED", "SLICE", "IMPORTED", "ISSAVED", "NEEDSSAVED", "PLOT", "TICK", "START",
                              "GREENLIGHT", "REDLIGHT", "NOLIGHT", "MAP2D", "PHOTO", "MAP3D", "SELECT_POINT"};
    const QStringList hardware = {"PLOT", "SAFE", "SYNC", "RANGE", "RT", "RATE", "POWEROFF", "POWERON", "MONO", "MOPOL",
                                  "MRV", "FOCUS", "BVED_SYNC", "BVED_REP", "SWEEPS", "PEAK", "DELAY", "TURRET",
                                  "CHANPERSWEEP", "MINUSSR", "PLUSSR", "MINUSXP", "PLUSXP", "MINUS", "PLUS", "R928",
                                  "QUESTION", "ANCHOR", "CALIBRATION", "OBJECTIVE", "STAGE", "CAMERA", "SHUTTER", "ERROR",
                                  "FILTER_WHEEL", "GRATING", "CELVISTA", "VIDEO", "REFRESH", "SPECTRUM"};
    const QStringList tools = {"LogLin", "Cursor", "ZoomX", "ZoomY", "ZoomXY", "ZoomFull", "PanX", "PanY", "PanXY",
                               "bStarTrek", "bPeakMatch", "Start", "Stop", "Erase", "Abort", "Finish", "TRESSlice",
                               "TRESDeleteSlices", "TRESPeakNorm", "TRESViewAsPairs", "PeakNorm", "DisplayChan", "btnTQ"};
    QStringList missing;
    // A picture counts only if its resource file exists and it draws at least one pixel that is
    // not fully transparent at 16x16; the loops stop at the first such pixel.
    auto check = [&](const QString& path) {
        const QIcon icon(path);
        const QImage img = icon.pixmap(16, 16).toImage();
        bool drawn = false;
        for (int y = 0; y < img.height() && !drawn; ++y)
            for (int x = 0; x < img.width() && !drawn; ++x) drawn = img.pixelColor(x, y).alpha() > 0;
        if (!QFile::exists(path) || !drawn) missing << path;
    };
    for (const QString& k : main) check(QStringLiteral(":/icons/") + k + QStringLiteral(".svg"));
    for (const QString& k : hardware) check(QStringLiteral(":/icons/hardware/") + k + QStringLiteral(".svg"));
    for (const QString& k : tools) check(QStringLiteral(":/icons/tools/") + k + QStringLiteral(".svg"));
    // All missing paths are gathered and reported in one failure, so one run lists every gap.
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char(' ')).toStdString();
}

} // namespace
