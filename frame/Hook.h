#pragma once
// A call from the main window into a procedure that is not part of this build yet: a dialog,
// a card library, the data-set file of another mode. The procedure's own subsystem connects it
// when it lands. Until then the hook answers with its default: one log line naming it and an
// empty answer (0, False, "", an empty curve). Callers with a better answer for "not there"
// (a message box, a fallback) test the hook first.
//
// Every hook belongs to a HookGroup (the struct that declares it), so the window can list the
// hooks still on their defaults after the load, and a procedure that lands without being
// connected shows up.
#include <QStringList>
#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

class HookGroup;

class HookBase {
public:
    HookBase(HookGroup* group, const char* name);
    HookBase(const HookBase&) = delete;
    HookBase& operator=(const HookBase&) = delete;
    const char* Name() const { return m_name; }
    virtual bool Connected() const = 0;
    virtual void Disconnect() = 0;

protected:
    ~HookBase() = default;
    // "<group>.<name>: not available in this build" at Debug level.
    void LogDefault() const;

private:
    HookGroup* m_group;
    const char* m_name;
};

class HookGroup {
public:
    explicit HookGroup(const char* name) : m_name(name) {}
    HookGroup(const HookGroup&) = delete;
    HookGroup& operator=(const HookGroup&) = delete;
    const char* Name() const { return m_name; }
    const std::vector<HookBase*>& Hooks() const { return m_hooks; }
    // "<group>.<hook>" of every hook that is not connected, in declaration order.
    QStringList OnDefault() const;
    // Every hook back on its default.
    void DisconnectAll();

private:
    friend class HookBase;
    const char* m_name;
    std::vector<HookBase*> m_hooks;
};

template <class Signature> class Hook;

template <class R, class... Args>
class Hook<R(Args...)> final : public HookBase {
public:
    using Function = std::function<R(Args...)>;
    Hook(HookGroup* group, const char* name) : HookBase(group, name) {}

    // Connects the procedure (a null function disconnects it).
    template <class F, class = std::enable_if_t<std::is_constructible_v<Function, F&&>>>
    Hook& operator=(F&& fn) {
        m_fn = Function(std::forward<F>(fn));
        return *this;
    }
    Hook& operator=(std::nullptr_t) {
        m_fn = nullptr;
        return *this;
    }
    explicit operator bool() const { return static_cast<bool>(m_fn); }
    bool Connected() const override { return static_cast<bool>(m_fn); }
    void Disconnect() override { m_fn = nullptr; }

    R operator()(Args... args) const {
        if (m_fn) return m_fn(std::forward<Args>(args)...);
        LogDefault();
        if constexpr (!std::is_void_v<R>) return R{};
    }

private:
    Function m_fn;
};
