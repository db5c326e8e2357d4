#pragma once
// The TRES document of a main window over a real TRES file: the window with the TRES mode
// present and its band shown, and a small set written and opened as the loader opens it.
#include "AFMain_Tres.h"
#include "TreeViewsFixture.h"
#include "TresDataSet.h"
#include "WindowTresSet.h"
#include "CheckedSpinBox.h"
#include "FTRESSlice.h"
#include "ScriptedPrompt.h"
#include <QStringList>
#include <vector>

class TresDocumentView : public TreeFixture {
protected:
    void SetUp() override {
        TreeFixture::SetUp();
        presentMode.emplace(w, 4);
        if (Band* band = w.abarMain->FindBand(QStringLiteral("tbTRES"))) band->SetVisible(true);
    }
    void TearDown() override {
        TresFileOf(w).TRES_CloseFile();
        TreeFixture::TearDown();
    }

    // A file of three decays (or those given) from 400 nm by 20 nm (6 channels each), with the prompts asked for
    // (0 none, 1 one for all, 2 one per wavelength), opened as the loader opens it.
    void MakeFile(int promptMode, std::vector<std::vector<float>> decays = {}) {
        if (decays.empty())
            decays = {{0.5f, 0.5f, 0.5f, 9, 1, 0}, {1.5f, 1.5f, 2, 20, 2, 0}, {0, 1, 1, 30, 3, 0}};
        path = home.Path() + QStringLiteral("/tres.evq");
        {
            TresDataSet f;
            f.fTRESPromptReqd = promptMode != 0;
            f.fTRESSinglePrompt = promptMode == 1;
            f.iTRESStart = 400;
            f.iTRESStop = static_cast<qint16>(400 + 20 * (int(decays.size()) - 1));
            f.iTRESInc = 20;
            ASSERT_TRUE(f.TRES_CreateFile(path, TresInformation{}));
            for (int i = 1; i <= int(decays.size()); ++i) {
                if (promptMode == 2 || (promptMode == 1 && i == 1))
                    f.TRES_SavePromptData(VbArray<float>::FromVector({1, 50, 1, 0, 0, 0}, 1), i, 2.0f);
                f.TRES_SaveDecayData(VbArray<float>::FromVector(decays[size_t(i - 1)], 1), i, 10.0f * float(i));
            }
        }
        TresDataSet& f = TresFileOf(w);
        f.sTRESFilename = path;
        ASSERT_TRUE(f.TRES_OpenFile());
        f.ReadParameters();
    }
    qint32 H(const char* key) { return tree.HandleByKey(QString::fromLatin1(key)); }
    std::vector<double> Y(const QString& plot) { return graph.Plot(plot).YData(); }
    std::vector<double> Y(int plot) { return graph.Plot(plot).YData(); }
    // The children of a node as "key caption" lines.
    QStringList Children(qint32 parent) {
        QStringList out;
        for (qint32 c = tree.FirstChild(parent); c; c = tree.NextSibling(c)) out << tree.Key(c) + QLatin1Char(' ') + tree.Text(c);
        return out;
    }

    QString path;
};

// A slice dialog that cuts channels 2 to 3 when it is shown.
inline void QueueTresSliceDialog(Ui::ScriptedPrompt& prompt) {
    prompt.QueueModal([](QDialog& d) {
        auto& s = dynamic_cast<FTRESSlice&>(d);
        s.SetUseGraphRange(false);
        s.cwStart->setValue(2);
        s.cwStop->setValue(3);
        return s.AcceptSlice() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
}
