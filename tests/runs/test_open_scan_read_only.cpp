// File > Open on a microscope scan in the mapping mode: looking at a scan never changes it. One
// the user may not write opens all the same, and one the user may write as well: each stays
// byte for byte as it was, also when it holds no count of its decays.
#include "AFMain_MicroScan.h"
#include "MicroScanDocument.h"
#include "ModeTable.h"
#include "MicroScanFixture.h"
#include <QCryptographicHash>
#include <QFile>
#include <sys/stat.h>

namespace {

VbArray<float> ReadOnlyScanCurve(int n) {
    VbArray<float> c(1, 4);
    for (int i = 1; i <= 4; ++i) c(i) = static_cast<float>(10 * n + i);
    return c;
}

class OpenScanCommand : public MicroScanWindowTest {
protected:
    // Three points and a prompt, saved point by point as the point-by-point run saves them:
    // such a file holds no count of its decays.
    void WriteScan() {
        MicroScanFile f;
        f.Params.PromptReqd = true;
        f.abMicroScanPicture = VbArray<quint8>::FromVector({1, 2, 3}, 0);
        ASSERT_TRUE(f.MicroScan_CreateFile(ScanPath(), MicroScan::Creation{}));
        ASSERT_TRUE(SavePromptAndThreePoints(f, ReadOnlyScanCurve, 1.0f));
        f.MicroScan_CloseFile();
    }
    QByteArray Digest() const {
        QFile f(ScanPath());
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
    }
    // Whether the file on disk holds its count of decays.
    bool HoldsItsCount() {
        MicroScanFile f;
        f.sMicroScanFilename = ScanPath();
        if (!f.MicroScan_OpenFile(MicroScan::Kind::Tcspc)) {
            ADD_FAILURE() << "the scan could not be opened to look for its count";
            return false;
        }
        return !f.ReadBack(MicroScan::Kind::Tcspc).CountMissing;
    }
};

} // namespace

// The test runs as any user: a file no one has write permission for is one the program never
// writes, even for a user the system would let write it.
TEST_F(OpenScanCommand, AScanTheUserMayNotWriteIsShownAndStaysAsItWas) {
    struct Case {
        mode_t permissions;
        bool readOnly;
    };
    for (const Case c : {Case{0444, true}, Case{0644, false}}) {
        SCOPED_TRACE(c.permissions);
        WriteScan();
        ASSERT_EQ(::chmod(QFile::encodeName(ScanPath()).constData(), c.permissions), 0);
        const QByteArray before = Digest();
        presentMode.emplace(w, MGlobals::EMode::MicroTCSPCScan);
        prompt.Clear();
        prompt.QueueOpenFile(ScanPath());
        w.DispatchTool(QStringLiteral("Open"));
        EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty()) << prompt.MsgBoxTexts().join(QLatin1Char('|')).toStdString();
        MicroScanDocument& doc = WindowMicroScan(w);
        ASSERT_TRUE(doc.File.IsOpen());
        EXPECT_EQ(doc.File.IsReadOnly(), c.readOnly);
        EXPECT_EQ(doc.lMicroScanPoints, 3);
        EXPECT_NE(tree.HandleByKey(QStringLiteral("PROMPT1")), 0);
        // A point picked on the map is read from the file.
        doc.NotifyClients(2, 0);
        const qint32 decay = tree.HandleByKey(QStringLiteral("DECAY2"));
        ASSERT_NE(decay, 0);
        EXPECT_EQ(keeper.ItemData(decay)->Data(), ReadOnlyScanCurve(2));
        doc.File.MicroScan_CloseFile();
        EXPECT_EQ(Digest(), before);
        EXPECT_FALSE(HoldsItsCount());
        ASSERT_EQ(::chmod(QFile::encodeName(ScanPath()).constData(), 0644), 0);
    }
}

// What a kept row scan holds when neither its count nor its maps reached the disk: its first
// decays, as the card converted them. File > Open shows them and writes nothing into the file;
// its one box names the file and says what it holds, and that it does not say how many points
// were planned, nor where they lie.
TEST_F(OpenScanCommand, AScanWithNeitherCountNorMapsOpensSayingWhatItHoldsAndStaysAsItWas) {
    {
        MicroScanFile f;
        f.abMicroScanPicture = VbArray<quint8>::FromVector({1, 2, 3}, 0);
        ASSERT_TRUE(f.MicroScan_CreateFile(ScanPath(), MicroScan::Creation{}));
        const MicroScan::Maps none;
        for (int n = 1; n <= 3; ++n) ASSERT_TRUE(f.MicroScan_SaveDecayData(ReadOnlyScanCurve(n), n, 1.0f, none, false));
        f.MicroScan_CloseFile();
    }
    const QByteArray before = Digest();
    ASSERT_FALSE(before.isEmpty());
    presentMode.emplace(w, MGlobals::EMode::MicroTCSPCScan);
    prompt.Clear();
    prompt.QueueOpenFile(ScanPath());
    prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("Open"));
    EXPECT_EQ(prompt.MsgBoxTexts(),
              QStringList{QStringLiteral("The scan in ") + ScanPath() +
                          QStringLiteral(" holds 3 decays of points 1 to 3, and does not say how many points were planned: it may "
                                         "have been cut short. Its maps were not saved, nor where its points lie: no map of them "
                                         "is drawn, and its decays are listed under Decays.")});
    MicroScanDocument& doc = WindowMicroScan(w);
    ASSERT_TRUE(doc.File.IsOpen());
    EXPECT_FALSE(doc.File.IsReadOnly());
    EXPECT_EQ(doc.lMicroScanPoints, 3);
    EXPECT_EQ(tree.HandleByKey(QStringLiteral("MAPS")), 0);
    EXPECT_NE(tree.HandleByKey(QStringLiteral("DECAY3")), 0);
    doc.File.MicroScan_CloseFile();
    EXPECT_EQ(Digest(), before);
    EXPECT_FALSE(HoldsItsCount());
}
