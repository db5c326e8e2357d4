#include "FExtendedFilters.h"
#include "AppError.h"
#include "MConfigGlobals.h"
#include "Prompt.h"
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

FExtendedFilters::FExtendedFilters(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmMicroscopeExtendedFilters"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    fraMicroscopeExtendedFilters = new QGroupBox(QStringLiteral("Extended xxx filters"), this);
    fraMicroscopeExtendedFilters->setObjectName(QStringLiteral("fraMicroscopeExtendedFilters"));
    auto* grid = new QGridLayout(fraMicroscopeExtendedFilters);
    auto addRow = [&](int row, const QString& caption, const QString& name) {
        auto* edit = new QLineEdit(fraMicroscopeExtendedFilters);
        edit->setObjectName(name);
        edit->setMinimumWidth(320);
        grid->addWidget(new QLabel(caption, fraMicroscopeExtendedFilters), row, 0);
        grid->addWidget(edit, row, 1);
        return edit;
    };
    ExtendedFilterNames = addRow(0, QStringLiteral("Names"), QStringLiteral("ExtendedFilterNames"));
    ExtendedFilterSteps = addRow(1, QStringLiteral("Steps"), QStringLiteral("ExtendedFilterSteps"));
    ExtendedFilterValues = addRow(2, QStringLiteral("Values"), QStringLiteral("ExtendedFilterValues"));
    layout->addWidget(fraMicroscopeExtendedFilters);
    cmd_OK = new QPushButton(QStringLiteral("OK"), this);
    cmd_OK->setObjectName(QStringLiteral("cmd_OK"));
    cmd_OK->setDefault(true);
    layout->addWidget(cmd_OK, 0, Qt::AlignRight);
    connect(cmd_OK, &QPushButton::clicked, this, [this] { cmd_OK_Click(); });
}

QString FExtendedFilters::Section() const { return QStringLiteral("Settings\\Raman\\") + FilterType + QStringLiteral("Filters"); }

void FExtendedFilters::Load() {
    using namespace MConfigGlobals;
    TakeWritten();
    ExtendedFilterNames->setText(GetSetting(AppKestrova, Section(), QStringLiteral("Names"), QString()));
    ExtendedFilterSteps->setText(GetSetting(AppKestrova, Section(), QStringLiteral("Steps"), QString()));
    ExtendedFilterValues->setText(GetSetting(AppKestrova, Section(), QStringLiteral("Values"), QString()));
    setWindowTitle(QStringLiteral("Extended ") + FilterType + QStringLiteral(" Filters"));
    const QStringList failures = TakeFailures();
    // Where none of the values read from the earlier tree reached the settings, "some" would
    // say that others did.
    const bool noneCopied = TakeWritten().isEmpty();
    if (!failures.isEmpty())
        Ui::Prompt::Current().MsgBox((noneCopied ? QStringLiteral("None of the settings read from the earlier per-user tree could be copied")
                                                 : QStringLiteral("Some settings read from the earlier per-user tree could not be copied")) +
                                         QStringLiteral(":\r\n\r\n") + failures.join(QStringLiteral("\r\n")),
                                     Ui::Critical, ProgramTitle);
}

bool FExtendedFilters::cmd_OK_Click() {
    using namespace MConfigGlobals;
    try {
        // The three lists go together, index for index: one write, so a refused one leaves
        // all three as they were.
        SaveSettings(AppKestrova, Section(),
                     {{QStringLiteral("Names"), ExtendedFilterNames->text()},
                      {QStringLiteral("Steps"), ExtendedFilterSteps->text()},
                      {QStringLiteral("Values"), ExtendedFilterValues->text()}});
    } catch (const AppError& e) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("The filter lists could not be written:\r\n\r\n") + e.Description, Ui::Critical,
                                     ProgramTitle);
        return false;
    }
    accept();
    return true;
}

void FExtendedFilters::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    setWindowTitle(QStringLiteral("Extended ") + FilterType + QStringLiteral(" Filters"));
}

bool FExtendedFilters::event(QEvent* event) {
    // The caption follows the filter type each time the dialog becomes active.
    if (event->type() == QEvent::WindowActivate)
        setWindowTitle(QStringLiteral("Extended ") + FilterType + QStringLiteral(" Filters"));
    return QDialog::event(event);
}
