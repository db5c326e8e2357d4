// The export option dialogs: which result Save sets, the ranges it refuses, and which controls
// each option enables.
#include "FExport.h"
#include "FExportText.h"
#include "ScriptedPrompt.h"
#include <QRadioButton>
#include <QSpinBox>
#include <gtest/gtest.h>

// Cases bracket the limit: 1 to 4095 is accepted and 1 to 4096 refused, while equal or falling
// bounds get the ordering message instead.
TEST(ExportDialogs, ManualRangesMustRiseAndSpanAtMost4094Channels) {
    Ui::ScriptedPrompt prompt;
    const struct { int lower, upper; const char* box; } cases[] = {
        {1, 4095, nullptr},
        {1, 4096, "Total range must be less than 4096."},
        {100, 100, "Upper limit on range must be greater than lower limit."},
        {200, 100, "Upper limit on range must be greater than lower limit."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.upper);
        prompt.Clear();
        // The first argument becomes the upper spin box's maximum (8192 here), and the second
        // decides whether the zoomed-range option can be enabled.
        FExport d(8192, true);
        // The third export option is the one that enables the range controls, so the manual bounds
        // are read only with it checked.
        d.optExport[2]->setChecked(true);
        d.cwLower->setValue(c.lower);
        d.cwUpper->setValue(c.upper);
        // Each refused case shows exactly one box, answered here with OK.
        if (c.box) prompt.QueueMsgBox(Ui::OK);
        // ButtonClick(1) is Save and returns whether the dialog closed; a refusal keeps it open
        // and leaves ManualRange false.
        const bool closed = d.ButtonClick(1);
        EXPECT_EQ(closed, c.box == nullptr);
        EXPECT_EQ(d.ManualRange, c.box == nullptr);
        if (c.box) {
            ASSERT_EQ(prompt.Asks().size(), 1u);
            EXPECT_EQ(prompt.Asks()[0].Text, QString::fromLatin1(c.box));
            EXPECT_EQ(prompt.Asks()[0].Title, QStringLiteral("Export"));
        } else {
            EXPECT_EQ(d.RangeLower, 1);
            EXPECT_EQ(d.RangeUpper, 4095);
        }
    }
}

TEST(ExportDialogs, SaveSetsExactlyOneResult) {
    FExport full(8192, true);
    EXPECT_TRUE(full.ButtonClick(1));
    EXPECT_TRUE(full.FullRange);
    EXPECT_FALSE(full.Compress || full.ManualRange || full.ZoomedRange);
    // With the full range chosen, the lower bound stays at -1 rather than taking a channel number.
    EXPECT_EQ(full.RangeLower, -1);
    FExport zoom(8192, true);
    zoom.optExport[2]->setChecked(true);
    zoom.optRange[1]->setChecked(true);
    EXPECT_TRUE(zoom.ButtonClick(1));
    EXPECT_TRUE(zoom.ZoomedRange);
    EXPECT_FALSE(zoom.FullRange || zoom.Compress || zoom.ManualRange);
    FExport cancelled(8192, true);
    cancelled.ButtonClick(0);
    EXPECT_TRUE(cancelled.Cancel);
}

TEST(ExportDialogs, OptionsEnableTheirControls) {
    FExport d(8192, false);
    EXPECT_EQ(d.cwUpper->maximum(), 8192);
    EXPECT_FALSE(d.optRange[0]->isEnabled());
    EXPECT_FALSE(d.cwLower->isEnabled());
    d.optExport[2]->setChecked(true);
    EXPECT_TRUE(d.optRange[0]->isEnabled());
    EXPECT_TRUE(d.cwLower->isEnabled());
    // No zoom to offer: its option stays off.
    EXPECT_FALSE(d.optRange[1]->isEnabled());
    FExport z(8192, true);
    z.optExport[2]->setChecked(true);
    z.optRange[1]->setChecked(true);
    EXPECT_FALSE(z.cwLower->isEnabled());
    // Switching to the second export option disables the range options again, even after zoom was
    // chosen.
    z.optExport[1]->setChecked(true);
    EXPECT_FALSE(z.optRange[0]->isEnabled());

    // The count of channels, not thousands of them.
    FExportText t(2048);
    EXPECT_EQ(t.optRange[0]->text(), QStringLiteral("Full data range (2048 channels)"));
    t.optRange[1]->setChecked(true);
    // On this dialog, button 0 with the second range option checked sets neither FullRange nor
    // Cancel.
    t.ButtonClick(0);
    EXPECT_FALSE(t.FullRange);
    EXPECT_FALSE(t.Cancel);
}
