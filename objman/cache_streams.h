// The stream buffers under the program cache. Both keep a large window of the file in memory,
// so that the two position changes per saved object and the position checks per loaded object
// cost no system call and no flush; neither holds more than its window, however large the file.
#pragma once

#include <cstdint>
#include <fstream>
#include <streambuf>
#include <memory>
#include <string>

#include "platform/platform.h"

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

protected:
  int_type overflow(int_type c) override;
  int sync() override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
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

protected:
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
