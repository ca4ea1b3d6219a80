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

struct Listed {
  std::string name, description;
};

// A preset file as the list shows it, under its own name, else its file's; the name
// empty for a file that is no preset.
Listed AsListed(const std::filesystem::path& path) {
  try {
    const PresetFile file = ReadPresetFile(path.string());
    return {file.name.empty() ? path.stem().string() : file.name, file.description};
  } catch (const ToolError&) {
    return {};
  }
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
  std::vector<Listed> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(mFolder, error)) {
    if (entry.path().extension() != ".json" || !entry.is_regular_file(error)) continue;
    // Another kind of JSON file in the folder is none of ours.
    Listed preset = AsListed(entry.path());
    if (preset.name.empty()) continue;
    try {
      // Only a file this name leads back to can be opened by it.
      if (PathOf(preset.name) == entry.path().string()) found.push_back(std::move(preset));
    } catch (const ToolError&) {
      // A name no file could be saved under.
    }
  }
  std::sort(found.begin(), found.end(),
            [](const Listed& a, const Listed& b) { return a.name < b.name; });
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
  // the one removed must be the one asked for, and another file is none of ours.
  if (AsListed(path).name != name) throw none();
  if (!std::filesystem::remove(path, error) || error) {
    throw InputError("the preset \"" + name + "\" cannot be removed: " + error.message());
  }
}

}  // namespace mpeg2settings::panel
