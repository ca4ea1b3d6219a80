// Everything the tool says about itself, written from the command table and the
// global option table: --help, help COMMAND, the manual page and the shell
// completions for bash, zsh and fish.
#pragma once

#include <ostream>
#include <span>
#include <string_view>
#include <vector>

#include "Commands.h"
#include "Property.h"

namespace mpeg2settings {

void PrintHelp(std::ostream& out, std::span<const OptionDoc> globals);

// The paragraphs of a details text (blank-line separated), and whether one is an
// example to keep line by line (every line indented by two spaces).
std::vector<std::string_view> Paragraphs(std::string_view text);
bool IsLiteral(std::string_view paragraph);
void PrintCommandHelp(std::ostream& out, const CommandRow& command);

// The shells `completion` writes a script for: "bash, zsh, fish".
std::string CompletionShells();
// Throws an input error for a shell it has no script for.
void PrintCompletion(std::ostream& out, std::string_view shell, std::span<const OptionDoc> globals);

// The manual page in roff; the PROPERTIES section lists `properties` (a new
// session's, so that each default is what a new session starts with).
void PrintManPage(std::ostream& out, std::span<const OptionDoc> globals,
                  const std::vector<PropertySnapshot>& properties);

}  // namespace mpeg2settings
