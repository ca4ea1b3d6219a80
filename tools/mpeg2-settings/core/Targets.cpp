#include "Targets.h"

#include <algorithm>
#include <filesystem>

#include "Delivery.h"
#include "Preset.h"
#include "ToolError.h"

namespace mpeg2settings {

namespace {

namespace fs = std::filesystem;

#ifndef MPEG2_SETTINGS_INSTALLED_TARGETS
#define MPEG2_SETTINGS_INSTALLED_TARGETS "../share/mpeg2-settings/targets"
#endif

std::vector<fs::path> Folders() {
  std::vector<fs::path> folders;
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    folders.push_back((exe.parent_path() / MPEG2_SETTINGS_INSTALLED_TARGETS).lexically_normal());
  }
#if defined(MPEG2_SETTINGS_SOURCE_TARGETS)
  folders.push_back(MPEG2_SETTINGS_SOURCE_TARGETS);
#endif
  return folders;
}

}  // namespace

std::vector<Target> Targets() {
  for (const auto& folder : Folders()) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) continue;
    std::vector<Target> targets;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() != ".json") continue;
      Target t;
      t.name = entry.path().stem().string();
      t.path = entry.path().string();
      const PresetFile file = ReadPresetFile(t.path);
      t.title = file.name;
      t.description = file.description;
      targets.push_back(std::move(t));
    }
    std::sort(targets.begin(), targets.end(),
              [](const Target& a, const Target& b) { return a.name < b.name; });
    if (!targets.empty()) return targets;
  }
  throw InputError(
      "no target presets found (looked in share/mpeg2-settings/targets beside the "
      "program)");
}

std::optional<Target> TargetNamed(const std::string& name) {
  for (auto& t : Targets()) {
    if (t.name == name) return std::move(t);
  }
  return std::nullopt;
}

Target FindTarget(const std::string& name) {
  if (auto t = TargetNamed(name)) return *std::move(t);
  std::string names;
  for (const auto& t : Targets()) names += (names.empty() ? "" : ", ") + t.name;
  throw InputError("--target " + name + ": no such target; expected one of " + names);
}

OrderedJson TargetsJson(const std::vector<Target>& targets, bool withPaths, bool withLimits) {
  auto list = OrderedJson::array();
  for (const auto& t : targets) {
    OrderedJson item{{"name", t.name}, {"title", t.title}, {"description", t.description}};
    if (withPaths) item["path"] = t.path;
    if (withLimits) item["delivery"] = DeliveryLimitsJson(t.name);
    list.push_back(item);
  }
  return {{"targets", list}};
}

}  // namespace mpeg2settings
