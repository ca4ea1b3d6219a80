// The signals that ask the program to stop (SIGINT, SIGTERM, SIGHUP), taken as a
// request while a step that can stop cleanly runs: the step asks Caught() between
// pieces of its work and winds down, and the program says what it left. Outside such
// a scope the signals do what they did before it (for the tool: remove its temporary
// files and end the program by the signal).
#pragma once

namespace mpeg2settings {

class InterruptScope {
 public:
  // Takes the signals over, except one its starter made the program ignore.
  InterruptScope();
  ~InterruptScope();  // gives them back
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

  // The signal that came, 0 while none has. Safe from any thread.
  int Caught() const;
};

}  // namespace mpeg2settings
