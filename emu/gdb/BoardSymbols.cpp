// Building the ELF file of the board's symbols.
#include "emu/gdb/BoardSymbols.h"

#include <elf.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "emu/engine/GuestLayout.h"
#include "emu/frontend/ServiceSlots.h"
#include "formats/HexText.h"

namespace velkor::emu::gdb {

namespace {

constexpr std::string_view kReturnToCoreName = "ReturnToPeiCore";
constexpr uint32_t kTextOffset = layout::kPage;  // the trap page's bytes, page-aligned in the file

template <typename T>
void append(std::string& file, const T& value) {
  file.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The call frame information of the return to the core: there the
// return address is undefined, which tells gdb the frame is the
// outermost, whatever EBP holds.
std::string debugFrame(uint32_t start, uint32_t size) {
  constexpr uint8_t kReturnAddress = 8;  // EIP in DWARF's numbering
  constexpr uint8_t kEsp = 4;
  std::string cie = {
      '\xff', '\xff', '\xff', '\xff',  // CIE id
      1,                               // version
      0,                               // no augmentation
      1,                               // code alignment
      0x7c,                            // data alignment -4
      static_cast<char>(kReturnAddress),
      0x0c, static_cast<char>(kEsp), 4,                // CFA = ESP + 4
      static_cast<char>(0x80 | kReturnAddress), 1,     // return address at CFA - 4
  };
  while ((cie.size() + 4) % 4 != 0) cie.push_back(0);  // DW_CFA_nop
  std::string out;
  append(out, static_cast<uint32_t>(cie.size()));
  out += cie;
  std::string fde;
  append(fde, uint32_t{0});  // the CIE, at the section's start
  append(fde, start);
  append(fde, size);
  fde += {0x07, static_cast<char>(kReturnAddress)};  // DW_CFA_undefined
  while ((fde.size() + 4) % 4 != 0) fde.push_back(0);
  append(out, static_cast<uint32_t>(fde.size()));
  out += fde;
  return out;
}

uint32_t addName(std::string& table, std::string_view name) {
  const auto at = static_cast<uint32_t>(table.size());
  table.append(name);
  table.push_back('\0');
  return at;
}

std::string build() {
  // The symbols: every slot's trap, and the return to the core.
  std::string strtab(1, '\0');
  std::vector<Elf32_Sym> symbols(1, Elf32_Sym{});
  const auto add = [&](std::string_view name, uint32_t address, uint32_t size = 1) {
    Elf32_Sym s{};
    s.st_name = addName(strtab, name);
    s.st_value = address;
    s.st_size = size;
    s.st_info = ELF32_ST_INFO(STB_GLOBAL, STT_FUNC);
    s.st_shndx = 1;  // .text
    symbols.push_back(s);
  };
  for (uint32_t address = layout::kTraps; address < layout::kTrapsEnd; ++address) {
    if (const Slot* slot = slotAt(address)) add(slot->name, address);
  }
  // From the byte before: gdb names a caller's frame by the byte before
  // its return address.
  add(kReturnToCoreName, layout::kReturnToCore - 1, 2);

  std::string shstrtab(1, '\0');
  const uint32_t textName = addName(shstrtab, ".text");
  const uint32_t symtabName = addName(shstrtab, ".symtab");
  const uint32_t strtabName = addName(shstrtab, ".strtab");
  const uint32_t shstrtabName = addName(shstrtab, ".shstrtab");
  const uint32_t frameName = addName(shstrtab, ".debug_frame");
  const std::string frame = debugFrame(layout::kReturnToCore - 1, 2);

  // The trap page as the guest holds it: a RET in each slot, HLT around.
  std::string text(layout::kPage, static_cast<char>(layout::kHltOpcode));
  std::memset(text.data(), layout::kRetOpcode, layout::kTrapsEnd - layout::kTraps);

  const uint32_t symtabOffset = kTextOffset + layout::kPage;
  const auto symtabSize = static_cast<uint32_t>(symbols.size() * sizeof(Elf32_Sym));
  const uint32_t strtabOffset = symtabOffset + symtabSize;
  const uint32_t shstrtabOffset = strtabOffset + static_cast<uint32_t>(strtab.size());
  const uint32_t frameOffset = (shstrtabOffset + static_cast<uint32_t>(shstrtab.size()) + 3) & ~3u;
  const uint32_t sectionsOffset = frameOffset + static_cast<uint32_t>(frame.size());

  Elf32_Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS32;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_DYN;
  header.e_machine = EM_386;
  header.e_version = EV_CURRENT;
  header.e_phoff = sizeof(Elf32_Ehdr);
  header.e_shoff = sectionsOffset;
  header.e_ehsize = sizeof(Elf32_Ehdr);
  header.e_phentsize = sizeof(Elf32_Phdr);
  header.e_phnum = 1;
  header.e_shentsize = sizeof(Elf32_Shdr);
  header.e_shnum = 6;
  header.e_shstrndx = 4;

  Elf32_Phdr load{};
  load.p_type = PT_LOAD;
  load.p_offset = kTextOffset;
  load.p_vaddr = load.p_paddr = layout::kTraps;
  load.p_filesz = load.p_memsz = layout::kPage;
  load.p_flags = PF_R | PF_X;
  load.p_align = layout::kPage;

  Elf32_Shdr sections[6] = {};
  sections[1] = {textName, SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, layout::kTraps, kTextOffset, layout::kPage, 0, 0, 16, 0};
  sections[2] = {symtabName, SHT_SYMTAB, 0, 0, symtabOffset, symtabSize, 3, 1, 4, sizeof(Elf32_Sym)};
  sections[3] = {strtabName, SHT_STRTAB, 0, 0, strtabOffset, static_cast<uint32_t>(strtab.size()), 0, 0, 1, 0};
  sections[4] = {shstrtabName, SHT_STRTAB, 0, 0, shstrtabOffset, static_cast<uint32_t>(shstrtab.size()), 0, 0, 1, 0};
  sections[5] = {frameName, SHT_PROGBITS, 0, 0, frameOffset, static_cast<uint32_t>(frame.size()), 0, 0, 4, 0};

  std::string file;
  append(file, header);
  append(file, load);
  file.resize(kTextOffset, '\0');
  file += text;
  for (const Elf32_Sym& s : symbols) append(file, s);
  file += strtab;
  file += shstrtab;
  file.resize(frameOffset, '\0');
  file += frame;
  for (const Elf32_Shdr& s : sections) append(file, s);
  return file;
}

}  // namespace

const std::string& boardSymbols() {
  static const std::string file = build();
  return file;
}

const std::string& libraryList() {
  static const std::string list = "<library-list>\n  <library name=\"" + std::string(kBoardSymbolsName) +
                                  "\"><segment address=\"" + formats::hexNumber(layout::kTraps, 8) +
                                  "\"/></library>\n</library-list>\n";
  return list;
}

}  // namespace velkor::emu::gdb
