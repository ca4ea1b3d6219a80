#include "Help.h"

#include <algorithm>
#include <sstream>

#include "Model.h"
#include "Targets.h"
#include "ToolError.h"
#include "settings/PropertyTable.h"

namespace mpeg2settings {

namespace {

std::string Synopsis(const CommandRow& c) {
  std::string line = std::string(c.name);
  if (!c.operands.empty()) line += " " + std::string(c.operands);
  for (const auto& o : c.options) {
    line += " [" + std::string(o.name) + (o.valueName.empty() ? "" : " ") +
            std::string(o.valueName) + "]";
  }
  return line;
}

// Blank-line separated paragraphs, filled to 80 columns; a paragraph whose lines
// all start with two spaces is an example and keeps its lines.
void WrapParagraphs(std::ostream& out, std::string_view text, std::string_view indent) {
  bool first = true;
  for (const auto& paragraph : Paragraphs(text)) {
    if (!first) out << "\n";
    first = false;
    if (IsLiteral(paragraph)) {
      std::istringstream lines{std::string(paragraph)};
      for (std::string line; std::getline(lines, line);) out << indent << line << "\n";
      continue;
    }
    std::istringstream words{std::string(paragraph)};
    std::string word, line;
    while (words >> word) {
      if (!line.empty() && indent.size() + line.size() + 1 + word.size() > 80) {
        out << indent << line << "\n";
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) out << indent << line << "\n";
  }
}

std::string Join(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

std::vector<std::string> CommandNames() {
  std::vector<std::string> names;
  for (const auto& c : CommandTable()) names.emplace_back(c.name);
  return names;
}

// The shipped targets' names, written into the script, so that they complete
// without the program on PATH.
std::string TargetNames() {
  std::vector<std::string> names;
  for (const auto& t : Targets()) names.push_back(t.name);
  return Join(names);
}

// The keys of the properties an edit can name, by their constant names: "@keys" as
// they are, "@edits" with the "=" that starts the value.
std::string PropertyKeys(std::string_view suffix) {
  std::vector<std::string> keys;
  for (const auto& row : mpeg2codec::kProperties) {
    const std::string_view key = mpeg2codec::KeyOf(row.id);
    if (row.presetOnly || row.cls == mpeg2codec::PropertyClass::kGroup || key.empty()) continue;
    keys.push_back(std::string(key) + std::string(suffix));
  }
  return Join(keys);
}

std::string ShellQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// What a property's value completes to after "KEY=": its declared choices (as labels
// with dashes for spaces, which the value parser reads alike), its listed numbers, or
// on/off for a switch; empty for a free number.
std::vector<std::string> ValueWords(const mpeg2codec::PropertyDecl& row) {
  std::vector<std::string> words;
  const auto label = [&](const char* key) {
    std::string text(EnglishText(key));
    const size_t figure = text.rfind(" (");
    if (figure != std::string::npos && text.back() == ')') text.erase(figure);
    std::replace(text.begin(), text.end(), ' ', '-');
    words.push_back(text);
  };
  if (row.id == mpeg2codec::kPropFrameRate) {
    for (const auto& c : mpeg2codec::kFrameRateChoices) label(c.key);
  } else if (row.cls == mpeg2codec::PropertyClass::kBool) {
    words = {"on", "off"};
  } else if (row.cls == mpeg2codec::PropertyClass::kEnumLong) {
    for (uint32_t v = row.values.first; v <= row.values.last && row.values.divisor != 0; ++v) {
      if (v % row.values.divisor == 0) words.push_back(std::to_string(v));
    }
  } else {
    for (const auto& c : row.choices) label(c.key);
  }
  return words;
}

struct ValueList {
  std::string_view key;
  std::vector<std::string> words;
};

// Every key an edit can name whose value completes after "KEY=", in table order;
// every shell's script is written from these.
std::vector<ValueList> ValueLists() {
  std::vector<ValueList> lists;
  for (const auto& row : mpeg2codec::kProperties) {
    const std::string_view key = mpeg2codec::KeyOf(row.id);
    if (row.presetOnly || row.cls == mpeg2codec::PropertyClass::kGroup || key.empty()) continue;
    if (auto words = ValueWords(row); !words.empty()) lists.push_back({key, std::move(words)});
  }
  return lists;
}

// The arms of a `case` on the key that set `values` to its words: bash and zsh
// read the same syntax.
void PrintValueCases(std::ostream& out, std::string_view indent) {
  for (const auto& list : ValueLists()) {
    out << indent << list.key << ") values=" << ShellQuote(Join(list.words)) << " ;;\n";
  }
}

// The bash lines that complete a value after "KEY=", whether bash split the word at
// the "=" (prev is "=") or not (the word holds "KEY=").
void PrintBashValues(std::ostream& out) {
  out << "  local key=\"\" value=\"$cur\" prefix=\"\"\n"
         "  if [[ $cur == *=* ]]; then key=\"${cur%%=*}\"; value=\"${cur#*=}\"; "
         "prefix=\"$key=\"\n"
         "  elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then key=\"${COMP_WORDS[COMP_CWORD-2]}\"\n"
         "  fi\n"
         "  local values=\"\"\n"
         "  case \"$key\" in\n";
  PrintValueCases(out, "    ");
  out << "  esac\n"
         "  if [[ -n $values ]]; then\n"
         "    COMPREPLY=($(compgen -P \"$prefix\" -W \"$values\" -- \"$value\")); return 0\n"
         "  fi\n";
}

std::string FixedWords(std::string_view list) {
  if (list == "@commands") return Join(CommandNames());
  if (list == "@keys") return PropertyKeys("");
  if (list == "@edits") return PropertyKeys("=");
  if (!list.empty() && list.front() == '@') return {};
  return std::string(list);
}

void PrintBash(std::ostream& out, std::span<const OptionDoc> globals) {
  std::vector<std::string> fileOptions, targetOptions, editOptions, valueOptions, globalNames;
  const auto sort = [&](std::string_view name, std::string_view valueName, std::string_view words) {
    if (valueName.empty()) return;
    if (words == "@files") {
      fileOptions.emplace_back(name);
    } else if (words == "@targets") {
      targetOptions.emplace_back(name);
    } else if (words == "@edits") {
      editOptions.emplace_back(name);
    } else {
      valueOptions.emplace_back(name);
    }
  };
  for (const auto& o : globals) {
    globalNames.emplace_back(o.name);
    sort(o.name, o.valueName, o.valueWords);
  }
  for (const auto& c : CommandTable()) {
    for (const auto& o : c.options)
      sort(o.name, o.valueName, o.valueName == "FILE" ? "@files" : "");
  }
  const auto alternatives = [](std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : "|") + n;
    return out;
  };
  out << "# bash completion for mpeg2-settings; written by \"mpeg2-settings completion bash\".\n"
         "_mpeg2_settings() {\n"
         "  local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
         "  local commands="
      << ShellQuote(Join(CommandNames())) << "\n  local globals=" << ShellQuote(Join(globalNames))
      << "\n";
  PrintBashValues(out);
  out << "  case \"$prev\" in\n"
         "    "
      << alternatives(fileOptions)
      << ")\n"
         "      COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
         "    "
      << alternatives(targetOptions)
      << ")\n"
         "      COMPREPLY=($(compgen -W '"
      << TargetNames()
      << "' -- \"$cur\")); return ;;\n"
         "    "
      << alternatives(editOptions)
      << ")\n"
         "      COMPREPLY=($(compgen -W "
      << ShellQuote(PropertyKeys("="))
      << " -- \"$cur\")); compopt -o nospace 2>/dev/null; return ;;\n"
         "    "
      << alternatives(valueOptions)
      << ")\n"
         "      return ;;\n"
         "  esac\n"
         "  local command=\"\" i\n"
         "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
         "    case \" $commands \" in *\" ${COMP_WORDS[i]} \"*) command=\"${COMP_WORDS[i]}\"; "
         "break ;; esac\n"
         "  done\n"
         "  local words=\"$globals\" files=\"\"\n"
         "  case \"$command\" in\n"
         "    \"\") words=\"$words $commands\" ;;\n";
  for (const auto& c : CommandTable()) {
    std::vector<std::string> own;
    for (const auto& o : c.options) own.emplace_back(o.name);
    const std::string fixed = FixedWords(c.operandWords);
    if (!fixed.empty()) own.push_back(fixed);
    const bool files = c.operandWords == "@files";
    const bool targets = c.operandWords == "@targets";
    if (own.empty() && !files && !targets) continue;
    out << "    " << c.name << ")";
    if (!own.empty()) out << " words=\"$words " << Join(own) << "\";";
    if (files) out << " files=1;";
    if (targets) out << " words=\"$words " << TargetNames() << "\";";
    out << " ;;\n";
  }
  out << "  esac\n"
         "  if [[ -n $files && $cur != -* ]]; then\n"
         "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "  else\n"
         "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
         "  fi\n"
         "  # A key's value follows its \"=\" without a space.\n"
         "  if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]]; then\n"
         "    compopt -o nospace 2>/dev/null\n"
         "  fi\n"
         "  return 0\n"
         "}\n"
         "complete -F _mpeg2_settings mpeg2-settings\n";
}

void PrintZsh(std::ostream& out, std::span<const OptionDoc> globals) {
  std::vector<std::string> globalNames;
  for (const auto& o : globals) globalNames.emplace_back(o.name);
  out << "#compdef mpeg2-settings\n"
         "# zsh completion for mpeg2-settings; written by \"mpeg2-settings completion zsh\".\n"
         "_mpeg2-settings() {\n"
         "  # After KEY= the values that key takes, in any word (zsh does not split it at\n"
         "  # the \"=\").\n"
         "  if [[ $PREFIX == *=* ]]; then\n"
         "    local values=\"\"\n"
         "    case \"${PREFIX%%=*}\" in\n";
  PrintValueCases(out, "      ");
  out << "    esac\n"
         "    if [[ -n $values ]]; then\n"
         "      compset -P '*='\n"
         "      compadd -- ${=values}\n"
         "      return\n"
         "    fi\n"
         "  fi\n"
         "  local -a commands globals\n"
         "  commands=("
      << Join(CommandNames()) << ")\n  globals=(" << Join(globalNames)
      << ")\n"
         "  case \"${words[CURRENT-1]}\" in\n";
  for (const auto& o : globals) {
    if (o.valueName.empty()) continue;
    out << "    " << o.name << ") ";
    if (o.valueWords == "@files") {
      out << "_files";
    } else if (o.valueWords == "@targets") {
      out << "compadd -- " << TargetNames();
    } else if (o.valueWords == "@edits") {
      out << "compadd -S '' -- " << PropertyKeys("=");
    } else {
      out << ":";
    }
    out << "; return ;;\n";
  }
  for (const auto& c : CommandTable()) {
    for (const auto& o : c.options) {
      if (o.valueName.empty()) continue;
      out << "    " << o.name << ") " << (o.valueName == "FILE" ? "_files" : ":")
          << "; return ;;\n";
    }
  }
  out << "  esac\n"
         "  local command=\"\" i\n"
         "  for ((i = 2; i < CURRENT; i++)); do\n"
         "    if (( ${commands[(Ie)${words[i]}]} )); then command=${words[i]}; break; fi\n"
         "  done\n"
         "  case \"$command\" in\n"
         "    \"\") compadd -- $commands $globals ;;\n";
  for (const auto& c : CommandTable()) {
    std::vector<std::string> own;
    for (const auto& o : c.options) own.emplace_back(o.name);
    const bool edits = c.operandWords == "@edits";
    const std::string fixed = FixedWords(c.operandWords);
    if (!fixed.empty() && !edits) own.push_back(fixed);
    out << "    " << c.name << ") compadd -- " << Join(own) << (own.empty() ? "" : " ")
        << "$globals";
    if (edits) out << "; compadd -S '' -- " << fixed;
    if (c.operandWords == "@files") out << "; _files";
    if (c.operandWords == "@targets") out << "; compadd -- " << TargetNames();
    out << " ;;\n";
  }
  out << "  esac\n"
         "}\n"
         "_mpeg2-settings \"$@\"\n";
}

std::string FishQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

// The fish function that completes an edit: the keys with their "=", then, once the
// word holds one, the values of that key, each as the whole word "KEY=VALUE", as fish
// matches the word it completes.
constexpr std::string_view kFishEdit = "__mpeg2_settings_edit";

void PrintFishEdit(std::ostream& out) {
  out << "function " << kFishEdit
      << "\n"
         "    set -l token (commandline -ct)\n"
         "    if not string match -q -- '*=*' $token\n"
         "        printf '%s\\n' "
      << PropertyKeys("=")
      << "\n"
         "        return\n"
         "    end\n"
         "    set -l key (string split -m 1 = -- $token)[1]\n"
         "    set -l values\n"
         "    switch $key\n";
  for (const auto& list : ValueLists()) {
    out << "        case " << list.key << "\n            set values";
    for (const auto& w : list.words) out << " " << FishQuote(w);
    out << "\n";
  }
  out << "    end\n"
         "    set -q values[1]; and printf '%s\\n' $key=$values\n"
         "end\n";
}

std::string FishEditWords() { return "(" + std::string(kFishEdit) + ")"; }

void PrintFishOption(std::ostream& out, std::string_view condition, std::string_view name,
                     std::string_view valueName, std::string_view words, std::string_view help) {
  out << "complete -c mpeg2-settings";
  if (!condition.empty()) out << " -n " << FishQuote(condition);
  out << " -l " << name.substr(2);
  if (!valueName.empty()) {
    if (words == "@files") {
      out << " -r -F";
    } else if (words == "@targets") {
      out << " -x -a " << FishQuote(TargetNames());
    } else if (words == "@edits") {
      out << " -x -a " << FishQuote(FishEditWords());
    } else {
      out << " -x";
    }
  }
  out << " -d " << FishQuote(help) << "\n";
}

void PrintFish(std::ostream& out, std::span<const OptionDoc> globals) {
  out << "# fish completion for mpeg2-settings; written by \"mpeg2-settings completion fish\".\n"
         "complete -c mpeg2-settings -f\n";
  PrintFishEdit(out);
  for (const auto& c : CommandTable()) {
    out << "complete -c mpeg2-settings -n __fish_use_subcommand -a " << c.name << " -d "
        << FishQuote(c.summary) << "\n";
  }
  for (const auto& o : globals) PrintFishOption(out, "", o.name, o.valueName, o.valueWords, o.help);
  for (const auto& c : CommandTable()) {
    const std::string condition = "__fish_seen_subcommand_from " + std::string(c.name);
    for (const auto& o : c.options) {
      PrintFishOption(out, condition, o.name, o.valueName, o.valueName == "FILE" ? "@files" : "",
                      o.help);
    }
    if (const std::string fixed = FixedWords(c.operandWords); !fixed.empty()) {
      out << "complete -c mpeg2-settings -n " << FishQuote(condition) << " -a "
          << FishQuote(c.operandWords == "@edits" ? FishEditWords() : fixed) << "\n";
    }
    if (c.operandWords == "@files") {
      out << "complete -c mpeg2-settings -n " << FishQuote(condition) << " -F\n";
    }
  }
}

struct ShellRow {
  std::string_view name;
  void (*print)(std::ostream& out, std::span<const OptionDoc> globals);
};
constexpr ShellRow kShells[] = {{"bash", PrintBash}, {"zsh", PrintZsh}, {"fish", PrintFish}};

}  // namespace

std::vector<std::string_view> Paragraphs(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const size_t end = text.find("\n\n");
    out.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 2);
  }
  return out;
}

