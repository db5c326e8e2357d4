// The sequential TCSPC wizard's results and rules, its file choice with the replace kept until
// the run writes, and the focus scan window's Start and Cancel.
#include "AppError.h"
#include "FFileReplace.h"
#include "FFocusScan.h"
#include "FScanTCSPCWiz.h"
#include "MStorage.h"
#include "ScriptedPrompt.h"
#include "Storage.h"
#include "TcspcDataSetFile.h"
#include "TestHome.h"
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class ScanWizardTest : public ::testing::Test {
protected:
    QString PathOf(const QString& name) const { return home.Path() + QLatin1Char('/') + name; }
    QString Make(const QString& name, const QByteArray& content) const {
        QFile f(PathOf(name));
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return f.fileName();
    }
    static QByteArray Content(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The replace question answered Yes or No.
    void AnswerReplace(bool yes) {
        prompt.QueueModal([yes](QDialog& d) {
            auto* question = qobject_cast<FFileReplace*>(&d);
            EXPECT_NE(question, nullptr);
            if (question) question->ButtonClick(yes ? 0 : 1);
            return yes ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
    }
    // The wizard on screen in Master Mode with a file chosen, the run-time field with the focus.
    void ShowToType(FScanTCSPCWiz& wiz) {
        wiz.chkMasterMode->setChecked(true);
        prompt.QueueSaveFile(PathOf(QStringLiteral("typed.evq")));
        wiz.BrowseClick();
        wiz.show();
        wiz.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&wiz));
        wiz.cwRT->setFocus();
    }
    // A small data-set: one stream.
    static void Build(const std::shared_ptr<Storage>& root) {
        TcspcDataSetFile::PutValue(*root, QStringLiteral("ElementCount"), QVariant(qint32(3)));
    }

    TestHome home;
    Ui::ScriptedPrompt prompt;
};

struct ResultCase {
    const char* Name;
    bool Brevita, Master, Triggered, LedBox, Blind;
    double RunTime;
    int Scans;
    // Expected results.
    qint16 Mode;
    bool ExpTriggered;
    double ExpRunTime;
    bool ExpBrevita;
};

void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.Name; }

