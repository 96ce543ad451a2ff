/** CMOS bytes behind the index/data port pairs, each port access followed
    by the settle delay that slow CMOS parts need. */
#include "platform/PortIo.h"
#include "platform/RegisterAccess.h"

#define IO_DELAY_PAIRS 15

/** 15 pairs of writes. The loop is tested at the bottom: tested at the top,
    it costs the size-optimised image a jump back in each pair. */
VOID IoSettleDelay(VOID) {
  UINT32 Pairs = IO_DELAY_PAIRS;
  do {
    PortWriteByte(IO_DELAY_PORT, 0xFF);
    PortWriteByte(IO_DELAY_PORT, 0xFF);
  } while (--Pairs != 0);
}

VOID CmosWriteByte(UINT8 Index, UINT8 Value) {
  UINT16 IndexPort = Index < CMOS_UPPER_BANK_START ? CMOS_LOWER_INDEX_PORT : CMOS_UPPER_INDEX_PORT;
  PortWriteByte(IndexPort, Index);
  IoSettleDelay();
  PortWriteByte((UINT16)(IndexPort + 1), Value);
  IoSettleDelay();
}

/* The module reads only index 0xCF, so every read goes through the upper
   pair; the index is sent whole, as the chipset decodes it. */
UINT8 CmosReadByte(UINT8 Index) {
  PortWriteByte(CMOS_UPPER_INDEX_PORT, Index);
  IoSettleDelay();
  UINT8 Byte = PortReadByte(CMOS_UPPER_INDEX_PORT + 1);
  IoSettleDelay();
  return Byte;
}
