#pragma once
// The mode table: one row for every measurement mode, built in this program or not, in mode
// order (a row's place is its number). It is the one place that knows the modes by number and
// the one place a mode's names, chooser entries and columns are written: the window makes the
// present mode's object from it, the chooser lists its entries, and the bar and the hardware
// tree read its columns.
#include "ModeRow.h"
#include "NewMeasurementRule.h"
#include "TresDocument.h"
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class Mode;
class ModeContext;
class ModeWindow;

namespace ModeTable {

const std::vector<ModeRow>& Rows();
// The row of a mode number; null for a number outside the table.
const ModeRow* Find(qint16 mode);
// The row of a mode number; mode 0's (no measurement) for a number outside the table.
const ModeRow& RowOf(qint16 mode);
// The row whose chooser captions hold the caption (exactly, letter case included); null for
// any other text.
const ModeRow* FindByCaption(const QString& caption);

// The row of the mode whose measurement files (Save Measurement, and the files Open loads into
// it) hold its measurement; null when no mode saves them.
const ModeRow* MeasurementFileMode();

// Every chooser entry of every row, in mode order, each with whether this program holds its
// mode's class (the chooser offers only those).
NewMeasurementRule::Catalogue ChooserCatalogue();

// True when this program holds the mode's class; the chooser offers only these.
bool IsModeBuilt(qint16 mode);
bool IsCaptionBuilt(const QString& caption);

// The mode's object; null when the mode is not built.
std::unique_ptr<Mode> Make(qint16 mode, ModeContext& context);

// The window's TRES document, which the TRES mode is given as its role and whose file, views
// and commands the window keeps for the whole program.
std::shared_ptr<TresDocument> MakeTresDocument(ModeWindow& window, TresDocument::Surroundings surroundings);

// Counts the changes of the table's factories, so a window holding a mode object made before
// a change makes it again.
int Generation();

// For tests: while it lives, the row of `mode` makes its objects with `make` (and counts as
// built); the row's own factory comes back when it ends.
class ScopedFactory {
public:
    using Factory = std::function<std::unique_ptr<Mode>(ModeContext&, const ModeRow&)>;
    ScopedFactory(qint16 mode, Factory make);
    ~ScopedFactory();
    ScopedFactory(const ScopedFactory&) = delete;
    ScopedFactory& operator=(const ScopedFactory&) = delete;

private:
    qint16 m_mode;
};

} // namespace ModeTable
