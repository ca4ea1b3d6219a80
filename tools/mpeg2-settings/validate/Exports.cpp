// Exports and loading: the module's dynamic symbol table, read from the file, and
// load / create / set up / release / unload cycles that must leave nothing behind.
#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "Rig.h"
#include "Validate.h"
#include "ostrahost/Host.h"

namespace mpeg2settings::validate {

namespace {

struct DynamicSymbol {
  std::string name;
  unsigned char type;
};

// The defined global and weak symbols of an ELF64 little-endian file's .dynsym, or
// an error message.
std::string ExportedSymbols(const std::string& path, std::vector<DynamicSymbol>* out) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file && !file.eof()) return path + ": cannot be read";
  const auto fits = [&](uint64_t offset, uint64_t size) {
    return offset <= bytes.size() && size <= bytes.size() - offset;
  };
  Elf64_Ehdr header;
  if (!fits(0, sizeof header)) return path + ": too short for an ELF header";
  std::memcpy(&header, bytes.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB) {
    return path + ": not a 64-bit little-endian ELF file";
  }
  if (header.e_shentsize != sizeof(Elf64_Shdr) ||
      !fits(header.e_shoff, uint64_t{header.e_shnum} * sizeof(Elf64_Shdr))) {
    return path + ": section headers out of the file";
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  std::memcpy(sections.data(), bytes.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
  for (const auto& s : sections) {
    if (s.sh_type != SHT_DYNSYM) continue;
    if (s.sh_link >= sections.size() || s.sh_entsize != sizeof(Elf64_Sym) ||
        !fits(s.sh_offset, s.sh_size)) {
      return path + ": malformed .dynsym";
    }
    const Elf64_Shdr& strings = sections[s.sh_link];
    if (!fits(strings.sh_offset, strings.sh_size)) return path + ": malformed .dynstr";
    for (uint64_t i = 0; i < s.sh_size / sizeof(Elf64_Sym); ++i) {
      Elf64_Sym sym;
      std::memcpy(&sym, bytes.data() + s.sh_offset + i * sizeof sym, sizeof sym);
      const unsigned bind = ELF64_ST_BIND(sym.st_info);
      if (sym.st_shndx == SHN_UNDEF ||
          (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE)) {
        continue;
      }
      if (sym.st_name >= strings.sh_size) return path + ": symbol name out of .dynstr";
      const char* name = bytes.data() + strings.sh_offset + sym.st_name;
      out->push_back({std::string(name, strnlen(name, strings.sh_size - sym.st_name)),
                      static_cast<unsigned char>(ELF64_ST_TYPE(sym.st_info))});
    }
    return "";
  }
  return path + ": no .dynsym section";
}

void CheckSymbols(const Config& config, CategoryReport& report) {
  std::vector<DynamicSymbol> symbols;
  const std::string error = ExportedSymbols(config.modulePath, &symbols);
  if (!report.Expect(error.empty(), error)) return;
  std::string names;
  for (const auto& s : symbols) names += (names.empty() ? "" : ", ") + s.name;
  report.Expect(symbols.size() == 1 && symbols[0].name == kCreateMPEGVideoCodecName &&
                    symbols[0].type == STT_FUNC,
                "the module must export exactly one function, " +
                    std::string(kCreateMPEGVideoCodecName) + "; it exports " +
                    (names.empty() ? "nothing" : names));
}

// One cycle of a host's life with the module. The factory acquires the memory
// service and never gives it back (the module holds it for the process's life and
// never uses it), so exactly one acquisition of it stays outstanding per factory
// call; the string service must be given back.
void LoadCycle(const Config& config, uint64_t cycle, CategoryReport& report) {
  const std::string where = "load cycle " + std::to_string(cycle);
  const int64_t liveBefore = ostrahost::LiveObjectCount();
  {
    const Module module(config.modulePath);
    if (!report.Expect(module.Loaded(), where + ": " + module.Error())) return;
    Rig rig(module.Create());
    if (!report.Expect(rig.Ok(),
                       where + ": create and set up returned " + std::to_string(rig.Result()))) {
      return;
    }
    report.Expect(rig.ReleaseCodec() == 0, where + ": the last Release did not return 0");
    report.Expect(ostrahost::RegistrationCount(rig.Registry()) == 0,
                  where + ": change callbacks still registered after the codec was released");
    report.Expect(
        ostrahost::OutstandingAcquisitions(rig.Services(), Quorvel::kStringServiceName) == 0,
        where + ": the string service was not given back");
    report.Expect(
        ostrahost::OutstandingAcquisitions(rig.Services(), Quorvel::kMemoryServiceName) == 1,
        where + ": expected the one memory-service acquisition the factory keeps, found " +
            std::to_string(
                ostrahost::OutstandingAcquisitions(rig.Services(), Quorvel::kMemoryServiceName)));
  }
  report.Expect(ostrahost::LiveObjectCount() == liveBefore,
                where + ": host objects alive after unloading: " + LiveObjectsText());
  void* still = ::dlopen(config.modulePath.c_str(), RTLD_NOW | RTLD_NOLOAD);
  report.Expect(still == nullptr, where + ": the module stayed loaded after its last dlclose");
  if (still != nullptr) ::dlclose(still);
}

}  // namespace

void RunExports(const Config& config, CategoryReport& report) {
  CheckSymbols(config, report);
  const uint64_t cycles = std::max<uint64_t>(1, config.cycles / 10);
  for (uint64_t i = 0; i < cycles; ++i) LoadCycle(config, i, report);
  report.summary = "1 exported symbol checked, " + std::to_string(cycles) +
                   " load/create/set up/release/unload cycles";
}

}  // namespace mpeg2settings::validate