bool IsLiteral(std::string_view paragraph) {
  for (size_t at = 0; at < paragraph.size();) {
    if (paragraph.substr(at, 2) != "  ") return false;
    const size_t end = paragraph.find('\n', at);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return !paragraph.empty();
}

void PrintHelp(std::ostream& out, std::span<const OptionDoc> globals) {
  out << "usage: mpeg2-settings [OPTIONS] [COMMAND [ARGS]]\n\n"
         "Loads the MPEG-2 video settings plug-in as a host does and shows or edits what it\n"
         "publishes. KEY is an identifier (32), a constant name (kPropTVStandard) or a\n"
         "property name (TV Standard); VALUE is a choice label or ID, a number, or\n"
         "on/off/true/false/1/0. \"mpeg2-settings help COMMAND\" says more about one.\n\n"
         "Commands:\n";
  for (const auto& c : CommandTable()) {
    out << "  " << Synopsis(c) << "\n      " << c.summary << "\n";
  }
  out << "\nOptions:\n";
  for (const auto& o : globals) {
    out << "  " << o.name << (o.valueName.empty() ? "" : " ") << o.valueName << "\n";
    WrapParagraphs(out, o.help, "      ");
  }
  out << "\nExit status: 0 success, 1 the plug-in returned a failure, 2 bad usage or input.\n";
}

void PrintCommandHelp(std::ostream& out, const CommandRow& c) {
  out << "usage: mpeg2-settings [OPTIONS] " << Synopsis(c) << "\n\n";
  WrapParagraphs(out, c.summary, "");
  if (!c.details.empty()) {
    out << "\n";
    WrapParagraphs(out, c.details, "");
  }
  if (!c.options.empty()) {
    out << "\nOptions of " << c.name << ":\n";
    for (const auto& o : c.options) {
      out << "  " << o.name << (o.valueName.empty() ? "" : " ") << o.valueName << "\n";
      WrapParagraphs(out, o.help, "      ");
    }
  }
  out << "\nThe options of every command: mpeg2-settings --help\n";
}

std::string CompletionShells() {
  std::string list;
  for (const auto& s : kShells) list += (list.empty() ? "" : ", ") + std::string(s.name);
  return list;
}

void PrintCompletion(std::ostream& out, std::string_view shell,
                     std::span<const OptionDoc> globals) {
  for (const auto& s : kShells) {
    if (s.name == shell) return s.print(out, globals);
  }
  throw InputError("completion: no script for shell '" + std::string(shell) +
                   "'; expected one of " + CompletionShells());
}

}  // namespace mpeg2settings
