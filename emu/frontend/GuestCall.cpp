// One guest function called on its own.
#include "emu/frontend/GuestCall.h"

#include <cstdio>
#include <stdexcept>

#include "emu/engine/Cdecl.h"
#include "emu/engine/GuestLayout.h"
#include "emu/image/ImageError.h"
#include "emu/image/ImageMapping.h"
#include "formats/HexText.h"

namespace velkor::emu {

namespace {

using formats::hexNumber;
using layout::kPage;

// The data area lies past any image that fits the emulator's layout, the
// stack and the page holding the return address where the other front-end
// has them.
constexpr uint32_t kData = 0x01000000;
constexpr uint32_t kDataSize = 0x10000;
constexpr uint32_t kStackSize = 0x4000;
// Holds the return address of every call. The run is told to end here, so reaching this address is
// what marks a function as having returned.
constexpr uint32_t kReturn = layout::kTraps;
constexpr uint32_t kDataAlignment = 16;

}  // namespace

GuestCall::GuestCall(ModuleImage image, uint64_t instructionsPerCall)
    : image_(std::move(image)), instructionsPerCall_(instructionsPerCall) {
  // functionAddress dereferences the map without a check of its own, so an image lacking one is
  // refused here.
  if (!image_.map) throw ImageError("calling a function of the image needs its link map");
  imageSize_ = mapImage(engine_, image_.pe);
  if (layout::kImage + imageSize_ > kData) throw ImageError("the image does not fit below the guest's data area");
  engine_.map(kReturn, kPage, UC_PROT_READ | UC_PROT_EXEC);
  engine_.load(kReturn, std::vector<uint8_t>(kPage, layout::kHltOpcode));
  engine_.map(layout::kStackBottom, kStackSize, UC_PROT_READ | UC_PROT_WRITE);
  engine_.map(kData, kDataSize, UC_PROT_READ | UC_PROT_WRITE);
}

uint32_t GuestCall::functionAddress(std::string_view name) const {
  const std::optional<uint32_t> rva = image_.map->rvaOf(name);
  // An unknown name and a symbol outside executable sections, such as a variable, both end in the
  // error below.
  const PeSection* section = rva ? image_.pe.sectionAt(*rva) : nullptr;
  if (section == nullptr || (section->characteristics & kSectionExecute) == 0) {
    throw ImageError("the link map names no function " + std::string(name) + " in the image's code");
  }
  return layout::kImage + *rva;
}

uint32_t GuestCall::place(std::span<const uint8_t> bytes) {
  // Rounds up to the next multiple of 16: 0 stays 0, 5 becomes 16, 17 becomes 32.
  const uint32_t at = (dataUsed_ + kDataAlignment - 1) / kDataAlignment * kDataAlignment;
  // The start never exceeds kDataSize, itself a multiple of 16, so the subtraction cannot wrap.
  if (bytes.size() > kDataSize - at) throw std::length_error("the guest's data area is full");
  engine_.load(kData + at, bytes);
  dataUsed_ = at + static_cast<uint32_t>(bytes.size());
  return kData + at;
}

// Only the offset goes back. Old bytes stay in guest memory, and the next place() hands out the
// same addresses again, so earlier ones must no longer be used.
void GuestCall::clearData() { dataUsed_ = 0; }

GuestCallOutcome GuestCall::call(uint32_t address, std::span<const uint32_t> words) {
  // The words end at the top of the stack, first argument lowest. Three words start 12 bytes below
  // the top, with the return address 4 bytes lower, where ESP points on entry.
  const uint32_t argsAt = layout::kStackBottom + kStackSize - 4 * static_cast<uint32_t>(words.size());
  for (size_t i = 0; i < words.size(); ++i) engine_.writeU32(argsAt + 4 * static_cast<uint32_t>(i), words[i]);
  engine_.writeU32(argsAt - 4, kReturn);
  // Known markers go in before the run so that a register the function fails to restore shows up
  // afterwards.
  for (const KeptRegister& r : kKeptRegisters) engine_.setReg(r.id, r.marker);
  engine_.setReg(UC_X86_REG_EFLAGS, kInitialEflags);
  engine_.setReg(UC_X86_REG_ESP, argsAt - 4);

  GuestCallOutcome outcome;
  // Reaching the instruction bound is no error to Unicorn, which then also gives UC_ERR_OK; only
  // EIP tells that case from a return.
  const uc_err error = uc_emu_start(engine_.uc(), address, kReturn, 0, instructionsPerCall_);
  const uint32_t eip = engine_.reg(UC_X86_REG_EIP);
  const std::string place = eip >= layout::kImage && eip - layout::kImage < imageSize_
                                ? image_.describe(eip - layout::kImage)
                                : std::string("outside the image");
  if (error != UC_ERR_OK) {
    outcome.stopped = "stopped at EIP " + hexNumber(eip, 8) + " (" + place + "): " + uc_strerror(error);
  } else if (eip != kReturn) {
    outcome.stopped = "stopped at EIP " + hexNumber(eip, 8) + " (" + place + "): ran past the bound of " +
                      std::to_string(instructionsPerCall_) + " instructions";
  } else if (engine_.reg(UC_X86_REG_ESP) != argsAt) {
    outcome.stopped =
        "returned with ESP at " + hexNumber(engine_.reg(UC_X86_REG_ESP), 8) + " instead of " + hexNumber(argsAt, 8);
  } else {
    for (const KeptRegister& r : kKeptRegisters) {
      // If several registers changed, the last in the table is the one named.
      if (engine_.reg(r.id) != r.marker) outcome.stopped = std::string("returned with ") + r.name + " changed";
    }
  }
  outcome.eax = engine_.reg(UC_X86_REG_EAX);
  return outcome;
}

std::vector<uint8_t> GuestCall::read(uint32_t address, uint32_t size) const { return engine_.read(address, size); }

}  // namespace velkor::emu
