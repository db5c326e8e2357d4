// The template and smart-settings commands in the loaded program: the host connects them, so
// the bar offers them, and a template saved on an instrument without hub boards or registered
// devices loads back on it.
#include "CommandDispatcher.h"
#include "MainWindowFixture.h"
#include "ToolBarBinding.h"
#include <QAction>
#include <QTemporaryDir>

namespace {

using TemplateCommands = MainWindowTest;

TEST_F(TemplateCommands, TheBarOffersThemOnceTheHostConnectedTheirProcedures) {
    SimulatedInstrument();
    Loaded();
    for (const char* key : {"SaveInstTemplate", "LoadInstTemplate", "ApplySmartSettings", "CancelSmartSettings",
                            "CancelAllSmartSettings"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(host->Commands().IsAvailable(QString::fromLatin1(key)));
        QAction* action = window->abarBinding->Action(QString::fromLatin1(key));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(window->abarBinding->ReasonOf(&window->abarMain->Tools(QString::fromLatin1(key))), QString());
    }
}

TEST_F(TemplateCommands, ATemplateOfAnInstrumentWithoutBoardsLoadsBackOnIt) {
    SimulatedInstrument();
    realDevices = true;
    Loaded();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bare.tem"));
    prompt.QueueSaveFile(path);
    window->DispatchTool(QStringLiteral("SaveInstTemplate"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    // Nothing registered, no LED source or TAC range: what such an instrument answers.
    for (const char* line : {"\r\nMonoPos1:-1\r\n", "\r\nMonoShutter1:-1\r\n", "\r\nTurretPos:-1\r\n", "\r\nBVRate:1000000\r\n",
                             "\r\nTACRange:0\r\nTACMul:0\r\n"})
        EXPECT_TRUE(saved.contains(line)) << line;

    prompt.QueueOpenFile(path);
    window->DispatchTool(QStringLiteral("LoadInstTemplate"));
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_EQ(prompt.LastAsk().kind, Ui::ScriptedPrompt::Kind::OpenFile);   // no box after it
    EXPECT_TRUE(Logged(QStringLiteral("AFMain.LoadInstTemplate OK")));
    EXPECT_TRUE(window->isEnabled());
}

} // namespace
