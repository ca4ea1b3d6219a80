#include "SharedTexts.h"

#include <mutex>
#include <unordered_set>

#include "RecentEntries.h"

namespace ostrahost::detail {
namespace {

using Quorvel::VUString;

// The one copy of a name, description or choice label that every property with that
// text points at, and of every English text the string service answers with. Texts
// are never dropped: a host shows the same few hundred again and again (labels that
// carry a figure add one per figure met), and the table outlives every property (it
// is never destroyed).
struct SameTexts {
  bool operator()(const VUString& a, const VUString& b) const { return SameText(a, b); }
};

// A hash from the length and the first and last few units: enough to tell apart the
// texts one thread meets in a row, at a fraction of the cost of hashing them whole.
size_t QuickTextHash(const VUString& text) {
  const size_t size = text.size();
  uint64_t h = size * 0x9e3779b97f4a7c15u;
  if (size >= 4) {
    uint64_t head = 0;
    uint64_t tail = 0;
    std::memcpy(&head, text.data(), sizeof head);
    std::memcpy(&tail, text.data() + size - 4, sizeof tail);
    h = (h ^ head) * 0xff51afd7ed558ccdu;
    h = (h ^ tail) * 0xc4ceb9fe1a85ec53u;
  } else {
    for (const char16_t unit : text) h = (h ^ unit) * 0xff51afd7ed558ccdu;
  }
  return static_cast<size_t>(h ^ (h >> 32));
}

}  // namespace

constinit OSTRAHOST_FIXED_TLS thread_local const VUString* tLastAnswer = nullptr;

const VUString* FindSharedText(const VUString& text) {
  // Each thread remembers the shared texts it met last, so that the usual look-up (a
  // codec's texts again, for the next codec or the next refresh) takes no lock. The
  // texts are never dropped, so a remembered one never dangles.
  OSTRAHOST_FIXED_TLS thread_local ostrahost::detail::RecentEntries<const VUString*, 256> recent;
  const size_t hash = QuickTextHash(text);
  const auto matches = [&text](const VUString* known) {
    return known != nullptr && SameText(*known, text);
  };
  if (const VUString* const* known = recent.Find(hash, matches)) return *known;

  using Texts = std::unordered_set<VUString, std::hash<VUString>, SameTexts>;
  static std::mutex* const mutex = new std::mutex;
  static Texts* const texts = new Texts;
  const std::lock_guard lock(*mutex);
  const VUString* shared = &*texts->insert(text).first;
  recent.Remember(hash, shared);
  return shared;
}

}  // namespace ostrahost::detail
