#pragma once
// For the screenshot tool: the window in an anisotropy measurement whose four decays the
// simulated sample filled, with r(t) computed and shown (the wizard and the G-factor box
// answered by a script).
class AFMain;

namespace AnisotropyScreenshot {
void ShowComputedAnisotropy(AFMain& w);
}
