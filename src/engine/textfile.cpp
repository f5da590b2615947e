#include "engine/textfile.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace kb {

namespace {

const char* kindOf(mode_t m) {
  if (S_ISDIR(m)) return "a directory";
  if (S_ISFIFO(m)) return "a pipe";
  if (S_ISCHR(m)) return "a character device";
  if (S_ISBLK(m)) return "a block device";
  if (S_ISSOCK(m)) return "a socket";
  return "a special file";
}

int64_t nanoseconds(const struct timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

FileStamp stampOf(const struct stat& st) {
  FileStamp s;
  s.device = static_cast<uint64_t>(st.st_dev);
  s.inode = static_cast<uint64_t>(st.st_ino);
  s.size = static_cast<uint64_t>(st.st_size);
  s.modifiedNs = nanoseconds(st.st_mtim);
  s.changedNs = nanoseconds(st.st_ctim);
  return s;
}

// Whether the stamp's last change lies well before now, by the clock file times are set from.
bool settledNow(const FileStamp& s) {
  struct timespec now {};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  return std::max(s.modifiedNs, s.changedNs) + FileStamp::kSettledNs < nanoseconds(now);
}

}  // namespace

bool stampFile(const std::string& path, FileStamp& out) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out = stampOf(st);
  out.settled = settledNow(out);
  return true;
}

TextFile readTextFile(const std::string& path, size_t maxBytes) {
  TextFile r;
  r.expected = "a readable data file";
  // Non-blocking, so that opening a FIFO with no writer returns at once; the check below
  // then refuses it before any read could wait.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    r.found = std::string("a file it cannot open (") + strerror(errno) + ")";
    return r;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    r.found = std::string("a file that cannot be examined (") + strerror(errno) + ")";
    ::close(fd);
    return r;
  }
  if (!S_ISREG(st.st_mode)) {
    r.expected = "a regular file";
    r.found = kindOf(st.st_mode);
    ::close(fd);
    return r;
  }
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    r.expected = "a file of at most " + std::to_string(maxBytes >> 20) + " MiB";
    r.found = std::to_string(st.st_size) + " bytes";
    ::close(fd);
    return r;
  }
  // Regular files never block: the flag only mattered for the open.
  r.text.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < r.text.size()) {
    ssize_t n = ::read(fd, r.text.data() + got, r.text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.found = std::string("a file that cannot be read (") + strerror(errno) + ")";
      r.text.clear();
      ::close(fd);
      return r;
    }
    if (n == 0) break;  // shrank while reading: keep what is there
    got += static_cast<size_t>(n);
  }
  r.text.resize(got);
  ::close(fd);
  r.ok = true;
  // Taken before the read: a change while reading moves the change time past it.
  r.stamp = stampOf(st);
  r.stamp.settled = settledNow(r.stamp);
  return r;
}

bool fileHolds(const std::string& path, std::string_view text) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<unsigned long long>(st.st_size) == text.size();
  char block[16384];
  size_t at = 0;
  while (same) {
    ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      same = n == 0 && at == text.size();
      break;
    }
    auto got = static_cast<size_t>(n);
    same = got <= text.size() - at && std::memcmp(block, text.data() + at, got) == 0;
    at += got;
  }
  ::close(fd);
  return same;
}

bool fileHolds(const std::string& path, std::string_view text, const FileStamp& stamp) {
  FileStamp now;
  if (stamp.settled && stamp.size == text.size() && stampFile(path, now) && now.sameFile(stamp))
    return true;
  return fileHolds(path, text);
}

// Every scene and scenario passes through here before it is parsed, so strings are skipped a
// whole run at a time rather than byte by byte.
constexpr auto kJsonMark = [] {
  std::array<bool, 256> m{};
  for (unsigned char c : {'"', '[', ']', '{', '}'}) m[c] = true;
  return m;
}();

bool jsonTooDeep(const std::string& text, int maxDepth) {
  const char* p = text.data();
  const char* end = p + text.size();
  int depth = 0;
  while (p < end) {
    // Straight to the next quote or bracket. (Not strcspn: under AddressSanitizer each call
    // measures the rest of the text, which made a scene's check quadratic.)
    while (p < end && !kJsonMark[static_cast<unsigned char>(*p)]) ++p;
    if (p >= end) break;
    switch (*p++) {
      case '"':
        for (;;) {
          const char* q =
              static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(end - p)));
          if (!q) return false;  // an open string to the end: nothing deeper follows
          // The quote ends the string unless an odd run of backslashes escapes it.
          const char* b = q;
          while (b > p && b[-1] == '\\') --b;
          p = q + 1;
          if ((q - b) % 2 == 0) break;
        }
        break;
      case '[':
      case '{':
        if (++depth > maxDepth) return true;
        break;
      case ']':
      case '}':
        --depth;
        break;
      default:
        break;
    }
  }
  return false;
}

}  // namespace kb
