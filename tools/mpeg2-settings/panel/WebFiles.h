// The page's files, embedded in the program when it is built (see Embed.cmake).
#pragma once

#include <span>
#include <string_view>

namespace mpeg2settings::panel {

struct WebFile {
  std::string_view path;  // "/panel.js"; the page itself is "/index.html"
  std::string_view content;
};

std::span<const WebFile> WebFiles();

}  // namespace mpeg2settings::panel
