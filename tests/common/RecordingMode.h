#pragma once
// A measurement mode for tests: every question the window asks it is recorded in one trace
// ("Init Lifetime", "Start", "ItemClick 7 L", ...), and each answer can be replaced. A
// RecordingModeScope puts it in the mode table's row for its life, so the window makes it as
// it would make a built mode, with no change outside the test.
#include "Mode.h"
#include "ModeContext.h"
#include "ModeTable.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

struct RecordingModeScript {
    QStringList Trace;
    // Replaced answers; unset: Start Full, Stop Full, nothing else done.
    std::function<Mode::StartEnd(ModeContext&)> OnStart;
    std::function<Mode::StopEnd(ModeContext&)> OnStop;
    std::function<void(ModeContext&, qint32 hItem, bool right)> OnItemClick;
    std::function<bool(qint32 hItem)> OnClickOpensWindow;
    std::function<void(ModeContext&)> OnInit;
    std::function<void(ModeContext&, bool& cancelErase)> OnAcquireComplete;
    // How many objects the table made.
    int Made = 0;
};

class RecordingMode final : public Mode {
public:
    RecordingMode(ModeContext& context, const ModeRow& row, RecordingModeScript& script)
        : Mode(context, row), m_context(context), m_s(script) {}

    void Init(const QString& caption, qint16 outgoing) override {
        m_s.Trace << QStringLiteral("Init %1 from %2").arg(caption).arg(outgoing);
        if (m_s.OnInit) m_s.OnInit(m_context);
    }
    StartEnd Start() override {
        m_s.Trace << QStringLiteral("Start");
        return m_s.OnStart ? m_s.OnStart(m_context) : StartEnd::Full;
    }
    StopEnd Stop() override {
        m_s.Trace << QStringLiteral("Stop");
        return m_s.OnStop ? m_s.OnStop(m_context) : StopEnd::Full;
    }
    void Abort() override { m_s.Trace << QStringLiteral("Abort"); }
    void Finish() override { m_s.Trace << QStringLiteral("Finish"); }
    void ItemClick(qint32 hItem, bool right) override {
        m_s.Trace << QStringLiteral("ItemClick %1 %2").arg(hItem).arg(right ? QStringLiteral("R") : QStringLiteral("L"));
        if (m_s.OnItemClick) m_s.OnItemClick(m_context, hItem, right);
    }
    bool ClickOpensWindow(qint32 hItem) override { return m_s.OnClickOpensWindow && m_s.OnClickOpensWindow(hItem); }
    void AcquireStarted() override { m_s.Trace << QStringLiteral("AcquireStarted"); }
    void PollTick() override { m_s.Trace << QStringLiteral("PollTick"); }
    void AcquireComplete(bool& cancelErase) override {
        m_s.Trace << QStringLiteral("AcquireComplete");
        if (m_s.OnAcquireComplete) m_s.OnAcquireComplete(m_context, cancelErase);
    }
    void PresetReached(qint32 reason) override { m_s.Trace << QStringLiteral("PresetReached %1").arg(reason); }
    void Save() override { m_s.Trace << QStringLiteral("Save"); }

    // The whole context the scripts are handed (a test may reach any role through it).
    ModeContext& Context() { return m_context; }

private:
    ModeContext& m_context;
    RecordingModeScript& m_s;
};

// The recording mode in the row of `mode` while the scope lives.
class RecordingModeScope {
public:
    explicit RecordingModeScope(qint16 mode)
        : m_factory(mode, [this](ModeContext& context, const ModeRow& row) -> std::unique_ptr<Mode> {
              ++Script.Made;
              return std::make_unique<RecordingMode>(context, row, Script);
          }) {}
    RecordingModeScript Script;

private:
    ModeTable::ScopedFactory m_factory;
};
