/** Where this boot's PEI core has the module's image, found in the core's
    own records and reported as one VELKOR_EVENT_MODULE_IMAGE record, so that
    a debugger can load the module's symbols at the address it runs at. */
#pragma once

#include "platform/PeiServices.h"

/** Reports the module's image: the copy the core made in memory when there
    is one, else the image in its volume, which then runs in place. Sends
    nothing when no volume of the core holds the module's file. */
VOID ReportModuleImage(CONST EFI_PEI_SERVICES **PeiServices);
