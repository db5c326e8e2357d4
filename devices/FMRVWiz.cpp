/*
 * Runs a three-page wizard that sets up a scan of one module property. Page 0 picks HV, Vth or
 * Vzc. Next then opens the counting-time page for HV or Vth and the peak-preset page for Vzc, and
 * on either of those the button reads Finish. Finish commits the shown page's entry and copies the
 * choice and both numbers into m_prop, m_countsTime and m_peakPreset. Cancel, Escape and the close
 * box set m_cancel.
 */
#include "FMRVWiz.h"
#include "CheckedSpinBox.h"
#include "NumberEntry.h"
#include "ScreenshotRegistry.h"
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// A page: an icon banner over its controls.
QWidget* MakePage(QWidget* parent, const QString& banner, QWidget* body) {
    auto* page = new QWidget(parent);
    auto* icon = new QLabel(page);
    icon->setPixmap(page->style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    auto* text = new QLabel(banner, page);
    text->setWordWrap(true);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(text, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(top);
    // The layout takes the body into the page, so a body created without a parent ends up owned by
    // the page.
    layout->addWidget(body);
    layout->addStretch();
    return page;
}

} // namespace

FMRVWiz::FMRVWiz(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("FMRVWiz"));
    setWindowTitle(QStringLiteral("MRV Scan Wizard"));
    m_pages = new QStackedWidget(this);

    // Created without a parent; MakePage makes it a child of its page.
    auto* choice = new QWidget;
    auto* choiceLayout = new QVBoxLayout(choice);
    const char* options[3] = {"High Voltage (HV)", "Threshold Voltage (Vth)", "Zero Crossing Voltage (Vzc)"};
    for (int i = 0; i < 3; ++i) {
        m_options[i] = new QRadioButton(QLatin1String(options[i]), choice);
        choiceLayout->addWidget(m_options[i]);
    }
    // HV is preselected, so Next always has a choice to act on.
    m_options[0]->setChecked(true);
    m_pages->addWidget(MakePage(m_pages, QStringLiteral("Please choose which MRV-04 property you want to vary during the scan."), choice));

    auto* countsBody = new QWidget;
    auto* countsLayout = new QHBoxLayout(countsBody);
    m_counts = new NumberSpinBox(countsBody);
    m_counts->setObjectName(QStringLiteral("cwneCountsTime"));
    m_counts->setRange(1, 32767);
    m_counts->setValue(1);
    m_counts->setSuffix(QStringLiteral(" s"));
    countsLayout->addWidget(new QLabel(QStringLiteral("Counting time:"), countsBody));
    countsLayout->addWidget(m_counts);
    countsLayout->addStretch();
    m_pages->addWidget(MakePage(m_pages,
                            QStringLiteral("There are 64 scan positions in this MRV property.  Please choose how long to accumulate "
                                           "counts for at each position."),
                            countsBody));

    auto* peakBody = new QWidget;
    auto* peakLayout = new QHBoxLayout(peakBody);
    m_peak = new NumberSpinBox(peakBody);
    m_peak->setObjectName(QStringLiteral("cwnePeakPreset"));
    // Spans every positive 32-bit int.
    m_peak->setRange(1, 2147483647);
    m_peak->setValue(1000);
    m_peak->setSuffix(QStringLiteral(" counts"));
    peakLayout->addWidget(new QLabel(QStringLiteral("Peak preset:"), peakBody));
    peakLayout->addWidget(m_peak);
    peakLayout->addStretch();
    m_pages->addWidget(MakePage(m_pages,
                            QStringLiteral("There are 64 scan positions in this MRV property.  Please choose a peak value for the "
                                           "data to be acquired at each scan position."),
                            peakBody));

    // Made in the order they stand in their row, which is the order Tab visits them.
    m_back = new QPushButton(QStringLiteral("< &Back"), this);
    m_next = new QPushButton(QStringLiteral("&Next >"), this);
    m_cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    m_next->setDefault(true);
    connect(m_next, &QPushButton::clicked, this, [this] { Next(); });
    connect(m_back, &QPushButton::clicked, this, [this] { Back(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { reject(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    buttons->addWidget(m_cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addLayout(buttons);
    // 4765 twips high.
    setFixedSize(420, 318);

    // Cleared again on Finish, so a reader sees true only after Cancel, Escape or the close box.
    m_cancel = false;
    ShowPage(0);
}

void FMRVWiz::ShowPage(int page) {
    m_page = page;
    m_pages->setCurrentIndex(page);
    m_back->setEnabled(page != 0);
    // Only page 0 leads further; both value pages end the wizard.
    m_next->setText(page == 0 ? QStringLiteral("&Next >") : QStringLiteral("&Finish"));
}

void FMRVWiz::Next() {
    if (m_page == 0) {
        // Example: choosing Vzc jumps to page 2, the peak preset, while HV or Vth opens page 1,
        // the counting time.
        ShowPage(m_options[2]->isChecked() ? 2 : 1);
        return;
    }
    // The page's typed value, when the number check refuses it, stays for its correction.
    if (!NumberEntry::CommitFields(m_pages->currentWidget())) return;
    // HV, Vth and Vzc map to 1, 2 and 3, the same numbers as FMRV's Pot.
    m_prop = 1;
    for (int i = 0; i < 3; ++i)
        if (m_options[i]->isChecked()) m_prop = 1 + i;
    // Both numbers are copied whichever page was shown; the one that was not shown keeps its
    // initial or earlier value.
    m_countsTime = m_counts->value();
    m_peakPreset = m_peak->value();
    m_cancel = false;
    done(QDialog::Accepted);
}

void FMRVWiz::Back() {
    // The choice on page 0 stays as it was, and the value pages keep what was typed.
    ShowPage(0);
}

// QDialog also sends the Escape key here.
void FMRVWiz::reject() {
    m_cancel = true;
    QDialog::reject();
}

// Catches the title bar's close box, which does not go through the Cancel button.
void FMRVWiz::closeEvent(QCloseEvent* event) {
    m_cancel = true;
    QDialog::closeEvent(event);
}

namespace {

[[maybe_unused]] const bool kFMRVWizScreenshot = ScreenshotRegistry::Register(QStringLiteral("FMRVWiz"), []() -> QWidget* { return new FMRVWiz; });
[[maybe_unused]] const bool kFMRVWizScreenshotPeak = ScreenshotRegistry::Register(QStringLiteral("FMRVWiz.Peak"), []() -> QWidget* {
    auto* w = new FMRVWiz;
    // Selecting Vzc makes Next open the peak-preset page for the screenshot.
    w->Option(2)->setChecked(true);
    w->Next();
    return w;
});

} // namespace
