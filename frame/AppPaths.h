#pragma once
// Where the program keeps its files: the "program's folder" of the original program is a
// per-user data folder ($KESTROVA_HOME, else ~/.local/share/Kestrova), created private (0700).
// The log, temp.dat, Config/ and photos live there; the emulated registry lives in
// $KESTROVA_REGISTRY, else <program folder>/registry.
#include <QString>

namespace Reg { class Registry; }

namespace AppPaths {
QString ProgramFolder();          // created when missing
QString LogFilePath();            // <program folder>/Kestrova.log
// <program folder>/Photos: the photos the microscope camera keeps (not created here).
QString PhotoFolder();
// True when the file lies in the program's folder or below it: the only place from which the
// program deletes a photo (a path from an opened file or a setting may point anywhere).
bool IsInProgramFolder(const QString& path);
// <program folder>/log.txt: the count-rate log of a triggered mapping run, which the hub TDC
// card writes while the stage sweeps and the mapping progress window reads.
QString MappingRateLog();
QString RegistryRoot();             // created when missing
// Why the program's folder or the settings folder (as the two calls above name it) could not be
// made, as the system says it; empty when it stands or was never to be made.
QString WhyNotMade(const QString& folder);
// The emulated registry shared by every part of the program (rooted at RegistryRoot()).
Reg::Registry& Registry();
// Tests: forget cached paths so a changed environment takes effect.
void Reset();
}
