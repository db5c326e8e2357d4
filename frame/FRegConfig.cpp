#include "FRegConfig.h"
#include "AppPaths.h"
#include "MDebug.h"
#include "MEnumerateFiles.h"
#include "MGlobalsFatal.h"
#include "MGlobalsSettings.h"
#include "MRegistryUtil.h"
#include "OwnFileRead.h"
#include "Prompt.h"
#include "RegText.h"
#include "ScreenshotRegistry.h"
#include "VersionInfo.h"
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {

using MDebug::Log;

QString RegConfigSetting(const char* key, const QString& defaultValue) {
    return MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Settings\\RegConfig"), QString::fromLatin1(key), defaultValue);
}

QString& RegConfigLoadedFile() {
    static QString path;
    return path;
}

// The list of configurations: the entry a key moves to is the chosen one, also where the key
// stays on the entry that only had the focus frame (Home on the first, End on the last).
class ChooserList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        QListWidget::keyPressEvent(event);
        switch (event->key()) {
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            if (QListWidgetItem* item = currentItem(); item && !item->isSelected())
                setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
            break;
        default: break;
        }
    }
};

} // namespace

QString FRegConfig::LoadedFile() { return RegConfigLoadedFile(); }

FRegConfig::FRegConfig(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      lstConfigs(new ChooserList(this)) {
    setObjectName(QStringLiteral("FRegConfig"));
    setWindowTitle(QStringLiteral("System Device Configuration"));

    // White header band: an icon and the request.
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("picHeader"));
    header->setAutoFillBackground(true);
    QPalette white = header->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    header->setPalette(white);
    auto* icon = new QLabel(header);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    auto* request = new QLabel(QStringLiteral("Please select from the available system configurations:"), header);
    request->setWordWrap(true);
    QFont bold = request->font();
    bold.setBold(true);
    request->setFont(bold);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 10, 12, 10);
    headerLayout->addWidget(icon);
    headerLayout->addWidget(request, 1);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);

    auto* lblAvailable = new QLabel(QStringLiteral("Available Configurations:"), this);
    lstConfigs->setObjectName(QStringLiteral("lstConfigs"));
    lstConfigs->setSelectionMode(QAbstractItemView::SingleSelection);
    // A description longer than the list is wide wraps onto further lines of its item rather
    // than being cut off; alternating rows keep a wrapped item one item.
    lstConfigs->setWordWrap(true);
    lstConfigs->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstConfigs->setResizeMode(QListView::Adjust);
    lstConfigs->setAlternatingRowColors(true);
    lblAvailable->setBuddy(lstConfigs);
    cmdButton[0] = new QPushButton(QStringLiteral("&OK"), this);
    cmdButton[1] = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdButton[0]->setObjectName(QStringLiteral("cmdButton0"));
    cmdButton[1]->setObjectName(QStringLiteral("cmdButton1"));
    cmdButton[0]->setDefault(true);
    for (int i = 0; i < 2; ++i) connect(cmdButton[i], &QPushButton::clicked, this, [this, i] { cmdButton_Click(i); });
    connect(lstConfigs, &QListWidget::itemDoubleClicked, this, [this] { cmdButton_Click(0); });

    // A configuration chosen here is loaded from its file again, over whatever the System
    // Configuration application changed since; the chooser comes back at each start until one
    // with the spectrometer optics is chosen, so Cancel is how such a change is kept.
    lblKeep = new QLabel(QStringLiteral("Cancel keeps the settings as they are, with the changes made in the System Configuration "
                                        "application; a configuration chosen here is loaded again from its file."),
                         this);
    lblKeep->setObjectName(QStringLiteral("lblKeep"));
    lblKeep->setWordWrap(true);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 8, 12, 12);
    body->addWidget(lblAvailable);
    body->addWidget(lstConfigs);
    body->addWidget(lblKeep);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdButton[0]);
    buttons->addWidget(cmdButton[1]);
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(rule);
    layout->addLayout(body);
    setFixedSize(480, 390);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

FRegConfig::~FRegConfig() = default;

