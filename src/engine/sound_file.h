#pragma once
// Checks a sound clip file before anything plays it, so that a damaged or mislabelled file is
// said once and then stays silent, the same with a sound card or without one.
#include <string>

namespace kb {

// Why the file is not a sound clip this game plays (a whole RIFF WAVE file of PCM or float
// samples); "" when it is one.
std::string soundFileProblem(const std::string& path);

// The one line that says a clip stays silent, without the "kerbside: " in front.
std::string soundClipMessage(const std::string& path, const std::string& problem);

}  // namespace kb
