// The JSON description of a flash image, a walk of its value.
#include <nlohmann/json.hpp>

#include "formats/FfsLayout.h"
#include "tools/velkor-fv/FlashListing.h"

namespace velkor::tools::fv {

namespace {

using namespace formats;
using Json = nlohmann::ordered_json;

Json optionalText(const std::optional<std::string>& text) { return text ? Json(*text) : Json(); }

Json volumeJson(const ImageVolume& v);

Json sectionsJson(const std::vector<ImageSection>& sections) {
  Json described = Json::array();
  for (const ImageSection& s : sections) {
    Json section = {{"type", s.info.type},
                    {"type_name", sectionTypeName(s.info.type)},
                    {"offset", s.info.offset},
                    {"size", s.info.size}};
    if (!s.volume.empty()) section["volume"] = volumeJson(s.volume.front());
    if (s.guided) section["definition"] = s.guided->definition.text();
    if (s.expanded) {
      section["uncompressed_size"] = s.stream.size();
      section["sections"] = sectionsJson(s.sections);
    }
    described.push_back(std::move(section));
  }
  return described;
}

Json fileJson(const ImageFile& f) {
  const FileHeader& h = f.header;
  Json apriori = nullptr;
  if (f.aprioriFile) {
    apriori = Json::array();
    for (const AprioriEntry& e : f.apriori) {
      apriori.push_back({{"guid", e.name.text()}, {"in_volume", e.inVolume}, {"ui_name", optionalText(e.userInterface)}});
    }
  }
  return {{"guid", h.name.text()},
          {"type", h.type},
          {"type_name", fileTypeName(h.type)},
          {"offset", h.offset},
          {"size", h.size},
          {"attributes", h.attributes},
          {"data_alignment", h.dataAlignment()},
          {"state", h.state},
          {"ui_name", optionalText(f.userInterface)},
          {"sections", sectionsJson(f.sections)},
          {"apriori", std::move(apriori)}};
}

Json volumeJson(const ImageVolume& v) {
  const Volume& h = v.volume;
  Json files = Json::array();
  for (const ImageFile& f : v.files) files.push_back(fileJson(f));
  return {{"guid", h.name ? Json(h.name->text()) : Json()},
          {"file_system", h.fileSystem.text()},
          {"offset", v.offset},
          {"length", h.length},
          {"ffs_version", h.ffs3 ? 3 : 2},
          {"pei", v.pei},
          {"erase_byte", h.eraseByte},
          {"alignment", h.alignment()},
          {"free_offset", h.freeOffset},
          {"free_bytes", h.length - h.freeOffset},
          {"free_space_erased", h.freeSpaceErased},
          {"files", std::move(files)}};
}

}  // namespace

nlohmann::ordered_json describeImageJson(const FlashImage& image) {
  Json volumes = Json::array();
  for (const ImageVolume& v : image.volumes) volumes.push_back(volumeJson(v));
  Json gaps = Json::array();
  for (const ImageGap& g : image.gaps) gaps.push_back({{"offset", g.offset}, {"end", g.end}});
  return {{"format", kImageJsonFormat},
          {"size", image.bytes.size()},
          {"volumes", std::move(volumes)},
          {"gaps", std::move(gaps)}};
}

}  // namespace velkor::tools::fv
