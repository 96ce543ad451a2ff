// The front-end that runs the module compiled for the host: real tables of
// function pointers (PEI services, the variable and SMBus PPIs) whose slots
// call the board model.
#pragma once

#include "platform/PeiServices.h"
#include "platform/ReadOnlyVariable2.h"
#include "platform/Smbus2.h"
#include "sim/model/Board.h"
#include "sim/model/FrontEnd.h"

namespace velkor::sim {

class NativeFrontEnd final : public FrontEnd {
 public:
  explicit NativeFrontEnd(Board& board);

  EFI_STATUS callEntryPoint() override;
  EFI_STATUS callNotification(const NotifyRegistration& registration, uint64_t ppi) override;
  uint64_t ppiAddress(BoardPpi ppi) override;
  uint64_t hobMemoryBase() override;

  // What the module receives as PeiServices.
  EFI_PEI_SERVICES** peiServices() { return &services_.pointer; }
  const EFI_PEI_SMBUS2_PPI* smbusPpi() const { return &smbus_.ppi; }

 private:
  // Each table sits first in a block that leads back to the front-end, as
  // the module hands every slot the table it came from.
  struct ServicesBlock {
    EFI_PEI_SERVICES* pointer;
    EFI_PEI_SERVICES table;
    NativeFrontEnd* self;
  };
  struct VariableBlock {
    EFI_PEI_READ_ONLY_VARIABLE2_PPI ppi;
    NativeFrontEnd* self;
  };
  struct SmbusBlock {
    EFI_PEI_SMBUS2_PPI ppi;
    NativeFrontEnd* self;
  };
  struct TriggerPpi {
    UINT32 signature;
  };

  void fillServices();
  void fillPpis();
  static NativeFrontEnd& from(CONST EFI_PEI_SERVICES** services);

  Board& board_;
  ServicesBlock services_{};
  VariableBlock variable_{};
  SmbusBlock smbus_{};
  TriggerPpi trigger_{0x47495254};  // "TRIG"

  friend struct NativeSlots;
};

}  // namespace velkor::sim