QString FRegConfig::ConfigFolder() {
    QString folder = AppPaths::ProgramFolder() + QLatin1Char('/') + RegConfigSetting("ConfigFolder", QStringLiteral("Config")) +
                     QLatin1Char('/');
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression doubled(QStringLiteral("/{2,}"));
    folder.replace(doubled, QStringLiteral("/"));
    return folder;
}

qint16 FRegConfig::FileCount() {
    Init();
    Log(QStringLiteral("FRegConfig.FileCount: there are ") + QString::number(m_fileCount) + QStringLiteral(" valid config files"));
    return m_fileCount;
}

void FRegConfig::Init() {
    if (m_built) return;
    const QString folder = ConfigFolder();
    Log(QStringLiteral("FRegConfig.Init: ..."));
    Log(QStringLiteral("FRegConfig.Init: enumerating ") + folder);
    m_files.clear();
    m_fileCount = 0;
    const VbArray<QString> names = MEnumerateFiles::EnumerateFiles(folder, QStringLiteral("*.reg"));
    for (qint32 i = 0; i < names.Count(); ++i) {
        Candidate c;
        c.Path = folder + names(names.LBound() + i);
        Log(QStringLiteral("FRegConfig.Init: config file found: ") + c.Path + QStringLiteral(", checking..."));
        if (ParseConfigFile(c.Path, c.Description)) {
            Log(QStringLiteral("FRegConfig.Init: file is OK"));
            c.Valid = true;
            ++m_fileCount;
        } else {
            Log(QStringLiteral("FRegConfig.Init: file is not a valid KV config file"));
        }
        m_files.push_back(c);
    }
    Log(QStringLiteral("FRegConfig.Init: valid config file count is ") + QString::number(m_fileCount));
    Log(QStringLiteral("FRegConfig.Init: OK"));
    m_built = true;
}

bool FRegConfig::ParseConfigFile(const QString& path, QString& description) {
    Log(QStringLiteral("FRegConfig.ParseConfigFile: opening ") + path);
    bool valid = false;
    description.clear();
    // Read as the settings file is: the open never waits (a named pipe among the configurations
    // would hold the start for good) and only a regular file's first bytes are read (a link to a
    // device would be read without end). The block is at the top: a few kilobytes are plenty,
    // however large the file.
    const OwnFileRead::Result read = OwnFileRead::ReadHead(path, 64 * 1024);
    if (read.What != OwnFileRead::Outcome::Read) {
        Log(QStringLiteral("FRegConfig.ParseConfigFile: ") + path + QStringLiteral(" cannot be read: ") + OwnFileRead::Why(read),
            MDebug::Warning);
    } else {
        RegText::Signature sig;
        sig.Open = RegConfigSetting("SignatureOpen", sig.Open);
        sig.Version = RegConfigSetting("SignatureV1", sig.Version);
        sig.Close = RegConfigSetting("SignatureClose", sig.Close);
        sig.DescriptionOpen = RegConfigSetting("DescriptionOpen", sig.DescriptionOpen);
        sig.DescriptionClose = RegConfigSetting("DescriptionClose", sig.DescriptionClose);
        valid = RegText::CheckConfigSignature(read.Bytes, sig, path, &description,
                                              [](const QString& text, int level) { Log(text, level); });
    }
    Log(QStringLiteral("FRegConfig.ParseConfigFile: closing ") + path);
    return valid;
}

void FRegConfig::Load() {
    if (m_loaded) return;
    m_loaded = true;
    Log(QStringLiteral("FRegConfig.Form_Load: loading"));
    m_cancel = false;
    Init();
    lstConfigs->clear();
    for (int i = 0; i < m_files.size(); ++i) {
        if (!m_files.at(i).Valid) continue;
        auto* item = new QListWidgetItem(m_files.at(i).Description, lstConfigs);
        item->setToolTip(m_files.at(i).Description);
        item->setData(Qt::UserRole, i);
    }
}

void FRegConfig::showEvent(QShowEvent* event) {
    Load();
    QDialog::showEvent(event);
}