class ScanWizardResults : public ScanWizardTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ScanWizardResults, StartTakesTheControlsByTheRules) {
    const ResultCase& c = GetParam();
    FScanTCSPCWiz wiz(c.Brevita);
    EXPECT_EQ(wiz.chkLEDPower->isEnabled(), c.Brevita);
    wiz.chkMasterMode->setChecked(c.Master);
    EXPECT_EQ(wiz.chkTriggered->isEnabled(), c.Master);
    EXPECT_EQ(wiz.cwRT->isEnabled(), c.Master);
    wiz.chkTriggered->setChecked(c.Triggered);
    wiz.chkLEDPower->setChecked(c.LedBox);
    wiz.chkAcqBlind->setChecked(c.Blind);
    wiz.cwRT->setValue(c.RunTime);
    wiz.cwNumScan->setValue(c.Scans);
    const QString target = PathOf(QStringLiteral("scans.evq"));
    prompt.QueueSaveFile(target);
    wiz.BrowseClick();
    ASSERT_TRUE(wiz.StartClick());
    EXPECT_FALSE(wiz.Cancel());
    EXPECT_EQ(wiz.FileName(), target);
    EXPECT_EQ(wiz.mode(), c.Mode);
    EXPECT_EQ(wiz.Triggered(), c.ExpTriggered);
    EXPECT_DOUBLE_EQ(wiz.rtpreset(), c.ExpRunTime);
    EXPECT_EQ(wiz.BrevitaToggle(), c.ExpBrevita);
    EXPECT_EQ(wiz.AcquireBlind(), c.Blind);
    EXPECT_EQ(wiz.NumScan(), c.Scans);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ScanWizardResults,
    ::testing::Values(
        ResultCase{"master mode takes trigger and run time", true, true, true, true, false, 3, 12, 1, true, 3.0, true},
        ResultCase{"external sync leaves trigger and run time", true, false, true, true, true, 3, 3, 0, false, 0.0, true},
        // The run time is whole seconds, a second at least: what the scan runs.
        ResultCase{"no LED source gives no LED toggle though ticked", false, true, false, true, false, 0.1, 1, 1, false, 1.0,
                   false},
        ResultCase{"LED box unticked", true, true, false, false, false, 30, 5, 1, false, 30.0, false}),
    [](const auto& info) {
        std::string n = info.param.Name;
        for (char& ch : n) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// The words on the series' length, in the time the run gives each scan of Master Mode (whole
// seconds, halves to even, a second at least).
TEST(ScanWizardSeriesLength, TheWordsGiveTheSecondsTheRunTimesEachScan) {
    struct Case {
        bool Master;
        double RunTime;
        int Scans;
        const char* Text;
    };
    for (const Case& k : {Case{true, 0.1, 100, "100 scans of 1 s: at least 1 min 40 s."},
                          Case{true, 0.4, 1, "1 scan of 1 s: at least 1 s."},
                          Case{true, 2.5, 10, "10 scans of 2 s: at least 20 s."},
                          Case{true, 3.5, 10, "10 scans of 4 s: at least 40 s."},
                          Case{true, 5, 12, "12 scans of 5 s: at least 1 min."},
                          Case{true, 86400, 32767, "32767 scans of 86400 s: at least 786408 h."},
                          Case{true, 3600, 3, "3 scans of 3600 s: at least 3 h."},
                          Case{true, 61, 61, "61 scans of 61 s: at least 1 h 2 min."},
                          Case{false, 10, 10, "The external master sets how long each scan lasts."}}) {
        EXPECT_EQ(FScanTCSPCWiz::SeriesLengthText(k.Master, k.RunTime, k.Scans), QString::fromLatin1(k.Text))
            << k.RunTime << " s x " << k.Scans;
        // The run's preset is the seconds the words give.
        if (k.Master) {
            EXPECT_EQ(QString::number(FScanTCSPCWiz::ScanSeconds(k.RunTime)) + QStringLiteral(" s"),
                      QString::fromLatin1(k.Text).section(QStringLiteral(" of "), 1).section(QLatin1Char(':'), 0, 0));
        }
    }
}

// The wizard shows those words as its fields change, and its run-time field takes only what a
// scan runs: no fraction of a second, and a second at least.
TEST_F(ScanWizardTest, TheSeriesLengthFollowsTheFields) {
    FScanTCSPCWiz wiz(false);
    EXPECT_EQ(wiz.lblSeriesLength->text(), QStringLiteral("The external master sets how long each scan lasts."));
    wiz.chkMasterMode->setChecked(true);
    EXPECT_EQ(wiz.lblSeriesLength->text(), QStringLiteral("10 scans of 10 s: at least 1 min 40 s."));
    wiz.cwRT->setValue(0.1);
    wiz.cwNumScan->setValue(100);
    EXPECT_EQ(wiz.cwRT->value(), 1.0);
    EXPECT_EQ(wiz.cwRT->text(), QStringLiteral("1 s"));
    EXPECT_EQ(wiz.lblSeriesLength->text(),
              QStringLiteral("0.1 s was taken as 1 s: a scan runs whole seconds, one at least. 100 scans of 1 s: at least 1 min 40 s."));
    wiz.chkMasterMode->setChecked(false);
    EXPECT_EQ(wiz.lblSeriesLength->text(), QStringLiteral("The external master sets how long each scan lasts."));
}

// Typed into the run-time field, a value that is not whole seconds is taken as the seconds the
// scan runs, and the words under the field say so as it is typed and once it is taken; the
// field then shows what it took.
TEST_F(ScanWizardTest, ATypedFractionIsTakenAsTheWholeSecondsAndTheWordsSaySo) {
    struct Case {
        const char* Typed;
        const char* WhileTyping;
        double Taken;
        const char* Shown;
        const char* After;
    };
    for (const Case& k : {
             Case{"0.4", "0.4 s would be taken as 1 s: a scan runs whole seconds, one at least. 10 scans of 1 s: at least 10 s.", 1,
                  "1 s", "0.4 s was taken as 1 s: a scan runs whole seconds, one at least. 10 scans of 1 s: at least 10 s."},
             Case{"2.5", "2.5 s would be taken as 2 s: a scan runs whole seconds, one at least. 10 scans of 2 s: at least 20 s.", 2,
                  "2 s", "2.5 s was taken as 2 s: a scan runs whole seconds, one at least. 10 scans of 2 s: at least 20 s."},
             Case{"0.", "0 s would be taken as 1 s: a scan runs whole seconds, one at least. 10 scans of 1 s: at least 10 s.", 1, "1 s",
                  "0 s was taken as 1 s: a scan runs whole seconds, one at least. 10 scans of 1 s: at least 10 s."},
             Case{"7", "10 scans of 7 s: at least 1 min 10 s.", 7, "7 s", "10 scans of 7 s: at least 1 min 10 s."}}) {
        FScanTCSPCWiz wiz(false);
        wiz.chkMasterMode->setChecked(true);
        wiz.cwRT->setValue(2.0);
        wiz.cwRT->selectAll();
        QTest::keyClicks(wiz.cwRT, QString::fromLatin1(k.Typed));
        EXPECT_EQ(wiz.lblSeriesLength->text(), QString::fromLatin1(k.WhileTyping)) << k.Typed;
        QTest::keyClick(wiz.cwRT, Qt::Key_Return);
        EXPECT_EQ(wiz.cwRT->value(), k.Taken) << k.Typed;
        EXPECT_EQ(wiz.cwRT->text(), QString::fromLatin1(k.Shown)) << k.Typed;
        EXPECT_EQ(wiz.lblSeriesLength->text(), QString::fromLatin1(k.After)) << k.Typed;
        // The next value the user gives ends the note on the last one.
        wiz.cwRT->setValue(3.0);
        EXPECT_EQ(wiz.lblSeriesLength->text(), QStringLiteral("10 scans of 3 s: at least 30 s.")) << k.Typed;
    }
}

// Start pressed by its mnemonic while the run-time field still has the focus runs what the
// field shows, as a mouse click or Return does: the typed text is taken first.
TEST_F(ScanWizardTest, AltSStartsWithTheRunTimeTypedInTheField) {
    struct Case {
        const char* Typed;
        double Run;
        const char* Words;
    };
    for (const Case& k : {Case{"5", 5, "10 scans of 5 s: at least 50 s."},
                          Case{"2.5", 2, "2.5 s was taken as 2 s: a scan runs whole seconds, one at least. 10 scans of 2 s: at least 20 s."},
                          Case{"1e3", 1000, "10 scans of 1000 s: at least 2 h 46 min."}}) {
        SCOPED_TRACE(k.Typed);
        FScanTCSPCWiz wiz(false);
        ASSERT_NO_FATAL_FAILURE(ShowToType(wiz));
        wiz.cwRT->selectAll();
        QTest::keyClicks(wiz.cwRT, QString::fromLatin1(k.Typed));
        QTest::keyClick(wiz.cwRT, Qt::Key_S, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return wiz.result() == QDialog::Accepted; }, 2000));
        EXPECT_DOUBLE_EQ(wiz.rtpreset(), k.Run);
        EXPECT_EQ(wiz.lblSeriesLength->text(), QString::fromLatin1(k.Words));
        EXPECT_EQ(prompt.Pending(), 0u);
    }
}

