#include "History.h"

#include <algorithm>

namespace mpeg2settings::panel {

History::Tab& History::Find(const std::string& name) {
  auto it = std::find_if(mTabs.begin(), mTabs.end(), [&](const Tab& t) { return t.name == name; });
  if (it != mTabs.end()) {
    mTabs.splice(mTabs.begin(), mTabs, it);
  } else {
    mTabs.push_front({name, {}, {}});
    if (mTabs.size() > kUndoTabs) mTabs.pop_back();
  }
  return mTabs.front();
}

const History::Tab* History::Peek(const std::string& name) const {
  for (const Tab& t : mTabs) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

void History::Record(const std::string& tab, Snapshot before, Snapshot after) {
  Tab& t = Find(tab);
  if (t.undo.size() == kUndoSteps) t.undo.erase(t.undo.begin());
  t.undo.push_back({std::move(before), std::move(after)});
  t.redo.clear();
}

History::Step History::Undo(const std::string& tab, const Snapshot& now) {
  const Tab& t = Find(tab);
  if (t.undo.empty()) return {};
  if (t.undo.back().after != now) return {std::nullopt, Refusal::kChangedElsewhere};
  return {t.undo.back().before};
}

History::Step History::Redo(const std::string& tab, const Snapshot& now) {
  const Tab& t = Find(tab);
  if (t.redo.empty()) return {};
  if (t.redo.back().before != now) return {std::nullopt, Refusal::kChangedElsewhere};
  return {t.redo.back().after};
}

void History::UndoDone(const std::string& tab) {
  Tab& t = Find(tab);
  t.redo.push_back(std::move(t.undo.back()));
  t.undo.pop_back();
}

void History::RedoDone(const std::string& tab) {
  Tab& t = Find(tab);
  t.undo.push_back(std::move(t.redo.back()));
  t.redo.pop_back();
}

bool History::CanUndo(const std::string& tab, const Snapshot& now) const {
  const Tab* t = Peek(tab);
  return t != nullptr && !t->undo.empty() && t->undo.back().after == now;
}

bool History::CanRedo(const std::string& tab, const Snapshot& now) const {
  const Tab* t = Peek(tab);
  return t != nullptr && !t->redo.empty() && t->redo.back().before == now;
}

}  // namespace mpeg2settings::panel