QString FRegConfig::SelectedPath() const {
    const QListWidgetItem* item = lstConfigs->currentItem();
    if (!item || !item->isSelected()) return QString();
    const int index = item->data(Qt::UserRole).toInt();
    return index >= 0 && index < m_files.size() ? m_files.at(index).Path : QString();
}

void FRegConfig::cmdButton_Click(int index) {
    switch (index) {
    case 0:
        OKClick();
        break;
    case 1:
        CancelClick();
        break;
    default:
        Log(QStringLiteral("FRegConfig.cmdButton_Click: Case Else, Index = ") + QString::number(index), MDebug::Critical);
        MGlobals::FatalError(QString());
        break;
    }
}

void FRegConfig::OKClick() {
    const QString path = SelectedPath();
    if (path.isEmpty()) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("Please select an instrument configuration from the list"), Ui::Information,
                                     VersionInfo::Title());
        // Back to the list the box asked for, so the arrows choose at once.
        lstConfigs->setFocus(Qt::OtherFocusReason);
        return;
    }
    QString reason;
    bool held = false;
    if (MRegistryUtil::LoadRegFile(path, &reason, &held)) {
        RegConfigLoadedFile() = path;
        if (held) {
            // A user who may not write the settings still runs the instrument chosen, as the
            // serial-port map of this start is held: for this run only.
            QString description;
            for (const Candidate& c : m_files)
                if (c.Path == path) description = c.Description;
            Log(QStringLiteral("FRegConfig.OKClick: ") + path + QStringLiteral(" is held for this run: ") + reason, MDebug::Warning);
            Ui::Prompt::Current().MsgBox(QStringLiteral("The configuration \"") + description +
                                             QStringLiteral("\" is used for this run, but it will not be kept for the next start: ") +
                                             reason + QLatin1Char('.'),
                                         Ui::Exclamation, QStringLiteral("Configure Kestrova"));
        }
        UnloadForm();
        return;
    }
    Log(QStringLiteral("FRegConfig.OKClick: LoadRegFile (") + path + QStringLiteral(") failed"), MDebug::Warning);
    Ui::Prompt::Current().MsgBox(QStringLiteral("Failed to load the selected configuration entries from ") + path +
                                     QStringLiteral("\r\n\r\n") + reason,
                                 Ui::Exclamation, QStringLiteral("Configure Kestrova"));
}

void FRegConfig::CancelClick() {
    Log(QStringLiteral("FRegConfig.CancelClick: Cancel selected"));
    m_cancel = true;
    UnloadForm();
}

void FRegConfig::reject() { cmdButton_Click(1); }

void FRegConfig::UnloadForm() {
    if (m_unloading) return;
    m_unloading = true;
    Log(QStringLiteral("FRegConfig.Form_Unload: unloading"));
    QDialog::done(m_cancel ? QDialog::Rejected : QDialog::Accepted);
    m_unloading = false;
}

void FRegConfig::closeEvent(QCloseEvent* event) {
    // Alt+F4: the window has no close box, but the platform's close still reaches it.
    if (!m_unloading && isVisible()) {
        m_cancel = true;
        UnloadForm();
    }
    event->accept();
}

namespace {
// Configurations as a new installation offers them, short and long descriptions (the long
// ones wrap), the second one selected.
[[maybe_unused]] const bool kFRegConfigScreenshot = ScreenshotRegistry::Register(QStringLiteral("FRegConfig"), []() -> QWidget* {
    auto* w = new FRegConfig;
    w->Load();
    for (const QString& d : {QStringLiteral("No instrument"), QStringLiteral("Simulated instrument"),
                             QStringLiteral("Simulated counter board for MCS Lifetime: a sample with a 50 us phosphorescence"),
                             QStringLiteral("Simulated microscope: TCSPC and FRAP at a point of the slide, with a pulsed diode laser"),
                             QStringLiteral("Simulated instrument with a sample whose emission moves to the red as it relaxes (TRES)"),
                             QStringLiteral("Test card with a serial hub")})
        new QListWidgetItem(d, w->lstConfigs);
    w->lstConfigs->setCurrentRow(1);
    return w;
});
}
