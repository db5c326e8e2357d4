// The export commands on the curves of a microscope map (TCSPC and Fast MCS mapping): the scan
// file holds the curves, so the prompt and a decay picked from the map are exported as the file
// holds them, as text and in the QTM v4.2 format.
#include "ModeTable.h"
#include "AFMain_MicroScan.h"
#include "CQTMFile.h"
#include "FExportText.h"
#include "MicroScanDocument.h"
#include "MicroScanFixture.h"
#include <QFile>

namespace {

// Curve n of the test's scan: 8 channels of 100 n + channel (the prompt is curve 0).
VbArray<float> ExportScanCurve(int n) {
    VbArray<float> c(1, 8);
    for (int i = 1; i <= 8; ++i) c(i) = static_cast<float>(100 * n + i);
    return c;
}

class ExportMicroScanTest : public MicroScanWindowTest {
protected:
    // A map of three points with a prompt, measured in `mode`, loaded as the Open command
    // loads it (the tree of the file: the prompt, no decays until one is picked).
    void LoadScan(qint16 mode) {
        presentMode.emplace(w, mode);
        MicroScanDocument& doc = WindowMicroScan(w);
        MicroScanFile& f = doc.File;
        f.Params.PromptReqd = true;
        f.abMicroScanPicture = VbArray<quint8>::FromVector({1, 2, 3}, 0);
        MicroScan::Creation c;
        c.Measured = *ModeTable::RowOf(mode).ScanFile;
        c.FastMcs = {3, QStringLiteral("ns"), 8, 500, 0};
        ASSERT_TRUE(f.MicroScan_CreateFile(ScanPath(), c));
        ASSERT_TRUE(SavePromptAndThreePoints(f, ExportScanCurve, 2.0f));
        f.MicroScan_CloseFile();
        doc.MicroScan_LoadFile(ScanPath());
        ASSERT_TRUE(f.IsOpen());
        ASSERT_NE(tree.HandleByKey(QStringLiteral("PROMPT1")), 0);
    }
    // Point n picked on the map: its decay in the tree.
    qint32 Pick(qint32 n) {
        WindowMicroScan(w).NotifyClients(n, 0);
        return tree.HandleByKey(QStringLiteral("DECAY") + QString::number(n));
    }
    void Export(qint32 h, bool asText, const QString& path) {
        w.hMenuItem = h;
        if (asText)
            prompt.QueueModal([](QDialog& d) {
                if (auto* t = qobject_cast<FExportText*>(&d)) t->ButtonClick(0);   // the full range
                return int(QDialog::Accepted);
            });
        prompt.QueueSaveFile(path);
        bool text = asText, all = false;
        w.ExportData(text, all);
    }
    static QString Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }
};

} // namespace

TEST_F(ExportMicroScanTest, ThePromptAndAPickedDecayAreExportedAsTheScanFileHoldsThem) {
    struct Case {
        qint16 mode;
        const char* key;   // PROMPT1, or the point picked
        int curve;         // the file's curve the export must hold
    };
    const Case cases[] = {{14, "PROMPT1", 0}, {14, "DECAY2", 2}, {18, "PROMPT1", 0}, {18, "DECAY3", 3}};
    int k = 0;
    for (const Case& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.key);
        LoadScan(c.mode);
        const qint32 h = key.startsWith(QLatin1String("DECAY")) ? Pick(key.mid(5).toInt()) : tree.HandleByKey(key);
        ASSERT_NE(h, 0);
        prompt.Clear();
        const QString caption = tree.Text(h);

        const QString text = home.Path() + QStringLiteral("/curve%1.txt").arg(++k);
        Export(h, true, text);
        EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty()) << prompt.MsgBoxTexts().join(QLatin1Char('|')).toStdString();
        QString rows = QStringLiteral("Chan\tData\r\n");
        for (int i = 1; i <= 8; ++i) rows += QStringLiteral("%1\t%2\r\n").arg(i).arg(100 * c.curve + i);
        const QString written = Read(text);
        EXPECT_TRUE(written.endsWith(rows)) << written.toStdString();
        // The file keeps each curve's real time, never its live time (0). A fast MCS map keeps
        // its sweeps: 2 of 8 channels of 16 ns (index 3 of a card other than the P7887) are
        // 256 ns.
        const QString times = c.mode == 18 ? QStringLiteral("Real time: 2.56E-07\r\nLive time: 0\r\n")
                                            : QStringLiteral("Real time: 2\r\nLive time: 0\r\n");
        EXPECT_TRUE(written.contains(times)) << written.toStdString();
        // The node still says which point of the map it is.
        EXPECT_EQ(tree.Text(h), caption);
        EXPECT_EQ(keeper.ItemData(h)->ItemName(), caption);

        const QString qtm = home.Path() + QStringLiteral("/curve%1.qtm").arg(k);
        Export(h, false, qtm);
        CQTMFile back;
        back.SetFileName(qtm);
        ASSERT_TRUE(back.Load());
        EXPECT_EQ(back.IDMItem(7), 1);
        EXPECT_EQ(back.IDMItem(8), 8);
        EXPECT_EQ(back.Data(), ExportScanCurve(c.curve));
        EXPECT_FLOAT_EQ(back.RDMItem(1), 2.0f);
        EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty());
        WindowMicroScan(w).File.MicroScan_CloseFile();
    }
}

TEST_F(ExportMicroScanTest, ADecayTheFileDoesNotHoldHasNoDataToExport) {
    LoadScan(14);
    // A map of four points whose file holds three decays.
    WindowMicroScan(w).lMicroScanPoints = 4;
    const qint32 h = Pick(4);
    ASSERT_NE(h, 0);
    prompt.QueueMsgBox(Ui::OK);
    bool text = true, all = false;
    w.hMenuItem = h;
    w.ExportData(text, all);
    EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("There is no valid data in the selected plot.")});
    // With the file closed nothing can be read either.
    WindowMicroScan(w).File.MicroScan_CloseFile();
    w.hMenuItem = Pick(2);
    ASSERT_NE(w.hMenuItem, 0);
    prompt.Clear();
    prompt.QueueMsgBox(Ui::OK);
    w.ExportData(text, all);
    EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("There is no valid data in the selected plot.")});
}
