// Loading the image with its link map.
#include "emu/image/ModuleImage.h"

#include <filesystem>

#include "emu/image/ImageError.h"
#include "formats/HexText.h"

namespace velkor::emu {

// Ties a PE image to its link map and refuses the pair when they disagree. loadModuleImage
// compares the entry points before it looks up the observer, since an RVA from another image's map
// would point at unrelated code. describe asks the map first and falls back on the plain offset.
std::string ModuleImage::describe(uint32_t rva) const {
  if (map) {
    if (auto where = map->describe(rva)) return *where;
  }
  return "image+" + formats::hexNumber(rva);
}

ModuleImage loadModuleImage(const std::string& efiPath, const std::string& mapPath) {
  ModuleImage image{loadPeImageFile(efiPath), readLinkMap(mapPath), std::nullopt};
  const std::optional<uint32_t> entry = image.map->rvaOf("_ModuleEntryPoint");
  // An empty optional is unequal to any value, so a map without the entry symbol fails here too.
  if (entry != image.pe.entryRva) {
    throw ImageError(mapPath + ": not the map of " + efiPath + " (entry point " +
                     (entry ? formats::hexNumber(*entry) : std::string("missing")) + " in the map, " +
                     formats::hexNumber(image.pe.entryRva) + " in the image)");
  }
  image.observerRva = image.map->rvaOf("ObserveDebugText");
  // A missing symbol and an RVA outside the sections both give nullptr, and so the same error.
  const PeSection* section = image.observerRva ? image.pe.sectionAt(*image.observerRva) : nullptr;
  if (section == nullptr || (section->characteristics & kSectionExecute) == 0) {
    throw ImageError(mapPath + ": no ObserveDebugText in the image's code, so its debug text cannot be seen");
  }
  return image;
}

std::string mapPathFor(const std::string& efiPath) {
  return std::filesystem::path(efiPath).replace_extension(".map").string();
}

}  // namespace velkor::emu
