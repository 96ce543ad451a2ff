// One hostile flash image put to the two velkor-fv commands that read a
// whole image: info and insert each refuse it in one line naming the
// file and the fault, leaving the inputs as they were and writing nothing.
#pragma once

#include "tests/hostile/HostileFiles.h"
#include "tests/hostile/Refusal.h"
#include "tests/hostile/Workbench.h"

namespace velkor::hostile {

void expectInfoAndInsertRefuse(const Workbench& w, const Mutation& m, test::RunLimits limits = Refusal{}.limits);

}  // namespace velkor::hostile
