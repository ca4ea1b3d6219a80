// The user's named presets in the folder given with `panel --presets DIR`: one preset
// file per name, listed, written and opened by name. The page names a preset, never a
// path; the file's name is made from the preset's name, so no name reaches outside
// the folder.
#pragma once

#include <string>

#include "Output.h"

namespace mpeg2settings::panel {

class PresetFolder {
 public:
  // `folder` empty: the page keeps the user's presets in the browser instead.
  explicit PresetFolder(std::string folder);

  bool Given() const { return !mFolder.empty(); }
  // [{"name", "description"}], by name; files that are not presets are left out.
  OrderedJson List() const;
  // Writes `text` (a preset with this name) as the name's file, replacing one of the
  // same name. Throws an input error for a name that makes no file name.
  void Save(const std::string& name, const std::string& text) const;
  // The text of the preset of that name; an input error when there is none.
  std::string Text(const std::string& name) const;
  // Removes the preset of that name: only a file the list shows under that name,
  // never another file of the folder. An input error when there is none.
  void Remove(const std::string& name) const;

 private:
  std::string PathOf(const std::string& name) const;

  const std::string mFolder;
};

}  // namespace mpeg2settings::panel
