/** The SMBus behind Execute: the controller at 0x1F as a 256-byte register
    file, and the fault rules matched per transaction. */
#include "board/BoardBytes.h"
#include "board/BoardRules.h"
#include "board/BoardText.h"
#include "platform/RegisterAccess.h"
#include "platform/Smbus2.h"

static CONST VELKOR_BOARD_FAULT *FaultFor(CONST VELKOR_BOARD_STATE *Board, UINT32 Ordinal, UINT32 Operation,
                                          UINT64 Command) {
  for (UINT32 i = 0; i < Board->FaultCount; ++i) {
    CONST VELKOR_BOARD_FAULT *Fault = &Board->Faults[i];
    BOOLEAN Matches = !(Fault->Operation == VELKOR_BOARD_FAULT_READ && Operation != EfiSmbusReadByte) &&
                      !(Fault->Operation == VELKOR_BOARD_FAULT_WRITE && Operation != EfiSmbusWriteByte) &&
                      !(Fault->HasCommand && Fault->Command != Command) &&
                      !(Fault->HasTransaction && Fault->Transaction != Ordinal);
    if (Matches) {
      return Fault;
    }
  }
  return NULL;
}

/** One transaction on the bus, once the call is known to have a length and
    a buffer. */
static VELKOR_BOARD_SMBUS_ANSWER Transact(VELKOR_BOARD_STATE *Board, CONST VELKOR_BOARD_SMBUS_CALL *Call) {
  VELKOR_BOARD_SMBUS_ANSWER Answer = {EFI_SUCCESS, FALSE, 0};
  UINT32 Ordinal = Board->Transactions++;
  BOOLEAN Read = Call->Operation == EfiSmbusReadByte;
  if (CONST VELKOR_BOARD_FAULT *Fault = FaultFor(Board, Ordinal, Call->Operation, Call->Command)) {
    Answer.Status = Fault->Status;
    Answer.SetsByte = Read && Fault->HasJunk;
    Answer.Byte = Fault->Junk;
  } else if (Call->Address != VELKOR_CONTROLLER_ADDRESS) {
    Answer.Status = EFI_DEVICE_ERROR;
  } else if (!Read && Call->Operation != EfiSmbusWriteByte) {
    Answer.Status = EFI_UNSUPPORTED;
  } else if (Call->Pec) {
    Answer.Status = EFI_UNSUPPORTED;
  } else if (Call->Length != 1 || Call->Command > 0xFF) {
    Answer.Status = EFI_INVALID_PARAMETER;
  } else if (Read) {
    Answer.SetsByte = TRUE;
    Answer.Byte = Board->Registers[Call->Command];
  } else {
    Board->Registers[Call->Command] = Call->Buffer;
  }
  return Answer;
}

VELKOR_BOARD_SMBUS_ANSWER VelkorBoardSmbusExecute(VELKOR_BOARD_STATE *Board, CONST VELKOR_BOARD_SMBUS_CALL *Call,
                                                  CONST VELKOR_BOARD_EVENTS *Events) {
  if (!Call->HasLength || !Call->HasBuffer) {
    Events->Violation(Events->Context, "SMBus Execute without a length or a buffer");
    VELKOR_BOARD_SMBUS_ANSWER Refused = {EFI_INVALID_PARAMETER, FALSE, 0};
    return Refused;
  }
  if (Call->Operation != EfiSmbusReadByte && Call->Operation != EfiSmbusWriteByte) {
    VELKOR_BOARD_TEXT Text;
    BoardTextStart(&Text);
    BoardTextAppend(&Text, "SMBus operation ");
    BoardTextAppendDecimal(&Text, Call->Operation);
    BoardTextAppend(&Text, " is neither read-byte nor write-byte");
    Events->Violation(Events->Context, Text.Text);
  }
  VELKOR_BOARD_SMBUS_ANSWER Answer = Transact(Board, Call);

  /* What a person reads of it: the byte written, the byte read on success,
     and what a failed read left behind as junk. */
  BOOLEAN Failed = EFI_ERROR(Answer.Status);
  VELKOR_BOARD_SMBUS_TRANSACTION Seen;
  ClearBytes(&Seen, sizeof Seen);
  Seen.Address = Call->Address;
  Seen.Command = Call->Command;
  Seen.Length = Call->Length;
  Seen.Operation = Call->Operation;
  Seen.Status = Answer.Status;
  Seen.Pec = Call->Pec;
  if (Call->Operation == EfiSmbusWriteByte) {
    Seen.Value = Call->Buffer;
  } else if (Answer.SetsByte && !Failed) {
    Seen.Value = Answer.Byte;
  }
  Seen.HasJunk = Answer.SetsByte && Failed;
  Seen.Junk = Seen.HasJunk ? Answer.Byte : 0;
  Events->SmbusTransaction(Events->Context, &Seen);
  return Answer;
}
