// The panel's undo history: bounded, and each tab's own.
#include <gtest/gtest.h>

#include <string>

#include "panel/History.h"

namespace mpeg2settings::panel {
namespace {

Snapshot At(int n) { return {"preset " + std::to_string(n), "record " + std::to_string(n)}; }

TEST(PanelHistory, KeepsTheLastStepsOfATabOnly) {
  History h;
  for (int n = 0; n <= static_cast<int>(kUndoSteps); ++n) h.Record("a", At(n), At(n + 1));
  int now = static_cast<int>(kUndoSteps) + 1;
  for (size_t i = 0; i < kUndoSteps; ++i) {
    const History::Step step = h.Undo("a", At(now));
    ASSERT_TRUE(step.target) << "undo " << i + 1;
    EXPECT_EQ(*step.target, At(now - 1));
    h.UndoDone("a");
    --now;
  }
  EXPECT_EQ(now, 1) << "the oldest step, back to 0, is the one dropped";
  const History::Step none = h.Undo("a", At(now));
  EXPECT_FALSE(none.target);
  EXPECT_EQ(none.why, History::Refusal::kNothing);
}

TEST(PanelHistory, AStepIsUndoneOnlyWhileTheSettingsAreWhatItLeft) {
  History h;
  h.Record("a", At(0), At(1));
  h.Record("b", At(1), At(2));
  EXPECT_FALSE(h.CanUndo("a", At(2)));
  EXPECT_EQ(h.Undo("a", At(2)).why, History::Refusal::kChangedElsewhere);
  ASSERT_TRUE(h.Undo("b", At(2)).target);
  h.UndoDone("b");
  EXPECT_TRUE(h.CanUndo("a", At(1)));
  EXPECT_EQ(*h.Undo("a", At(1)).target, At(0));
  h.UndoDone("a");
  // Redo holds to the same rule, from the other side.
  EXPECT_TRUE(h.CanRedo("a", At(0)));
  EXPECT_EQ(h.Redo("a", At(5)).why, History::Refusal::kChangedElsewhere);
  EXPECT_EQ(*h.Redo("a", At(0)).target, At(1));
  h.RedoDone("a");
  EXPECT_TRUE(h.CanUndo("a", At(1)));
}

TEST(PanelHistory, ANewChangeClearsTheTabsRedoOnly) {
  History h;
  h.Record("a", At(0), At(1));
  h.Record("b", At(1), At(2));
  h.UndoDone("b");  // b's change undone: settings back at 1
  h.UndoDone("a");  // and a's: settings at 0
  h.Record("a", At(0), At(3));
  EXPECT_FALSE(h.CanRedo("a", At(3)));
  EXPECT_TRUE(h.CanRedo("b", At(1)));
}

TEST(PanelHistory, TheTabUnheardOfLongestLosesItsSteps) {
  History h;
  for (size_t t = 0; t <= kUndoTabs; ++t) h.Record("tab" + std::to_string(t), At(0), At(1));
  EXPECT_FALSE(h.CanUndo("tab0", At(1)));
  EXPECT_TRUE(h.CanUndo("tab1", At(1)));
  EXPECT_TRUE(h.CanUndo("tab" + std::to_string(kUndoTabs), At(1)));
}

}  // namespace
}  // namespace mpeg2settings::panel
