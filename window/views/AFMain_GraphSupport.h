#pragma once
// What the main window's graph procedures share: the current item, the graph, and the card's
// channel count and type with their stand-ins while no card is loaded.
#include <memory>

class AFMain;
class CTreeItem;
class IGraph;

namespace AFMainGraph {
// The item of hCurrentItem; nullptr when there is none.
std::shared_ptr<CTreeItem> CurrentItem(const AFMain& w);
// As CurrentItem; error 91 when there is none.
std::shared_ptr<CTreeItem> RequireCurrentItem(const AFMain& w);
// cwgGraph; error 91 before the load set it.
IGraph& Graph(const AFMain& w);
// CDAQCard.DataSize (the frame host's count without a card).
int DataSize(const AFMain& w);
// CDAQCard's type (the frame host's without a card).
int CardType(const AFMain& w);
void ResetMaxFlag(AFMain& w);
}
