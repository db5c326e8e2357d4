/*
 * These helpers reach the configurator's stored values beneath the program's settings layer.
 * RawPut writes typed values straight into the private registry that TestHome set up. Store and
 * StoreLegacy write CP1252 text with a closing zero into the machine and legacy trees, and Stored
 * reads a machine value back the same way. Open returns a window after its load step. Choose and
 * Type change a control and then emit the signal a user's action would, so the window's own
 * handlers run.
 */
#pragma once
// A private registry and a scripted prompt for the configurator's tests, with the stored
// texts read and written directly.
#include "AFConfigurator.h"
#include "AppPaths.h"
#include "Cp1252.h"
#include "MGlobalsSettings.h"
#include "Registry.h"
#include "RegistryRawWrites.h"
#include "ScriptedPrompt.h"
#include "SettingsRoots.h"
#include "TestHome.h"
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <memory>

class ConfiguratorTest : public ::testing::Test {
protected:
    static QString MachinePath(const QString& app, const QString& section) {
        // An empty section gives the application's own key, with no trailing backslash.
        return QString::fromLatin1(Reg::MachineSettingsRoot) + QLatin1Char('\\') + app + (section.isEmpty() ? QString() : QLatin1Char('\\') + section);
    }
    static QString LegacyPath(const QString& app, const QString& section) {
        return QString::fromLatin1(Reg::LegacySettingsRoot) + QLatin1Char('\\') + app + QLatin1Char('\\') + section;
    }
    Reg::Registry& Raw() { return AppPaths::Registry(); }
    void RawPut(quint32 root, const QString& path, const QString& name, quint32 type, const QByteArray& data) {
        // An ASSERT inside a void helper returns only from this helper, so the calling test goes
        // on after a failed write.
        ASSERT_EQ(Reg::RawWrites(Raw()).CreateKey(root, path), Reg::ERROR_SUCCESS);
        ASSERT_EQ(Reg::RawWrites(Raw()).SetValue(root, path, name, type, data), Reg::ERROR_SUCCESS);
    }
    void Store(const QString& section, const QString& key, const QString& text, const QString& app = QStringLiteral("Kestrova")) {
        RawPut(Reg::HKEY_LOCAL_MACHINE, MachinePath(app, section), key, Reg::REG_SZ, Cp1252::Encode(text) + '\0');
    }
    void StoreLegacy(const QString& section, const QString& key, const QString& text, const QString& app = QStringLiteral("Kestrova")) {
        RawPut(Reg::HKEY_CURRENT_USER, LegacyPath(app, section), key, Reg::REG_SZ, Cp1252::Encode(text) + '\0');
    }
    // The stored text, or "<absent>".
    QString Stored(const QString& section, const QString& key, const QString& app = QStringLiteral("Kestrova")) {
        quint32 type = 0;
        QByteArray data;
        if (Raw().QueryValue(Reg::HKEY_LOCAL_MACHINE, MachinePath(app, section), key, &type, &data) != Reg::ERROR_SUCCESS)
            return QStringLiteral("<absent>");
        // Dropping the closing zero that Store adds makes the text compare equal. A value without
        // a closing zero is decoded whole.
        if (data.endsWith('\0')) data.chop(1);
        return Cp1252::Decode(data);
    }
    bool LegacyExists(const QString& section, const QString& key, const QString& app) {
        return Raw().QueryValue(Reg::HKEY_CURRENT_USER, LegacyPath(app, section), key, nullptr, nullptr) == Reg::ERROR_SUCCESS;
    }
    std::unique_ptr<AFConfigurator> Open() {
        auto w = std::make_unique<AFConfigurator>();
        w->Form_Load();
        return w;
    }
    // What the user does: a list entry chosen, a text typed.
    static void Choose(QComboBox* combo, int index) {
        combo->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, the signal the window's handlers for a
        // user's choice listen to.
        emit combo->activated(index);
    }
    static void Type(QComboBox* combo, const QString& text) {
        combo->setEditText(text);
        emit combo->lineEdit()->textEdited(text);
    }
    static void Type(QLineEdit* edit, const QString& text) {
        edit->setText(text);
        emit edit->textEdited(text);
    }

    TestHome home;
    Ui::ScriptedPrompt prompt;
};
