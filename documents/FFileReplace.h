#pragma once
// The question shown before an existing file is overwritten: the file's name, icon, size and
// date, and Yes / No. Yes is True only when the user chose to replace the file.
#include <QDateTime>
#include <QDialog>
#include <QString>

class QLabel;

class FFileReplace : public QDialog {
    Q_OBJECT
public:
    explicit FFileReplace(QWidget* parent = nullptr);

    QString TargetFilename;  // set before showing
    bool Yes = false;        // read after it closes

    // "1000 bytes", "1.5KB", "1KB", "2.25MB": the size as the question shows it.
    static QString SizeText(qint64 bytes);
    // "modified on <long date>, hh:mm:ss" of a last-write time.
    static QString DateText(const QDateTime& lastWrite);
    // Refreshes the texts from the target on disk (also done each time the window activates).
    void Refresh();
    // Button 0 Yes, 1 No; another index is logged.
    void ButtonClick(int index);

    // Something at path that a scan's data file cannot take the place of (a folder, a pipe, a
    // link that leads to no file): the box "The file <path> cannot be replaced. Please choose
    // another file." titled title, and a log line under who. True when refused; a file, or
    // nothing at path, is not.
    static bool RefuseUnreplaceable(const QString& path, const QString& title, const QString& who);

    QString FilenameText() const;
    QString SizeLabelText() const;
    QString DateLabelText() const;

protected:
    bool event(QEvent* e) override;
    void reject() override;

private:
    QString m_lookup;     // the path the texts were taken from
    QString m_shownName;  // the name shown, which replaces TargetFilename
    QLabel* m_filename = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_size = nullptr;
    QLabel* m_date = nullptr;
};
