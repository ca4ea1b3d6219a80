#include "PanelPresets.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "Files.h"
#include "Preset.h"
#include "ToolError.h"

namespace mpeg2settings::panel {

namespace {

constexpr size_t kMaxNameBytes = 80;

// "DVD for the club" -> "DVD for the club.json": letters, digits, space, '-' and '_'
// stay, anything else (a slash, a dot, a control character) becomes '_'.
std::string FileNameOf(const std::string& name) {
  std::string file;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == ' ' || c == '-' || c == '_';
    file += plain ? c : '_';
  }
  return file + ".json";
}

}  // namespace

PresetFolder::PresetFolder(std::string folder) : mFolder(std::move(folder)) {}

std::string PresetFolder::PathOf(const std::string& name) const {
  if (name.empty() || name.size() > kMaxNameBytes ||
      name.find_first_not_of(' ') == std::string::npos) {
    throw InputError("a preset's name has 1 to 80 characters");
  }
  return (std::filesystem::path(mFolder) / FileNameOf(name)).string();
}

OrderedJson PresetFolder::List() const {
  struct Found {
    std::string name, description;
  };
  std::vector<Found> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(mFolder, error)) {
    if (entry.path().extension() != ".json" || !entry.is_regular_file(error)) continue;
    try {
      const PresetFile file = ReadPresetFile(entry.path().string());
      const std::string name = file.name.empty() ? entry.path().stem().string() : file.name;
      // Only a file this name leads back to can be opened by it.
      if (PathOf(name) == entry.path().string()) found.push_back({name, file.description});
    } catch (const ToolError&) {
      // Another kind of JSON file in the folder is none of ours.
    }
  }
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.name < b.name; });
  auto list = OrderedJson::array();
  for (const auto& f : found) list.push_back({{"name", f.name}, {"description", f.description}});
  return list;
}

void PresetFolder::Save(const std::string& name, const std::string& text) const {
  WriteOutputFile(PathOf(name), text, true);
}

std::string PresetFolder::Text(const std::string& name) const {
  const std::string path = PathOf(name);
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    throw InputError("there is no preset named \"" + name + "\"");
  }
  return ReadWholeFile(path, {"a preset file", kMaxPresetBytes});
}

void PresetFolder::Remove(const std::string& name) const {
  const std::string path = PathOf(name);
  const auto none = [&] { return InputError("there is no preset named \"" + name + "\""); };
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) throw none();
  // Names that differ only in the characters a file name cannot hold share a file:
  // the one removed must be the one asked for.
  try {
    const PresetFile file = ReadPresetFile(path);
    if ((file.name.empty() ? std::filesystem::path(path).stem().string() : file.name) != name) {
      throw none();
    }
  } catch (const ToolError&) {
    throw none();
  }
  if (!std::filesystem::remove(path, error) || error) {
    throw InputError("the preset \"" + name + "\" cannot be removed: " + error.message());
  }
}

}  // namespace mpeg2settings::panel
