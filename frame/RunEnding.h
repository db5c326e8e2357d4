#pragma once
// How the run under way is ended, whoever asks: the user's Stop or Abort, the key that ends a
// run, the program's own end (the display lost, a signal). A run offers one end: the Stop
// command, or, where it shows the Abort/Finish band (the turret scan, the anisotropy cycles,
// whose Stop only halts the card's present acquisition and lets the run go on to the next),
// the Abort command. This is the one place that tells the two apart. A run whose end is no
// button of the main bar (the focus scan, ended by the Cancel of its own window) names its end
// here for as long as it runs (OwnEnd), and the program's end takes that one instead.
#include <functional>

class ToolBarModel;
class Tool;

namespace RunEnding {

enum class Road { Stop, Abort };

// The end the present run offers (Stop without a run as well).
Road Offered(const ToolBarModel& bar);
// The tool that takes that end: the Stop tool or the Abort tool (nullptr if the bar lacks it).
Tool* ToolOf(const ToolBarModel& bar, Road road);
// The band whose showing says that the run ends by Abort.
inline constexpr const char* AbortBand = "tbAbortFinish";

// The end of a run that ends in a window of its own, named while the object lives.
class OwnEnd {
public:
    explicit OwnEnd(std::function<void()> end);
    ~OwnEnd();
    OwnEnd(const OwnEnd&) = delete;
    OwnEnd& operator=(const OwnEnd&) = delete;

private:
    std::function<void()> m_previous;
};
// Takes the end a run named (OwnEnd), as its window's Cancel does, without a question: true
// when a run had named one.
bool TakeOwnEnd();

} // namespace RunEnding
