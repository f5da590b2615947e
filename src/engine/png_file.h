#pragma once
// PNG files written whole or not at all.
#include <string>

namespace kb {

// Writes `pixels` (rows of `stride` bytes, top row first, `channels` bytes a pixel) as a PNG
// at `path`. The picture goes to a temporary file beside `path` and takes its name only once
// every byte is on disk, so a failed write leaves no partial file under that name and keeps
// any earlier file there as it was. A path that names something other than a regular file
// (a device, a directory) is refused. False with the reason in `why` on failure.
bool writePngFile(const std::string& path, int width, int height, int channels,
                  const unsigned char* pixels, int stride, std::string* why);

}  // namespace kb