// A text the field cannot take as typed is never read as another number: the words under it
// say why while it is typed, and Start (by Alt+S, or called as the mouse would) refuses it with
// the range and starts nothing.
TEST_F(ScanWizardTest, ATextTheRunTimeCannotTakeIsToldAndStartsNothing) {
    struct Case {
        const char* Before;   // typed and taken first
        const char* Typed;
        const char* Refusal;
    };
    for (const Case& k : {Case{"", "3,5", "\"3,5\" is not a number.\n\nPlease enter a value from 0 to 86400 s."},
                          Case{"0", "-1", "\"-1\" is out of range.\n\nPlease enter a value from 0 to 86400 s."},
                          Case{"", "1,000", "\"1,000\" is not a number.\n\nPlease enter a value from 0 to 86400 s."}}) {
        SCOPED_TRACE(k.Typed);
        prompt.Clear();
        FScanTCSPCWiz wiz(false);
        ASSERT_NO_FATAL_FAILURE(ShowToType(wiz));
        if (*k.Before) {
            wiz.cwRT->selectAll();
            QTest::keyClicks(wiz.cwRT, QString::fromLatin1(k.Before));
            // Taken on leaving the field (Return would start the series).
            QTest::keyClick(wiz.cwRT, Qt::Key_Tab);
            EXPECT_EQ(wiz.lblSeriesLength->text(),
                      QStringLiteral("0 s was taken as 1 s: a scan runs whole seconds, one at least. 10 scans of 1 s: at least 10 s."));
            wiz.cwRT->setFocus();
        }
        const double before = wiz.cwRT->value();
        wiz.cwRT->selectAll();
        QTest::keyClicks(wiz.cwRT, QString::fromLatin1(k.Typed));
        EXPECT_EQ(wiz.lblSeriesLength->text(), QString::fromLatin1(k.Refusal).replace(QStringLiteral("\n\n"), QStringLiteral(" ")));
        prompt.QueueMsgBox(Ui::OK);
        QTest::keyClick(wiz.cwRT, Qt::Key_S, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return prompt.Pending() == 0u; }, 2000));
        EXPECT_EQ(prompt.LastAsk().Text, QString::fromLatin1(k.Refusal));
        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Sequential TCSPC Wizard"));
        EXPECT_TRUE(wiz.isVisible());
        EXPECT_NE(wiz.result(), int(QDialog::Accepted));
        EXPECT_EQ(wiz.cwRT->value(), before);
        EXPECT_EQ(wiz.cwRT->findChild<QLineEdit*>()->text(), QString::fromLatin1(k.Typed) + QStringLiteral(" s"));
        // Start as a click would call it refuses the same way.
        prompt.QueueMsgBox(Ui::OK);
        EXPECT_FALSE(wiz.StartClick());
        EXPECT_EQ(prompt.LastAsk().Text, QString::fromLatin1(k.Refusal));
    }
}

