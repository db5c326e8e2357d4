// A TRES set the user may read but not write, opened with File > Open: it is shown whole, and
// every command that would write into it is refused with one box before it asks anything, so
// the file stays byte for byte as it was.
#include "TresDocumentFixture.h"
#include "CommandDispatcher.h"
#include "FTRES3D.h"
#include "FTRESSlice.h"
#include "TestMain.h"
#include <QCryptographicHash>
#include <QFile>
#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray TresSetDigest(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

const QString kTresReadOnlySlice = QStringLiteral(" is open for reading only: this user may not write it, so no slice can be made in it. "
                                                  "The file stays as it was.");

class TresReadOnlySet : public TresDocumentView {
public:
    // The set written by this user, with one slice, and closed.
    void WriteSetWithASlice() {
        MakeFile(0);
        WindowTresSet(w).TRES_BuildTreeSetMode();
        ASSERT_NE(WindowTresSet(w).TRES_Slice(2, 3), 0);
        TresFileOf(w).TRES_CloseFile();
    }
    // Opens path through the Open dialog; "" when the set is shown whole and open for reading
    // only, with no box, else what was wrong.
    QString OpenAsTheUserDoes(const QString& setPath) {
        prompt.Clear();
        prompt.QueueOpenFile(setPath);
        try {
            WindowTresSet(w).TRES_LoadFile(QString());
        } catch (const std::exception& e) {
            // The scripted prompt refuses a box no one expected: the set refused.
            return QString::fromLocal8Bit(e.what());
        }
        if (!prompt.MsgBoxTexts().isEmpty()) return QStringLiteral("boxes: ") + prompt.MsgBoxTexts().join(QLatin1Char('|'));
        if (!TresFileOf(w).IsOpen()) return QStringLiteral("not open");
        if (!TresFileOf(w).IsReadOnly()) return QStringLiteral("open for writing");
        if (Children(H("DECAYS")).size() != 3 || tree.Image(H("DECAY3")) != QStringLiteral("TICK"))
            return QStringLiteral("decays: ") + Children(H("DECAYS")).join(QLatin1Char('|'));
        if (Children(H("SLICES")) != QStringList{QStringLiteral("Slice1 Slice 1 [2 - 3]")})
            return QStringLiteral("slices: ") + Children(H("SLICES")).join(QLatin1Char('|'));
        return QString();
    }
    // The slice command on the open set: "" when it is refused with the one box and no dialog,
    // and no slice is added.
    QString SliceIsRefused(const QString& setPath) {
        prompt.Clear();
        prompt.QueueMsgBox(Ui::OK);
        try {
            WindowTresSet(w).TRES_SliceClicked();
        } catch (const std::exception& e) {
            // The scripted prompt refuses anything asked out of turn: the slice dialog shown.
            return QString::fromLocal8Bit(e.what());
        }
        if (prompt.MsgBoxTexts() != QStringList{QStringLiteral("The TRES file ") + setPath + kTresReadOnlySlice})
            return QStringLiteral("boxes: ") + prompt.MsgBoxTexts().join(QLatin1Char('|'));
        if (prompt.LastAsk().Title != QStringLiteral("TRES Slice")) return QStringLiteral("title: ") + prompt.LastAsk().Title;
        if (H("Slice2") != 0) return QStringLiteral("a slice was added to the tree");
        if (TresFileOf(w).SliceElementCount() != 4) return QStringLiteral("the set's slices changed");
        return QString();
    }
};

// The helper's window, made after it left root.
class TresReadOnlyHelperWindow : public TresReadOnlySet {
public:
    void TestBody() override {}
    void Begin() { SetUp(); }
    void End() { TearDown(); }
};

} // namespace

// Child process: opens args[0] as a user who may read the set but not write it, and asks for a
// slice; 0 when the set is shown and the slice refused with its box, else the step that failed.
KV_TEST_WIDGET_HELPER(tres_set_of_another_user) {
    if (!TestMain::LeaveRoot()) return 9;
    TresReadOnlyHelperWindow window;
    window.Begin();
    int code = 0;
    if (const QString why = window.OpenAsTheUserDoes(args.value(0)); !why.isEmpty()) {
        std::fprintf(stderr, "open: %s\n", why.toLocal8Bit().constData());
        code = 10;
    } else if (const QString refused = window.SliceIsRefused(args.value(0)); !refused.isEmpty()) {
        std::fprintf(stderr, "slice: %s\n", refused.toLocal8Bit().constData());
        code = 11;
    }
    window.End();
    return code;
}

