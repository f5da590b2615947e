#pragma once
// Reads a whole data file (scene, prefab, scenario) into memory, refusing what a data file
// cannot be: a directory, a device such as /dev/zero, a FIFO that would block, or a file too
// large to be one.
#include <cstddef>
#include <string>
#include <string_view>

namespace kb {

struct TextFile {
  bool ok = false;
  std::string text;
  // When not ok, what a data file should have been and what was there instead, for messages
  // of the form "expected EXPECTED, found FOUND".
  std::string expected, found;
};

// Data files are at most this large; the biggest prefab is a few hundred kilobytes.
constexpr size_t kMaxDataFileBytes = 64u << 20;

TextFile readTextFile(const std::string& path, size_t maxBytes = kMaxDataFileBytes);

// Whether the regular file at path holds exactly text, read a block at a time into a buffer
// of its own: a reload checks each file it read last time without a second copy of it.
bool fileHolds(const std::string& path, std::string_view text);

// The deepest nesting of [ and { a data file may have: deeper values would overflow the stack
// of the recursive copies and printing that JSON values get. Real files nest about 20 deep.
constexpr int kMaxJsonDepth = 256;

// Whether text nests brackets (outside strings) deeper than maxDepth.
bool jsonTooDeep(const std::string& text, int maxDepth = kMaxJsonDepth);

}  // namespace kb