TEST_F(ScanWizardTest, StartWithoutAFileIsRefused) {
    FScanTCSPCWiz wiz(true);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(wiz.StartClick());
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("You must select a file before continuing."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Sequential TCSPC"));
    EXPECT_EQ(wiz.result(), int(QDialog::Rejected));
    EXPECT_TRUE(wiz.FileName().isEmpty());
}

TEST_F(ScanWizardTest, BrowseAsksForAnEvqFileAndACancelKeepsTheChoice) {
    FScanTCSPCWiz wiz(true);
    const QString first = PathOf(QStringLiteral("a.evq"));
    prompt.QueueSaveFile(first);
    wiz.BrowseClick();
    const Ui::FileRequest& r = prompt.LastAsk().Request;
    EXPECT_EQ(r.Title, QStringLiteral("Please choose..."));
    EXPECT_EQ(r.Filter, QStringLiteral("EVQ Files (*.evq)|*.evq"));
    EXPECT_EQ(r.DefaultExt, QStringLiteral(".evq"));
    EXPECT_EQ(r.Flags, Ui::PathMustExist | Ui::HideReadOnly);
    EXPECT_EQ(wiz.txtFilename->toolTip(), first);
    prompt.QueueSaveFile(std::nullopt);
    wiz.BrowseClick();
    EXPECT_EQ(wiz.txtFilename->toolTip(), first);
    ASSERT_TRUE(wiz.StartClick());
    EXPECT_EQ(wiz.FileName(), first);
}

TEST_F(ScanWizardTest, ALongPathIsShownShortenedWithTheFullPathAsTip) {
    FScanTCSPCWiz wiz(true);
    wiz.show();
    const QString longPath = PathOf(QString(60, QLatin1Char('d')) + QStringLiteral("/") + QString(60, QLatin1Char('e')) +
                                    QStringLiteral("/run.evq"));
    prompt.QueueSaveFile(longPath);
    wiz.BrowseClick();
    EXPECT_EQ(wiz.txtFilename->toolTip(), longPath);
    EXPECT_NE(wiz.txtFilename->text(), longPath);
    EXPECT_TRUE(wiz.txtFilename->text().contains(QStringLiteral("...")) || wiz.txtFilename->text().contains(QChar(0x2026)));
}

TEST_F(ScanWizardTest, DecliningTheReplaceAsksAgain) {
    FScanTCSPCWiz wiz(true);
    const QString old = Make(QStringLiteral("old.evq"), "old data");
    const QString fresh = PathOf(QStringLiteral("new.evq"));
    prompt.QueueSaveFile(old);
    AnswerReplace(false);
    prompt.QueueSaveFile(fresh);
    wiz.BrowseClick();
    EXPECT_EQ(wiz.txtFilename->toolTip(), fresh);
    EXPECT_FALSE(wiz.ReplaceConfirmed());
    EXPECT_EQ(Content(old), QByteArray("old data"));
    EXPECT_EQ(prompt.Pending(), 0u);
}

TEST_F(ScanWizardTest, AConfirmedReplaceKeepsTheOldFileUntilTheRunWrites) {
    const QString old = Make(QStringLiteral("old.evq"), "old data");
    {
        // Cancel after confirming: nothing is lost.
        FScanTCSPCWiz wiz(true);
        prompt.QueueSaveFile(old);
        AnswerReplace(true);
        wiz.BrowseClick();
        EXPECT_TRUE(wiz.ReplaceConfirmed());
        EXPECT_EQ(Content(old), QByteArray("old data"));
        wiz.reject();
        EXPECT_TRUE(wiz.Cancel());
        EXPECT_EQ(Content(old), QByteArray("old data"));
    }
    FScanTCSPCWiz wiz(true);
    prompt.QueueSaveFile(old);
    AnswerReplace(true);
    wiz.BrowseClick();
    ASSERT_TRUE(wiz.StartClick());
    EXPECT_EQ(Content(old), QByteArray("old data"));
    // A write that fails part-way leaves the old file too.
    EXPECT_THROW(wiz.WriteDataSet([](const std::shared_ptr<Storage>&) { throw AppError(57, QStringLiteral("test"), QStringLiteral("Device I/O error")); },
                                  [] { return false; }),
                 AppError);
    EXPECT_EQ(Content(old), QByteArray("old data"));
    // It measured nothing whole: nothing of it is left, beside the old file or under its own name.
    EXPECT_FALSE(QFile::exists(TcspcDataSetFile::TemporaryName(old)));
    EXPECT_FALSE(QFile::exists(PathOf(QStringLiteral("old (kept 1).evq"))));
    // The run's write replaces it, and no temporary file stays behind.
    wiz.WriteDataSet(Build, {});
    EXPECT_NE(Content(old), QByteArray("old data"));
    EXPECT_FALSE(QFile::exists(TcspcDataSetFile::TemporaryName(old)));
    std::shared_ptr<Storage> root = MStorage::OpenStorageFile(old);
    ASSERT_TRUE(root && root->IsBound());
    EXPECT_NE(root->OpenStream(QStringLiteral("ElementCount")), nullptr);
}

// A series is measured straight into the file: when it cannot take the chosen name at the end
// (here a folder stands there), the complete file is kept beside it under a free name of its
// kind and the error says where, instead of the measurement being deleted with it.
TEST_F(ScanWizardTest, AFileThatCannotTakeItsNameIsKeptUnderAFreeNameBesideIt) {
    const QString target = PathOf(QStringLiteral("series.evq"));
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/inside")));
    FScanTCSPCWiz wiz(true);
    prompt.QueueSaveFile(target);
    AnswerReplace(true);
    wiz.BrowseClick();
    ASSERT_TRUE(wiz.StartClick());
    const QString kept = PathOf(QStringLiteral("series (kept 1).evq"));
    try {
        wiz.WriteDataSet(Build, {});
        ADD_FAILURE() << "the rename over a folder succeeded";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.Description.contains(QDir::toNativeSeparators(kept))) << e.Description.toStdString();
    }
    EXPECT_FALSE(QFile::exists(TcspcDataSetFile::TemporaryName(target)));
    ASSERT_TRUE(QFile::exists(kept));
    std::shared_ptr<Storage> root = MStorage::OpenStorageFile(kept);
    ASSERT_TRUE(root && root->IsBound());
    EXPECT_NE(root->OpenStream(QStringLiteral("ElementCount")), nullptr);
}

