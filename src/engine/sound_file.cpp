#include "engine/sound_file.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace kb {

namespace {
uint32_t le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t le16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
}  // namespace

std::string soundFileProblem(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return "no such file";
  if (!std::filesystem::is_regular_file(path, ec)) return "not a file";
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot be read";
  std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), {});
  if (d.empty()) return "an empty file";
  if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0 ||
      std::memcmp(d.data() + 8, "WAVE", 4) != 0)
    return "not a WAV file";
  bool haveFormat = false;
  for (size_t at = 12; at < d.size();) {
    if (d.size() - at < 8) return "cut short inside a chunk header";
    std::string id(reinterpret_cast<const char*>(d.data() + at), 4);
    uint64_t size = le32(d.data() + at + 4);
    size_t body = at + 8;
    if (id == "data") {
      if (!haveFormat) return "sound data before its format";
      if (size > d.size() - body)
        return "the sound data is cut short: " + std::to_string(d.size() - body) + " of " +
               std::to_string(size) + " bytes";
      return "";
    }
    if (size > d.size() - body) return "cut short inside its \"" + id + "\" chunk";
    if (id == "fmt ") {
      if (size < 16) return "a format chunk too short";
      const unsigned char* f = d.data() + body;
      uint16_t tag = le16(f), channels = le16(f + 2), align = le16(f + 12), bits = le16(f + 14);
      uint32_t rate = le32(f + 4);
      if (tag != 1 && tag != 3 && tag != 0xFFFE)
        return "a WAV encoding this game does not play (format " + std::to_string(tag) + ")";
      if (channels < 1 || channels > 8) return std::to_string(channels) + " channels";
      if (rate < 1000 || rate > 384000) return "a sample rate of " + std::to_string(rate);
      if ((bits != 8 && bits != 16 && bits != 24 && bits != 32) || align != channels * bits / 8)
        return std::to_string(bits) + "-bit samples in " + std::to_string(align) + "-byte frames";
      haveFormat = true;
    }
    at = body + size + (size & 1);  // chunks are padded to an even size
  }
  return "no sound data";
}

std::string soundClipMessage(const std::string& path, const std::string& problem) {
  if (problem == "no such file")
    return "the sound clip " + path + " does not exist; it stays silent";
  return "the sound clip " + path + " is not a sound (" + problem + "); it stays silent";
}

}  // namespace kb
