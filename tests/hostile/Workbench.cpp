// The valid files a hostile-input test starts from.
#include "tests/hostile/Workbench.h"

namespace velkor::hostile {

Workbench::Workbench()
    : flash(file("flash.fd", smallFlash())),
      peim(file("peim.ffs", peimFile(0x01))),
      pe(file("tiny.efi", peImage())),
      te(file("tiny.te", teImage())),
      depex(file("true.depex", {0x06, 0x08})) {}

std::filesystem::path Workbench::file(const std::string& name, const Bytes& bytes) const {
  return scratch_.file(name, bytes);
}

}  // namespace velkor::hostile
