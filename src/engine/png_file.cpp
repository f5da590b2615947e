/*
 * Encodes a picture to PNG in memory, then writes the bytes to a temporary file and renames that
 * over the target. Encoding comes first, so a picture that cannot be encoded never touches the
 * disk. Failed system calls leave their cause in errno, which becomes the caller's message.
 */
#include "engine/png_file.h"

#include <fcntl.h>
#include <stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace kb {

namespace fs = std::filesystem;

namespace {

const char* kindOf(mode_t m) {
  if (S_ISDIR(m)) return "a directory";
  if (S_ISCHR(m)) return "a character device";
  if (S_ISBLK(m)) return "a block device";
  if (S_ISFIFO(m)) return "a pipe";
  if (S_ISSOCK(m)) return "a socket";
  return "not a regular file";
}

bool writeAll(int fd, const std::vector<unsigned char>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 sets no errno, so one is supplied for the caller's message.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    // A write may be short: with 4 of 10 bytes taken, the next asks for 6 from offset 4.
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool writePngFile(const std::string& path, int width, int height, int channels,
                  const unsigned char* pixels, int stride, std::string* why) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    *why = std::string("it is ") + kindOf(st.st_mode) + ", not a file to write a picture to";
    return false;
  }
  std::vector<unsigned char> png;
  auto append = [](void* context, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    const auto* bytes = static_cast<const unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
  };
  if (!stbi_write_png_to_func(append, &png, width, height, channels, pixels, stride)) {
    *why = "the picture could not be encoded";
    return false;
  }
  fs::path target(path);
  // Same directory as the target, since rename cannot cross file systems; "a.png" gives
  // "./.a.png.XXXXXX".
  fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  // Appended, not "." + a temporary: GCC 12 at -O3 warns falsely about that form (-Wrestrict).
  std::string name = ".";
  name += target.filename().string();
  name += ".XXXXXX";
  std::string temp = (dir / name).string();
  // Fills in the X's in place, so temp then holds the real name for rename and unlink.
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  // mkstemp makes the file for its owner alone; a picture is for anyone who may read the
  // directory, as any other file the player makes there.
  mode_t mask = ::umask(0);
  ::umask(mask);
  bool ok = ::fchmod(fd, 0666 & ~mask) == 0 && writeAll(fd, png) && ::fsync(fd) == 0;
  // Saved before close, which may overwrite errno.
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    *why = std::strerror(err);
  }
  return ok;
}

}  // namespace kb
