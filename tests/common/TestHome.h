#pragma once
// A private program folder and registry for one test: points KESTROVA_HOME and
// KESTROVA_REGISTRY at a temporary folder and restores them afterwards.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

class TestHome {
public:
    TestHome();
    // For a death test. Its child runs the test again from the start and ends without running
    // destructors, so a folder of its own would be left behind: the child takes the parent's
    // folder instead, which the parent names in the environment and removes.
    enum class SharedWithDeathTestChild { Yes };
    explicit TestHome(SharedWithDeathTestChild);
    ~TestHome();
    QString Path() const { return m_path; }
    QString RegistryPath() const { return m_path + QStringLiteral("/registry"); }

private:
    void PointTheProgramHere();

    std::optional<QTemporaryDir> m_dir;
    QString m_path;
    QByteArray m_oldHome, m_oldReg;
    bool m_hadHome, m_hadReg, m_namedForChild = false;
};
