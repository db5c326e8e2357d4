#pragma once
// "System Device Configuration": the start-up configuration chooser. An installation may keep
// several complete instrument configurations as registry text files in the configuration
// folder; this window lists the valid ones by description and loads the chosen one into the
// registry before the main window starts.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVector>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class FRegConfig : public QDialog {
    Q_OBJECT
public:
    explicit FRegConfig(QWidget* parent = nullptr);
    ~FRegConfig() override;

    // Number of valid configuration files; builds the list on first use and logs the count.
    qint16 FileCount();
    bool Cancel() const { return m_cancel; }
    // Builds the list once.
    void Init();
    // True when the file is a configuration file (its signature block checks out); the
    // description of line 6 goes to description. A file that cannot be read is not one.
    bool ParseConfigFile(const QString& path, QString& description);

    // "<program folder>/<ConfigFolder>/", doubled separators reduced to one.
    static QString ConfigFolder();
    // The configuration file a chooser loaded in this run (OK); empty while none has. The
    // serial ports are mapped for it: its simulators may differ from another configuration's.
    static QString LoadedFile();

    // The form's events, callable directly.
    void Load();
    void cmdButton_Click(int index);   // 0 OK, 1 Cancel
    QString SelectedPath() const;

    // Candidate files in the order listed, with description and validity.
    struct Candidate {
        QString Path;
        QString Description;
        bool Valid = false;
    };
    const QVector<Candidate>& Candidates() const { return m_files; }

    QListWidget* lstConfigs;
    QPushButton* cmdButton[2];
    QLabel* lblKeep = nullptr;   // what Cancel keeps and what a choice replaces

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;   // Escape

private:
    void OKClick();
    void CancelClick();
    void UnloadForm();

    bool m_built = false;
    bool m_loaded = false;
    bool m_cancel = false;
    bool m_unloading = false;
    qint16 m_fileCount = 0;
    QVector<Candidate> m_files;
};