TEST_F(ScanWizardTest, EscapeAndTheCloseBoxCancel) {
    for (int how = 0; how < 2; ++how) {
        FScanTCSPCWiz wiz(true);
        wiz.show();
        if (how == 0) QTest::keyClick(wiz.cwNumScan, Qt::Key_Escape);
        else wiz.close();
        EXPECT_TRUE(wiz.Cancel()) << how;
        EXPECT_FALSE(wiz.isVisible()) << how;
    }
}

// ---- The focus scan window.

TEST(FocusScanWindow, CancelBeforeStartClosesIt) {
    FFocusScan window;
    window.show();
    EXPECT_FALSE(window.fInput);
    EXPECT_FALSE(window.Cancel());
    window.cmdCancel->click();
    EXPECT_TRUE(window.fInput);
    EXPECT_TRUE(window.Cancel());
    EXPECT_FALSE(window.isVisible());
}

TEST(FocusScanWindow, CancelAfterStartOnlyAsksTheScanToStop) {
    FFocusScan window;
    window.show();
    window.cmdStart->click();
    EXPECT_TRUE(window.fInput);
    EXPECT_FALSE(window.cmdStart->isEnabled());
    EXPECT_EQ(window.cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(window.cmdCancel->cursor().shape(), Qt::ArrowCursor);
    window.cmdCancel->click();
    EXPECT_TRUE(window.fCancel);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.cmdCancel->text(), QStringLiteral("Cancelling..."));
    EXPECT_FALSE(window.cmdCancel->isEnabled());
}

