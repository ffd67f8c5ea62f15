// The stream buffers under the program cache. Both keep a large window of the file in memory,
// so that the two position changes per saved object and the position checks per loaded object
// cost no system call and no flush; neither holds more than its window, however large the file.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <streambuf>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace cache_bytes {

// n bytes from one place to another, a few of them (most items) without a call.
inline void copy(char* to, const char* from, size_t n) noexcept {
  if (n > 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    // Two overlapping words cover every length from 8 to 16.
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

}  // namespace cache_bytes

// Writes a new program cache beside the file it replaces; the file changes only on commit. A
// position change inside the window patches the window; one outside it writes the window out.
class h_cache_writebuf final : public std::streambuf {
public:
  explicit h_cache_writebuf(size_t window = size_t{1} << 20);

  // False when the file cannot be opened for writing or the new content cannot be created.
  bool open(const std::string& path);
  // Writes what the window holds, flushes the new content to the disk and puts it in place of
  // the file. False, with the file left as it was, after any write that failed.
  bool commit();
  // The platform's text for the first failure.
  const std::string& error() const { return error_; }

  // The save's own writes, straight into the window: no stream state, no position calls.
  // The file offset of the next byte.
  uint64_t position() const noexcept { return base_ + static_cast<uint64_t>(pptr() - pbase()); }
  // Appends n bytes; false when the file cannot take them (every later write fails too).
  bool put(const char* bytes, size_t n) { return put_some(bytes, n) == n; }
  // Writes the 4 bytes at offset at over what was written there, when the window still holds
  // them; false, with nothing changed, when they have gone to the file already.
  template <class four_bytes>
  bool patch(uint64_t at, const four_bytes& value) noexcept {
    static_assert(sizeof value.bytes == 4);
    if (at < base_ || at + 4 > base_ + static_cast<uint64_t>(high() - pbase())) return false;
    std::memcpy(pbase() + (at - base_), value.bytes, 4);
    return true;
  }

protected:
  std::streamsize xsputn(const char* bytes, std::streamsize n) override;
  int_type overflow(int_type c) override;
  int sync() override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
  // Puts n bytes, in the window where they fit, else as the buffer's general loop does; how many.
  size_t put_some(const char* bytes, size_t n) {
    if (static_cast<size_t>(epptr() - pptr()) < n)
      return static_cast<size_t>(std::streambuf::xsputn(bytes, static_cast<std::streamsize>(n)));
    cache_bytes::copy(pptr(), bytes, n);
    // n fits the window, which is far smaller than an int can count.
    pbump(static_cast<int>(n));
    return n;
  }
  bool write_window();
  char* high() const { return high_ > pptr() ? high_ : pptr(); }

  platform::h_file_replacement file_;
  size_t window_size_;
  std::unique_ptr<char[]> window_;  // taken when the file is opened
  uint64_t base_ = 0;      // file offset of the window's first byte
  uint64_t end_ = 0;       // end of the bytes written out so far
  char* high_ = nullptr;   // end of what the window holds, beyond pptr after a move back
  bool failed_ = false;
  std::string error_;
};

// Reads a program cache through a window of the file.
class h_cache_readbuf final : public std::streambuf {
public:
  explicit h_cache_readbuf(size_t window = size_t{1} << 20);

  bool open(const std::string& path);

  // The loader's own reads, straight from the window: no stream state, no position calls.
  // The file offset of the next byte.
  uint64_t position() const noexcept { return base_ + static_cast<uint64_t>(gptr() - eback()); }
  // Takes up to n bytes (fewer only at the end of the file); how many it took.
  size_t take(char* bytes, size_t n) {
    if (static_cast<size_t>(egptr() - gptr()) < n)
      return static_cast<size_t>(std::streambuf::xsgetn(bytes, static_cast<std::streamsize>(n)));
    cache_bytes::copy(bytes, gptr(), n);
    // n fits the window, which is far smaller than an int can count.
    gbump(static_cast<int>(n));
    return n;
  }

protected:
  std::streamsize xsgetn(char* bytes, std::streamsize n) override;
  int_type underflow() override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
  std::filebuf file_;
  size_t window_size_;              // at most this much; no more than the file needs
  std::unique_ptr<char[]> window_;  // taken when the file is opened
  uint64_t base_ = 0;  // file offset of eback()
  uint64_t size_ = 0;  // the file's size when it was opened
};
