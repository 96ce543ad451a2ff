/*
 * Builds the mutated image once, writes it to the workbench and puts that one file to info and
 * then to insert through expectRefusal, with the same path, fault and limits expected of both and
 * an output to watch only for insert.
 */
#include "tests/hostile/FlashRefusal.h"

#include <string>

namespace velkor::hostile {

void expectInfoAndInsertRefuse(const Workbench& w, const Mutation& m, test::RunLimits limits) {
  const std::string name = m.name;
  const std::string in = w.file("hostile.fd", m.file()).string();
  expectRefusal({.name = name + ", info",
                 .command = {kFv, "info", in},
                 .inputs = {in},
                 .mentions = {in + ": ", m.fault},
                 .limits = limits});
  expectRefusal({.name = name + ", insert",
                 .command = {kFv, "insert", in, w.out().string(), w.peim.string()},
                 .inputs = {in, w.peim},
                 .output = w.out(),
                 .mentions = {in + ": ", m.fault},
                 .limits = limits});
}

}  // namespace velkor::hostile
