#include "Validate.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>

#include "Output.h"
#include "Text.h"
#include "ToolError.h"
#include "host/Foundation.h"

namespace mpeg2settings::validate {

bool CategoryReport::Expect(bool ok, const std::string& message) {
  ++checks;
  if (!ok) {
    ++failures;
    if (failureDetails.size() < kKeptMessages) failureDetails.push_back(message);
  }
  return ok;
}

void CategoryReport::Finding(const std::string& message) {
  ++findings;
  if (findingDetails.size() < kKeptMessages) findingDetails.push_back(message);
}

namespace {

constexpr CategoryRow kCategories[] = {
    {"exports", "exports and loading", RunExports},
    {"lifecycle", "reference counting and lifecycle", RunLifecycle},
    {"schema", "schema", RunSchema},
    {"edits", "random panel edits", RunEdits},
    {"hostile", "hostile input", RunHostile},
    {"persistence", "persistence", RunPersistence},
    {"concurrency", "concurrency", RunConcurrency},
};

struct NumberOption {
  std::string_view name;
  uint64_t minimum;
  uint64_t maximum;
  uint64_t Config::*field;
};

constexpr NumberOption kNumberOptions[] = {
    {"--seed", 0, UINT64_MAX, &Config::seed},
    {"--edits", 1, 100000000, &Config::edits},
    {"--cycles", 1, 100000000, &Config::cycles},
    {"--threads", 1, 256, &Config::threads},
};

std::string CategoryNames() {
  std::string names;
  for (const auto& c : kCategories) names += (names.empty() ? "" : ", ") + std::string(c.name);
  return names;
}

Config ReadConfig(const HostOptions& host, const CommandArgs& args) {
  Config config;
  config.modulePath = host.modulePath;
  config.clientName = host.clientName;
  for (const auto& option : kNumberOptions) {
    const auto it = args.options.find(option.name);
    if (it == args.options.end()) continue;
    uint64_t n = 0;
    if (!ParseUnsigned(it->second, &n) || n < option.minimum || n > option.maximum) {
      throw InputError("validate: " + std::string(option.name) + " " + it->second +
                       " is not a number from " + std::to_string(option.minimum) + " to " +
                       std::to_string(option.maximum));
    }
    config.*option.field = n;
  }
  if (const auto it = args.options.find("--only"); it != args.options.end()) {
    bool known = false;
    for (const auto& c : kCategories) known = known || c.name == it->second;
    if (!known) {
      throw InputError("validate: --only " + it->second + " is not a category; expected one of " +
                       CategoryNames());
    }
    config.only = it->second;
  }
  return config;
}

struct Outcome {
  const CategoryRow* row;
  CategoryReport report;
  double seconds = 0;
};

void PrintLine(std::ostream& out, const Outcome& o) {
  const CategoryReport& r = o.report;
  char head[64];
  std::snprintf(head, sizeof head, "%-12s %-4s ", std::string(o.row->name).c_str(),
                r.failures == 0 ? "ok" : "FAIL");
  out << head << r.summary << ": " << r.checks << " checks, " << r.failures << " failures";
  if (r.findings != 0) out << ", " << r.findings << " findings";
  char time[32];
  std::snprintf(time, sizeof time, " (%.1f s)", o.seconds);
  out << time << "\n";
}

void PrintDetails(std::ostream& out, const Outcome& o) {
  const CategoryReport& r = o.report;
  for (const auto& d : r.failureDetails) out << "  " << o.row->name << " failure: " << d << "\n";
  if (r.failures > r.failureDetails.size()) {
    out << "  " << o.row->name << ": " << (r.failures - r.failureDetails.size())
        << " more failures not shown\n";
  }
  for (const auto& d : r.findingDetails) out << "  " << o.row->name << " finding: " << d << "\n";
}

}  // namespace

int RunValidate(const HostOptions& host, const CommandArgs& args, bool json, Progress& line,
                std::ostream& out) {
  Config config = ReadConfig(host, args);
  lumocore::config::SetClientName(config.clientName);

  std::vector<const CategoryRow*> chosen;
  for (const auto& row : kCategories) {
    if (config.only.empty() || row.name == config.only) chosen.push_back(&row);
  }
  std::vector<Outcome> outcomes;
  for (const CategoryRow* chosenRow : chosen) {
    const CategoryRow& row = *chosenRow;
    const auto count = static_cast<long long>(chosen.size());
    const auto done = static_cast<long long>(outcomes.size());
    line.Update(done, count, row.name);
    if (line.Shown()) {
      config.step = [&line, &row, done, count](uint64_t part, uint64_t whole) {
        line.Update(done, count,
                    std::string(row.name) + " " +
                        std::to_string(whole == 0 ? 0 : part * 100 / whole) + "%");
      };
    }
    Outcome o{&row, {}, 0};
    const auto start = std::chrono::steady_clock::now();
    try {
      row.run(config, o.report);
    } catch (const std::exception& e) {
      o.report.Fail(std::string("stopped by an exception: ") + e.what());
    }
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    line.Clear();
    if (!json) {
      PrintLine(out, o);
      PrintDetails(out, o);
      out.flush();
    }
    outcomes.push_back(std::move(o));
  }

  uint64_t checks = 0, failures = 0, findings = 0;
  double seconds = 0;
  for (const auto& o : outcomes) {
    checks += o.report.checks;
    failures += o.report.failures;
    findings += o.report.findings;
    seconds += o.seconds;
  }
  const bool passed = failures == 0;

  if (json) {
    OrderedJson categories = OrderedJson::array();
    for (const auto& o : outcomes) {
      categories.push_back({{"name", o.row->name},
                            {"passed", o.report.failures == 0},
                            {"summary", o.report.summary},
                            {"checks", o.report.checks},
                            {"failures", o.report.failures},
                            {"findings", o.report.findings},
                            {"seconds", o.seconds},
                            {"failureDetails", o.report.failureDetails},
                            {"findingDetails", o.report.findingDetails}});
    }
    OrderedJson j;
    j["seed"] = config.seed;
    j["edits"] = config.edits;
    j["cycles"] = config.cycles;
    j["threads"] = config.threads;
    j["categories"] = categories;
    j["checks"] = checks;
    j["failures"] = failures;
    j["findings"] = findings;
    j["seconds"] = seconds;
    j["passed"] = passed;
    out << j.dump(2) << "\n";
    // Whoever reads only the exit status still sees why on standard error.
    if (!passed) {
      for (const auto& o : outcomes) PrintDetails(std::cerr, o);
    }
  } else {
    char time[32];
    std::snprintf(time, sizeof time, "%.1f s", seconds);
    out << "validate: " << outcomes.size() << " categories, " << checks << " checks, " << failures
        << " failures, " << findings << " findings, seed " << config.seed << ", " << time << ": "
        << (passed ? "PASS" : "FAIL") << "\n";
    if (!passed) {
      out << "rerun with: mpeg2-settings validate --seed " << config.seed << " --edits "
          << config.edits << " --cycles " << config.cycles << " --threads " << config.threads
          << (config.only.empty() ? "" : " --only " + config.only) << "\n";
    }
  }
  return passed ? 0 : kExitPluginFailure;
}

}  // namespace mpeg2settings::validate
