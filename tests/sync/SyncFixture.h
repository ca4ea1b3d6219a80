// What every synchronizer test stands on: the record and context a codec would hand
// over, properties built the way a host builds them, and readers of what the
// synchronizer left on a property.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/Properties.h"
#include "mpeg2codec/ResultCodes.h"
#include "support/HostEnvironment.h"
#include "sync/Synchronizer.h"
#include "sync/Synchronizers.h"

namespace synctest {

using testsupport::Ref;

template <typename T>
Ref<T> Own(T* object) {
  return Ref<T>(object);
}

// Settings -> property without notifying, as every refresh does.
constexpr uint32_t kToProperty = mpeg2codec::kSyncToProperty;
constexpr uint32_t kFromProperty = mpeg2codec::kSyncFromProperty;

inline uint32_t FlagsOf(Quorvel::IVProperty* property) {
  uint32_t flags = 0;
  property->GetFlags(&flags);
  return flags;
}

inline std::vector<uint64_t> ChoiceIdsOf(const Quorvel::CVEnumProperty& property) {
  std::vector<uint64_t> ids;
  for (const auto& choice : property.GetChoices()) ids.push_back(choice.id);
  return ids;
}

inline std::vector<std::u16string> LabelsOf(const Quorvel::CVEnumProperty& property) {
  std::vector<std::u16string> labels;
  for (const auto& choice : property.GetChoices()) labels.push_back(choice.label);
  return labels;
}

inline uint32_t SelectionOf(Quorvel::CVEnumProperty& property) {
  uint32_t id = 0xdeadbeef;
  property.GetCurSelId(&id);
  return id;
}

inline uint32_t ValueOf(Quorvel::CVLongProperty& property) {
  uint32_t value = 0xdeadbeef;
  property.GetCurValue(&value);
  return value;
}

inline double ValueOf(Quorvel::CVFloatProperty& property) {
  double value = -1.0;
  property.GetCurValue(&value);
  return value;
}

inline uint32_t RangeMaxOf(Quorvel::CVLongProperty& property) {
  uint32_t value = 0;
  property.GetRangeMax(&value);
  return value;
}

inline uint32_t RangeMinOf(Quorvel::CVLongProperty& property) {
  uint32_t value = 0;
  property.GetRangeMin(&value);
  return value;
}

using testsupport::Copy;

// 1 .. n, for the expected choice lists of numbers.
inline std::vector<uint32_t> Multiples(int32_t step, int32_t limit) {
  std::vector<uint32_t> values;
  for (int32_t v = step; v <= limit; v += step) values.push_back(static_cast<uint32_t>(v));
  return values;
}

// The record and context of a synchronizer call; the environment is gone before
// the leak check runs.
class SyncTest : public testsupport::LeakCheckedTest {
 protected:
  void TearDown() override {
    env.reset();
    LeakCheckedTest::TearDown();
  }

  MPEG2VideoSettings& record() { return env->settings; }
  const MPEG2SyncContext* context() { return &env->context; }

  void SetAllFramePredDCT(int32_t value) {
    record().framePredDCT423 = value;
    record().framePredDCT424 = value;
    record().framePredDCT425 = value;
  }

  // Bytes of the record that differ from `before`, by offset.
  std::vector<size_t> ChangedOffsets(const MPEG2VideoSettings& before) {
    std::vector<size_t> changed;
    const auto* a = reinterpret_cast<const unsigned char*>(&before);
    const auto* b = reinterpret_cast<const unsigned char*>(&env->settings);
    for (size_t i = 0; i < sizeof(MPEG2VideoSettings); ++i) {
      if (a[i] != b[i]) changed.push_back(i);
    }
    return changed;
  }

  std::unique_ptr<testsupport::SyncEnvironment> env =
      std::make_unique<testsupport::SyncEnvironment>();
};

}  // namespace synctest
