/*
 * Vets a WAV file by walking its RIFF chunks, then decodes the accepted ones into 16-bit samples.
 * soundFileProblem seeks from chunk header to chunk header and returns a short reason, or an empty
 * string once a complete data chunk follows a valid format. readSoundFile runs that check first
 * and then walks the same chunks in memory, relying on the ranges already checked for its
 * divisions and offsets. Both walks stop at the first data chunk, so whatever follows it is not
 * looked at. soundClipMessage turns a reason into the line shown to the user.
 */
#include "engine/sound_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace kb {

namespace {
// The top byte is widened to unsigned before its shift, since 0x80 or more shifted by 24 would not
// fit a signed int.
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
    // A failed read leaves the stream's fail bit set, and seekg does nothing until it is cleared.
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
      // The header check above keeps body at or below total, so this subtraction cannot wrap.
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
      // The frame size must agree with the other fields: 2 channels of 16 bits need an align of 4.
      if ((bits != 8 && bits != 16 && bits != 24 && bits != 32) || align != channels * bits / 8)
        return std::to_string(bits) + "-bit samples in " + std::to_string(align) + "-byte frames";
      haveFormat = true;
    }
    // A 5-byte chunk whose body starts at 20 puts the next header at 26, not 25.
    at = body + size + (size & 1);  // chunks are padded to an even size
  }
  return "no sound data";
}

// `out` is written only once the format and the data chunk are accepted, so a returned problem
// leaves it as it was.
std::string readSoundFile(const std::string& path, SoundData& out) {
  std::string problem = soundFileProblem(path);
  if (!problem.empty()) return problem;
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  // The checks above hold: every chunk header lies inside the file and the format comes first.
  uint16_t tag = 1, channels = 1, bits = 16;
  uint32_t rate = 22050;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const unsigned char* h = bytes.data() + at;
    size_t size = le32(h + 4), body = at + 8;
    if (size > bytes.size() - body) return "cannot be read";
    if (std::memcmp(h, "fmt ", 4) == 0) {
      const unsigned char* f = h + 8;
      tag = le16(f);
      channels = le16(f + 2);
      rate = le32(f + 4);
      bits = le16(f + 14);
      // The size test keeps bytes 24 and 25 inside the chunk; a shorter one keeps its tag and is
      // decoded as integers.
      if (tag == 0xFFFE && size >= 26) tag = le16(f + 24);  // the sub-format's first two bytes
    } else if (std::memcmp(h, "data", 4) == 0) {
      // Whole frames only: 10 bytes of 16-bit stereo give 2 frames, and the last 2 bytes are
      // dropped.
      const size_t width = bits / 8u, frames = size / (width * channels);
      const bool isFloat = tag == 3;
      if (isFloat && bits != 32) return "float samples of " + std::to_string(bits) + " bits";
      auto sample = [&](const unsigned char* p) -> double {
        switch (bits) {
          case 8:
            // 8-bit WAV samples are unsigned around 128: 0 becomes -1.0 and 128 becomes 0.
            return (p[0] - 128) / 128.0;
          case 16:
            return static_cast<int16_t>(le16(p)) / 32768.0;
          case 24:
            // The three bytes go in the top of the word so that their sign bit becomes the
            // int32's; the divisor is 2^31 to match.
            return static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) | (p[1] << 16) |
                                        (static_cast<uint32_t>(p[2]) << 24)) /
                   2147483648.0;
          default: {
            uint32_t u = le32(p);
            if (isFloat) {
              float v;
              std::memcpy(&v, &u, 4);
              return v;
            }
            return static_cast<int32_t>(u) / 2147483648.0;
          }
        }
      };
      out.rate = static_cast<int>(rate);
      out.channels = channels <= 2 ? channels : 1;
      out.samples.assign(frames * static_cast<size_t>(out.channels), 0);
      const unsigned char* d = bytes.data() + body;
      for (size_t i = 0; i < frames; ++i) {
        const unsigned char* frame = d + i * width * channels;
        if (out.channels == channels) {
          for (int c = 0; c < channels; ++c) {
            double v = sample(frame + c * width);
            // Float samples may lie beyond 1.0, and clamping keeps the product within int16: 1.0
            // gives 32767, -1.0 gives -32767.
            out.samples[i * channels + c] =
                static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767));
          }
        } else {
          // The channels are averaged before clamping, so a loud sum is not cut: 0.9, 0.9 and 0
          // give 0.6.
          double v = 0;
          for (int c = 0; c < channels; ++c) v += sample(frame + c * width);
          out.samples[i] =
              static_cast<int16_t>(std::lround(std::clamp(v / channels, -1.0, 1.0) * 32767));
        }
      }
      return "";
    }
    at = body + size + (size & 1);
  }
  return "no sound data";
}

std::string soundClipMessage(const std::string& path, const std::string& problem) {
  // Matches soundFileProblem's wording exactly; change both together.
  if (problem == "no such file")
    return "the sound clip " + path + " does not exist; it stays silent";
  return "the sound clip " + path + " is not a sound (" + problem + "); it stays silent";
}

}  // namespace kb
