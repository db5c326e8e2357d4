#include "ToolBarModel.h"
#include "AppError.h"

namespace {
[[noreturn]] void RaiseNotFound(const QString& source, const QString& what) {
    throw AppError(VbErr::ElementNotFound, source, QStringLiteral("Element not found (%1)").arg(what));
}
}

Band::Band(const QString& name, const QString& caption, Kind kind, QObject* parent)
    : QObject(parent), m_name(name), m_caption(caption), m_kind(kind) {}

Tool* Band::ToolAt(int index) const {
    if (index < 0 || index >= m_tools.size()) return nullptr;
    return m_tools.at(index);
}

Tool* Band::FindTool(const QString& key) const {
    if (key.isEmpty()) return nullptr;
    for (Tool* t : m_tools)
        if (t->Name() == key) return t;
    return nullptr;
}

Tool& Band::Tools(const QString& key) const {
    Tool* t = FindTool(key);
    if (!t) RaiseNotFound(QStringLiteral("Band ") + m_name, key);
    return *t;
}

void Band::Append(Tool* tool) {
    if (tool) m_tools.append(tool);
}

void Band::SetVisible(bool visible) {
    if (m_visible == visible) return;
    m_visible = visible;
    emit Changed(this);
}

void Band::SetWidth(int width) {
    if (m_width == width) return;
    m_width = width;
    emit Changed(this);
}

void Band::SetDockingOffset(int twips) {
    if (m_dockingOffset == twips) return;
    m_dockingOffset = twips;
    emit Changed(this);
}

ToolBarModel::ToolBarModel(QObject* parent) : QObject(parent) {}

Tool* ToolBarModel::AddTool(const QString& key, Tool::Kind kind) {
    if (Tool* existing = FindTool(key)) return existing;
    auto* tool = new Tool(key, kind, this);
    m_tools.emplace(key, tool);
    m_toolOrder.append(key);
    return tool;
}

Tool* ToolBarModel::NewSeparator() { return new Tool(QString(), Tool::Kind::Separator, this); }

Band* ToolBarModel::AddBand(const QString& name, const QString& caption, Band::Kind kind) {
    if (Band* existing = FindBand(name)) return existing;
    auto* band = new Band(name, caption, kind, this);
    m_bands.append(band);
    return band;
}

Tool* ToolBarModel::FindTool(const QString& key) const {
    auto it = m_tools.find(key);
    return it == m_tools.end() ? nullptr : it->second;
}

Tool& ToolBarModel::Tools(const QString& key) const {
    Tool* t = FindTool(key);
    if (!t) RaiseNotFound(QStringLiteral("Tools"), key);
    return *t;
}

Band* ToolBarModel::FindBand(const QString& name) const {
    for (Band* b : m_bands)
        if (b->Name() == name) return b;
    return nullptr;
}

Band& ToolBarModel::Bands(const QString& name) const {
    Band* b = FindBand(name);
    if (!b) RaiseNotFound(QStringLiteral("Bands"), name);
    return *b;
}

Band& ToolBarModel::Bands(int index) const {
    if (index < 0 || index >= m_bands.size()) RaiseNotFound(QStringLiteral("Bands"), QString::number(index));
    return *m_bands.at(index);
}

void ToolBarModel::Refresh() {
    ++m_refreshCount;
    emit Refreshed();
}
