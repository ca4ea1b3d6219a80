// The one shared copy of each text that properties point at.
#pragma once

#include <cstring>

#include "RecentEntries.h"
#include "host/VTypes.h"

namespace ostrahost::detail {

inline bool SameText(const Quorvel::VUString& a, const Quorvel::VUString& b) {
  // memcmp compares many units at a time, where the character traits go one by one.
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

// The shared copy of the English text the string service last answered with on this
// thread, or null. A caller mostly hands its copy straight to a property, so the next
// shared text asked for is most often this one.
extern constinit OSTRAHOST_FIXED_TLS thread_local const Quorvel::VUString* tLastAnswer;

// The shared copy of `text` from the table, made on first use.
const Quorvel::VUString* FindSharedText(const Quorvel::VUString& text);

// The shared copy of `text`, made on first use; never dropped. Safe from any thread.
// The last answer is confirmed by content, so it is what the table would give.
inline const Quorvel::VUString* SharedText(const Quorvel::VUString& text) {
  const Quorvel::VUString* answer = tLastAnswer;
  if (answer != nullptr && SameText(*answer, text)) return answer;
  return FindSharedText(text);
}

}  // namespace ostrahost::detail
