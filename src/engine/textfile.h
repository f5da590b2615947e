#pragma once
// Reads a whole data file (scene, prefab, scenario) into memory, refusing what a data file
// cannot be: a directory, a device such as /dev/zero, a FIFO that would block, or a file too
// large to be one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kb {

// What a file's status said when it was read. A change to the file moves its change time
// (which no program can set back), so a later status that reads the same shows the same bytes,
// provided the file had last changed well before the read: a write in the same tick of the
// file system's clock as the one before could leave the times as they were.
struct FileStamp {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modifiedNs = 0, changedNs = 0;
  bool settled = false;  // last changed at least kSettledNs before the read ended
  static constexpr int64_t kSettledNs = 2'000'000'000;
  bool sameFile(const FileStamp& o) const {
    return device == o.device && inode == o.inode && size == o.size && modifiedNs == o.modifiedNs &&
           changedNs == o.changedNs;
  }
};

// The status of the regular file at path now, settled as of now; false when it is no regular
// file or cannot be examined.
bool stampFile(const std::string& path, FileStamp& out);

struct TextFile {
  bool ok = false;
  std::string text;
  FileStamp stamp;  // as the file was before it was read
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
// The same, for text read with stamp: a settled file whose status still reads the same holds
// it without being read again.
bool fileHolds(const std::string& path, std::string_view text, const FileStamp& stamp);

// The deepest nesting of [ and { a data file may have: deeper values would overflow the stack
// of the recursive copies and printing that JSON values get. Real files nest about 20 deep.
constexpr int kMaxJsonDepth = 256;

// Whether text nests brackets (outside strings) deeper than maxDepth.
bool jsonTooDeep(const std::string& text, int maxDepth = kMaxJsonDepth);

}  // namespace kb