TEST(FocusScanWindow, TheCloseBoxAsksForACancel) {
    FFocusScan window;
    window.show();
    window.StartClick();
    window.close();
    EXPECT_TRUE(window.fCancel);
    EXPECT_FALSE(window.isVisible());
}

// Escape, wherever the window's focus is, is its Cancel: before Start the window closes, during
// the scan it stays, showing the cancel under way, until the scan stops at its next look.
TEST(FocusScanWindow, EscapeIsItsCancel) {
    for (const bool started : {false, true}) {
        for (const bool onCancel : {false, true}) {
            SCOPED_TRACE(std::string(started ? "after Start" : "before Start") + (onCancel ? ", on Cancel" : ", on the window"));
            FFocusScan window;
            window.show();
            if (started) window.StartClick();
            QWidget* focus = &window;
            if (onCancel) {
                window.cmdCancel->setFocus();
                focus = window.cmdCancel;
            }
            QTest::keyClick(focus, Qt::Key_Escape);
            EXPECT_TRUE(window.fCancel);
            EXPECT_TRUE(window.fInput);
            EXPECT_EQ(window.isVisible(), started);
            EXPECT_EQ(window.cmdCancel->text(), QStringLiteral("Cancelling..."));
            EXPECT_FALSE(window.cmdCancel->isEnabled());
        }
    }
}

} // namespace
