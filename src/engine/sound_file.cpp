#include "engine/sound_file.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace kb {

namespace {
uint32_t le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t le16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
}  // namespace

// Only the chunk headers and the format are read: every clip is checked before its first play,
// and a scene load plays several.
std::string soundFileProblem(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return "no such file";
  if (!std::filesystem::is_regular_file(path, ec)) return "not a file";
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot be read";
  in.seekg(0, std::ios::end);
  std::streamoff end = in.tellg();
  if (end < 0) return "cannot be read";
  const uint64_t total = static_cast<uint64_t>(end);
  auto readAt = [&in](uint64_t at, unsigned char* out, size_t n) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(at));
    return static_cast<bool>(
        in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n)));
  };
  if (total == 0) return "an empty file";
  unsigned char head[12];
  if (total < 12 || !readAt(0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0)
    return "not a WAV file";
  bool haveFormat = false;
  for (uint64_t at = 12; at < total;) {
    unsigned char h[8];
    if (total - at < 8) return "cut short inside a chunk header";
    if (!readAt(at, h, 8)) return "cannot be read";
    std::string id(reinterpret_cast<const char*>(h), 4);
    uint64_t size = le32(h + 4);
    uint64_t body = at + 8;
    if (id == "data") {
      if (!haveFormat) return "sound data before its format";
      if (size > total - body)
        return "the sound data is cut short: " + std::to_string(total - body) + " of " +
               std::to_string(size) + " bytes";
      return "";
    }
    if (size > total - body) return "cut short inside its \"" + id + "\" chunk";
    if (id == "fmt ") {
      if (size < 16) return "a format chunk too short";
      unsigned char f[16];
      if (!readAt(body, f, 16)) return "cannot be read";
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