// Another user's set, readable by all and writable by its owner only, opened by a user who is
// not its owner: shown whole, and a slice is refused.
TEST_F(TresReadOnlySet, ASetAnotherUserMayReadButNotWriteIsShownAndTakesNoSlice) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can leave the set to a user who may not write it";
    WriteSetWithASlice();
    ASSERT_EQ(::chmod(QFile::encodeName(home.Path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    const QByteArray before = TresSetDigest(path);
    EXPECT_EQ(TestMain::RunHelper(QStringLiteral("tres_set_of_another_user"), {path}), 0);
    EXPECT_EQ(TresSetDigest(path), before);
}

// A set no one may write is kept as it is even by a user whom the system lets write anything;
// the same set made writable takes the slice.
TEST_F(TresReadOnlySet, ASetMarkedReadOnlyTakesNoSliceAndOneWritableDoes) {
    for (const mode_t permissions : {mode_t(0444), mode_t(0644)}) {
        SCOPED_TRACE(permissions);
        WriteSetWithASlice();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), permissions), 0);
        const QByteArray before = TresSetDigest(path);
        if (permissions == 0444) {
            EXPECT_EQ(OpenAsTheUserDoes(path), QString());
            EXPECT_EQ(SliceIsRefused(path), QString());
            // Deleting the slices is refused before it asks to confirm.
            prompt.Clear();
            prompt.QueueMsgBox(Ui::OK);
            WindowTresSet(w).TRES_DeleteAllSlices();
            ASSERT_EQ(prompt.MsgBoxTexts().size(), 1);
            EXPECT_TRUE(prompt.MsgBoxTexts()[0].contains(QStringLiteral("its slices cannot be deleted"))) << prompt.MsgBoxTexts()[0].toStdString();
            EXPECT_NE(H("Slice1"), 0);
            TresFileOf(w).TRES_CloseFile();
            EXPECT_EQ(TresSetDigest(path), before);
        } else {
            prompt.Clear();
            prompt.QueueOpenFile(path);
            WindowTresSet(w).TRES_LoadFile(QString());
            ASSERT_TRUE(TresFileOf(w).IsOpen());
            EXPECT_FALSE(TresFileOf(w).IsReadOnly());
            QueueTresSliceDialog(prompt);
            WindowTresSet(w).TRES_SliceClicked();
            EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty()) << prompt.MsgBoxTexts().join(QLatin1Char('|')).toStdString();
            EXPECT_NE(H("Slice2"), 0);
            TresFileOf(w).TRES_CloseFile();
            EXPECT_NE(TresSetDigest(path), before);
        }
        WindowTresSet(w).UnloadTRES3D();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    }
}

