#include "Interrupt.h"

#include <signal.h>

#include <atomic>
#include <iterator>

namespace mpeg2settings {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Lock-free, so that the handler may store into it.
std::atomic<int> gCaught{0};
struct sigaction gBefore[std::size(kStopSignals)];
bool gTaken[std::size(kStopSignals)];

extern "C" void RememberSignal(int signal) { gCaught.store(signal); }

}  // namespace

InterruptScope::InterruptScope() {
  gCaught.store(0);
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    ::sigaction(kStopSignals[i], nullptr, &gBefore[i]);
    gTaken[i] = gBefore[i].sa_handler != SIG_IGN;
    if (!gTaken[i]) continue;
    struct sigaction action {};
    action.sa_handler = RememberSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(kStopSignals[i], &action, nullptr);
  }
}

InterruptScope::~InterruptScope() {
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    if (gTaken[i]) ::sigaction(kStopSignals[i], &gBefore[i], nullptr);
  }
}

int InterruptScope::Caught() const { return gCaught.load(); }

}  // namespace mpeg2settings
