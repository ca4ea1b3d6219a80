// mpeg2-settings validate: a conformance and robustness run over the plug-in.
//
// It loads the plug-in the way a host does and runs seven categories, each a
// function that fills one CategoryReport: exports and loading, reference counting
// and lifecycle, schema, edits, hostile input, persistence, concurrency. Every
// random choice comes from the seed; a failure names the seed and the steps that
// reproduce it. Findings are facts about reachable states (an MPEG-2 limit the
// plug-in does not enforce), counted apart from failures.
//
// validate owns every host object it creates and loads and unloads the module
// itself, so it runs before (and instead of) the tool's usual session.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "Command.h"
#include "PluginHost.h"

namespace mpeg2settings::validate {

struct Config {
  std::string modulePath;
  std::u16string clientName;
  uint64_t seed = 1;
  uint64_t edits = 10000;  // panel edits; also the number of preset byte mutants
  uint64_t cycles = 1000;  // lifecycle cycles; a tenth of them are load/unload cycles
  uint64_t threads = 8;
  std::string only;  // one category's name, or empty for all
  // How far the running category is, for the progress line; the long loops call it.
  std::function<void(uint64_t done, uint64_t total)> step = {};
};

// What one category did. Checks count every verified expectation; a failure is a
// broken guarantee; a finding is a fact for the maintainers, not an error.
struct CategoryReport {
  std::string summary;  // what ran and how many times, in a few words
  uint64_t checks = 0;
  uint64_t failures = 0;
  uint64_t findings = 0;
  std::vector<std::string> failureDetails;  // the first few, with seed and steps
  std::vector<std::string> findingDetails;

  // Counts the check; on failure keeps the message (the first few in full).
  bool Expect(bool ok, const std::string& message);
  void Fail(const std::string& message) { Expect(false, message); }
  void Pass() { ++checks; }
  void Finding(const std::string& message);
};

// The most messages of each kind a category keeps; the counts go on.
inline constexpr size_t kKeptMessages = 8;

using CategoryFunc = void (*)(const Config& config, CategoryReport& report);

struct CategoryRow {
  std::string_view name;
  std::string_view purpose;
  CategoryFunc run;
};

void RunExports(const Config& config, CategoryReport& report);
void RunLifecycle(const Config& config, CategoryReport& report);
void RunSchema(const Config& config, CategoryReport& report);
void RunEdits(const Config& config, CategoryReport& report);
void RunHostile(const Config& config, CategoryReport& report);
void RunPersistence(const Config& config, CategoryReport& report);
void RunConcurrency(const Config& config, CategoryReport& report);

// The options of the validate command, for the tool's command table.
inline constexpr CommandOption kValidateOptions[] = {
    {"--seed", "N", "seed of every random choice (default 1)"},
    {"--edits", "N", "random panel edits, and preset byte mutants (default 10000)"},
    {"--cycles", "N", "create/release cycles; a tenth are load/unload cycles (default 1000)"},
    {"--threads", "N", "threads of the concurrency category (default 8)"},
    {"--only", "NAME",
     "run one category: exports, lifecycle, schema, edits, hostile, persistence "
     "or concurrency"},
};

// Where the run shows how far it is: the program gives it the command line's
// progress line (Shown() is false when there is none, and then nothing is asked).
class Progress {
 public:
  virtual ~Progress() = default;
  virtual bool Shown() const = 0;
  // "validate: 3/7 edits 40%"
  virtual void Update(long long done, long long total, std::string_view label) = 0;
  virtual void Clear() = 0;
};

// Runs the categories and prints one line each and a summary (or one JSON object).
// Returns the exit status: 0 when nothing failed. Throws an input error for a bad
// option value.
int RunValidate(const HostOptions& host, const CommandArgs& args, bool json, Progress& progress,
                std::ostream& out);

}  // namespace mpeg2settings::validate