// The window's own commands that write into the set (rename, delete a slice, reverse, import)
// are refused with one box before they ask anything, and the set stays as it was.
TEST_F(TresReadOnlySet, TheWindowsCommandsThatWriteIntoAReadOnlySetAreRefusedBeforeTheyAsk) {
    WriteSetWithASlice();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    const QByteArray before = TresSetDigest(path);
    ASSERT_EQ(OpenAsTheUserDoes(path), QString());
    const struct {
        const char* name;
        const char* title;
        std::function<void()> act;
    } cases[] = {
        {"rename", "Rename Item", [this] {
             w.hCurrentItem = H("Slice1");
             // The command as the menu's Rename reaches it.
             CommandDispatcher commands{w};
             w.Commands = &commands;
             w.DispatchTool(QStringLiteral("Rename"));
             w.Commands = nullptr;
         }},
        {"delete a slice", "Delete Slice", [this] {
             w.hMenuItem = H("Slice1");
             w.DeleteTreeItem();
         }},
        {"reverse", "Reverse Data", [this] { w.ReverseData(); }},
        {"import", "Import Data", [this] {
             w.hMenuItem = H("DECAY1");
             w.ImportData();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.Clear();
        prompt.QueueMsgBox(Ui::OK);
        // Anything else asked (the new name, "Are you sure?", the file to import) is out of turn.
        EXPECT_NO_THROW(c.act());
        if (prompt.MsgBoxTexts().size() != 1) {
            ADD_FAILURE() << "boxes: " << prompt.MsgBoxTexts().join(QLatin1Char('|')).toStdString();
            continue;
        }
        EXPECT_TRUE(prompt.MsgBoxTexts()[0].startsWith(QStringLiteral("The TRES file ") + path +
                                                       QStringLiteral(" is open for reading only: this user may not write it, so ")))
            << prompt.MsgBoxTexts()[0].toStdString();
        EXPECT_EQ(prompt.LastAsk().Title, QLatin1String(c.title));
        EXPECT_EQ(tree.Text(H("Slice1")), QStringLiteral("Slice 1 [2 - 3]"));
    }
    TresFileOf(w).TRES_CloseFile();
    EXPECT_EQ(TresSetDigest(path), before);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
}

// Tools > Reverse Data on an open set. One this user may write is reversed in its file and shown
// reversed, still open, without asking for a file; one open for reading only is refused with its
// box and nothing changes: the set stays open and shown as it was, and the tool is not ticked.
TEST_F(TresReadOnlySet, ReverseDataShowsTheReversedSetOrLeavesARefusedOneAsItWas) {
    const std::vector<double> first = {0.5, 0.5, 0.5, 9, 1, 0};
    const std::vector<double> reversed(first.rbegin(), first.rend());
    for (const mode_t permissions : {mode_t(0644), mode_t(0444)}) {
        const bool writable = permissions == 0644;
        SCOPED_TRACE(writable ? "writable" : "read-only");
        WriteSetWithASlice();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), permissions), 0);
        const QByteArray before = TresSetDigest(path);
        prompt.Clear();
        prompt.QueueOpenFile(path);
        WindowTresSet(w).TRES_LoadFile(QString());
        ASSERT_TRUE(TresFileOf(w).IsOpen());
        ASSERT_EQ(Y(1), first);
        BarTool("RevX").SetChecked(false);
        w.fReverseX = false;

        prompt.Clear();
        if (!writable) prompt.QueueMsgBox(Ui::OK);
        CommandDispatcher commands{w};
        w.Commands = &commands;
        // The Open dialog, or any box but the refusal, is out of turn.
        EXPECT_NO_THROW(w.DispatchTool(QStringLiteral("RevX")));
        w.Commands = nullptr;
        EXPECT_EQ(prompt.Asks().size(), writable ? 0u : 1u) << prompt.MsgBoxTexts().join(QLatin1Char('|')).toStdString();

        EXPECT_TRUE(TresFileOf(w).IsOpen());
        EXPECT_EQ(TresFileOf(w).sTRESFilename, path);
        EXPECT_EQ(BarTool("RevX").Checked(), writable);
        EXPECT_EQ(w.fReverseX, writable);
        EXPECT_EQ(Children(H("DECAYS")).size(), 3);
        EXPECT_NE(H("Slice1"), 0);
        EXPECT_EQ(Y(1), writable ? reversed : first);
        const VbArray<float> inFile = TresFileOf(w).TRES_ReadData(1, false);
        EXPECT_EQ(std::vector<double>(inFile.begin(), inFile.end()), writable ? reversed : first);
        auto* view = qobject_cast<FTRES3D*>(WindowTresSet(w).TRES3DWindow());
        ASSERT_TRUE(view);
        EXPECT_EQ(view->Model().StoredColumns(), 3);
        // A slice is still made in the set shown.
        if (writable) {
            QueueTresSliceDialog(prompt);
            WindowTresSet(w).TRES_SliceClicked();
            EXPECT_NE(H("Slice2"), 0) << prompt.MsgBoxTexts().join(QLatin1Char('|')).toStdString();
        }
        TresFileOf(w).TRES_CloseFile();
        if (!writable) {
            EXPECT_EQ(TresSetDigest(path), before);
        }
        WindowTresSet(w).UnloadTRES3D();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    }
}
