#include "FFileReplace.h"
#include "MDebug.h"
#include "Prompt.h"
#include "Vb.h"
#include <QEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

FFileReplace::FFileReplace(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Confirm File Replace"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_filename = new QLabel(QStringLiteral("The folder already contains a file named 'xxx'."), this);
    m_filename->setObjectName(QStringLiteral("lblFilename"));
    auto* question = new QLabel(QStringLiteral("Would you like to replace the existing file"), this);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(32, 32);
    m_size = new QLabel(this);
    m_size->setObjectName(QStringLiteral("lblExistSize"));
    m_date = new QLabel(this);
    m_date->setObjectName(QStringLiteral("lblExistDate"));
    auto* thisOne = new QLabel(QStringLiteral("with the new file?"), this);
    auto* yes = new QPushButton(QStringLiteral("&Yes"), this);
    auto* no = new QPushButton(QStringLiteral("&No"), this);
    yes->setDefault(true);
    connect(yes, &QPushButton::clicked, this, [this] { ButtonClick(0); });
    connect(no, &QPushButton::clicked, this, [this] { ButtonClick(1); });

    auto* info = new QGridLayout;
    info->addWidget(m_icon, 0, 0, 2, 1, Qt::AlignTop);
    info->addWidget(m_size, 0, 1);
    info->addWidget(m_date, 1, 1);
    info->setColumnMinimumWidth(0, 40);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(yes);
    buttons->addWidget(no);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_filename);
    layout->addSpacing(6);
    layout->addWidget(question);
    layout->addLayout(info);
    layout->addWidget(thisOne);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString FFileReplace::SizeText(qint64 bytes) {
    QString text;
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" bytes");
    if (bytes < 1048576) text = Vb::Format(bytes / 1024.0, QStringLiteral("###,##0.#"));
    else text = Vb::Format(bytes / 1048576.0, QStringLiteral("#,##0.##"));
    if (text.endsWith(Vb::Locale().Decimal)) text.chop(1);
    return text + (bytes < 1048576 ? QStringLiteral("KB") : QStringLiteral("MB"));
}

QString FFileReplace::DateText(const QDateTime& lastWrite) {
    const QDateTime local = lastWrite.toLocalTime();
    return QStringLiteral("modified on ") + QLocale().toString(local.date(), QLocale::LongFormat) +
           QStringLiteral(", ") + Vb::FormatDateTime(local, QStringLiteral("hh:mm:ss"));
}

void FFileReplace::Refresh() {
    // The caller sets a full path; once shown, TargetFilename holds the bare name, so keep
    // looking the file up by the path it came from.
    if (TargetFilename != m_shownName) m_lookup = TargetFilename;
    const QFileInfo info(m_lookup);
    if (!info.exists()) return;
    TargetFilename = m_shownName = info.fileName();
    m_filename->setText(QStringLiteral("The folder already contains a file named '%1'.").arg(info.fileName()));
    m_icon->setPixmap(QFileIconProvider().icon(info).pixmap(32, 32));
    m_size->setText(SizeText(info.size()));
    m_date->setText(DateText(info.lastModified()));
}

void FFileReplace::ButtonClick(int index) {
    switch (index) {
    case 0: Yes = true; accept(); break;
    case 1: Yes = false; QDialog::reject(); break;
    default:
        MDebug::LogMessage(QStringLiteral("FFileReplace.cmdButton_Click: Case Else, Index = %1").arg(index), 1);
    }
}

QString FFileReplace::FilenameText() const { return m_filename->text(); }
QString FFileReplace::SizeLabelText() const { return m_size->text(); }
QString FFileReplace::DateLabelText() const { return m_date->text(); }

bool FFileReplace::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show) Refresh();
    return QDialog::event(e);
}

void FFileReplace::reject() {
    Yes = false;
    QDialog::reject();
}

bool FFileReplace::RefuseUnreplaceable(const QString& path, const QString& title, const QString& who) {
    const QFileInfo info(path);
    if (!(info.exists() || info.isSymLink()) || info.isFile()) return false;
    MDebug::LogMessage(who + QStringLiteral(": cannot replace ") + path, MDebug::Warning);
    Ui::Prompt::Current().MsgBox(QStringLiteral("The file ") + path + QStringLiteral(" cannot be replaced. Please choose another file."),
                                 Ui::Exclamation, title);
    return true;
}
