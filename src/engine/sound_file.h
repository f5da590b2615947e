#pragma once
// Checks a sound clip file before anything plays it, so that a damaged or mislabelled file is
// said once and then stays silent, the same with a sound card or without one.
#include <cstdint>
#include <string>
#include <vector>

namespace kb {

// Why the file is not a sound clip this game plays (a whole RIFF WAVE file of PCM or float
// samples); "" when it is one.
std::string soundFileProblem(const std::string& path);

// A clip's samples as 16-bit PCM, one or two channels interleaved (more are mixed down to one).
struct SoundData {
  int channels = 1;
  int rate = 22050;
  std::vector<int16_t> samples;
  float seconds() const {
    return samples.empty()
               ? 0
               : static_cast<float>(samples.size()) / static_cast<float>(channels * rate);
  }
};

// Reads a clip that soundFileProblem passes; "" on success, else why not.
std::string readSoundFile(const std::string& path, SoundData& out);

// The one line that says a clip stays silent, without the "kerbside: " in front.
std::string soundClipMessage(const std::string& path, const std::string& problem);

}  // namespace kb
