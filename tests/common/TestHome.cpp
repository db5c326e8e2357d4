/*
 * Gives each test its own program folder by setting KESTROVA_HOME and KESTROVA_REGISTRY, after
 * first noting whether each was set and to what, so the destructor can restore or unset them
 * exactly. AppPaths::Reset follows every change so the program works out its paths again. The
 * death-test constructor shares one folder between parent and child through KV_DEATH_TEST_HOME.
 */
#include "TestHome.h"
#include "AppPaths.h"
#include <QtGlobal>

namespace {
const char kDeathTestHome[] = "KV_DEATH_TEST_HOME";
}

TestHome::TestHome()
    : m_dir(std::in_place), m_path(m_dir->path()), m_oldHome(qgetenv("KESTROVA_HOME")),
      m_oldReg(qgetenv("KESTROVA_REGISTRY")), m_hadHome(qEnvironmentVariableIsSet("KESTROVA_HOME")),
      m_hadReg(qEnvironmentVariableIsSet("KESTROVA_REGISTRY")) {
    PointTheProgramHere();
}

TestHome::TestHome(SharedWithDeathTestChild)
    : m_oldHome(qgetenv("KESTROVA_HOME")), m_oldReg(qgetenv("KESTROVA_REGISTRY")),
      m_hadHome(qEnvironmentVariableIsSet("KESTROVA_HOME")), m_hadReg(qEnvironmentVariableIsSet("KESTROVA_REGISTRY")) {
    m_path = qEnvironmentVariable(kDeathTestHome);
    // Empty means this is the parent. It makes the folder and names it for the child, and only it
    // holds m_dir, so only it removes the folder. A child finds the name set and leaves m_dir
    // empty.
    if (m_path.isEmpty()) {
        m_dir.emplace();
        m_path = m_dir->path();
        qputenv(kDeathTestHome, m_path.toLocal8Bit());
        m_namedForChild = true;
    }
    PointTheProgramHere();
}

void TestHome::PointTheProgramHere() {
    qputenv("KESTROVA_HOME", m_path.toLocal8Bit());
    qputenv("KESTROVA_REGISTRY", RegistryPath().toLocal8Bit());
    AppPaths::Reset();
}

TestHome::~TestHome() {
    if (m_namedForChild) qunsetenv(kDeathTestHome);
    if (m_hadHome) qputenv("KESTROVA_HOME", m_oldHome); else qunsetenv("KESTROVA_HOME");
    if (m_hadReg) qputenv("KESTROVA_REGISTRY", m_oldReg); else qunsetenv("KESTROVA_REGISTRY");
    AppPaths::Reset();
}
