// Windowed stream buffers for saving and loading the program cache.
#include "objman/cache_streams.h"

#include "platform/stream_path.h"

namespace {

// Moves a file through one memory window that slides along it, base_ being the file offset of the
// window's first byte. On the writing side, bytes gather up to high(), and a full window, a flush,
// a seek outside it or commit sends them out through write_window. On the reading side, underflow
// refills the window and a seek outside it empties it. Each buffer needs a successful open first,
// which allocates the window. A failed write is remembered, and commit then abandons the
// replacement.
const std::streambuf::pos_type no_position(std::streambuf::off_type(-1));

}  // namespace

// ---- writing ------------------------------------------------------------------------------------

h_cache_writebuf::h_cache_writebuf(size_t window) : window_size_(window > 0 ? window : 1) {}

bool h_cache_writebuf::open(const std::string& path) {
  if (!file_.open(path, &error_)) return false;
  // The window is kept for a later open. Its bytes start uninitialised, which does no harm because
  // only those below high() are written out.
  if (window_ == nullptr) window_ = std::make_unique_for_overwrite<char[]>(window_size_);
  base_ = 0;
  end_ = 0;
  failed_ = false;
  setp(window_.get(), window_.get() + window_size_);
  high_ = pbase();
  return true;
}

bool h_cache_writebuf::write_window() {
  if (failed_) return false;
  // After a move back, held bytes lie beyond pptr and must go out too. With 100 bytes held and
  // pptr at 12, all 100 are written.
  char* const end = high();
  if (end > pbase() && !file_.write_at(base_, pbase(), static_cast<size_t>(end - pbase()), &error_)) {
    failed_ = true;
    // Every later write reaches overflow and fails there.
    setp(nullptr, nullptr);
    high_ = nullptr;
    return false;
  }
  const uint64_t written_end = base_ + static_cast<uint64_t>(end - pbase());
  // Rewriting an earlier stretch must not shrink the known end of the file.
  if (written_end > end_) end_ = written_end;
  // Advances to the write position, not to the end of the bytes written, so in the case of 100
  // held and pptr at 12 the next byte still goes to offset 12. It has to precede setp, which
  // resets pptr.
  base_ += static_cast<uint64_t>(pptr() - pbase());
  setp(window_.get(), window_.get() + window_size_);
  high_ = pbase();
  return true;
}

// The stream's writes of a few bytes, which are most of a save, copied without the general loop.
std::streamsize h_cache_writebuf::xsputn(const char* bytes, std::streamsize n) {
  // A negative count would become a huge size_t, so it is answered with 0 here.
  return n > 0 ? static_cast<std::streamsize>(put_some(bytes, static_cast<size_t>(n))) : 0;
}

std::streambuf::int_type h_cache_writebuf::overflow(int_type c) {
  if (!file_.is_open() || !write_window()) return traits_type::eof();
  // Called with eof there is no byte to store, only the window to write out. Success needs some
  // value other than eof, which would mean failure.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

// A flush hands the window to the replacement file but does not put that in place; only commit
// does.
int h_cache_writebuf::sync() { return file_.is_open() && write_window() ? 0 : -1; }

std::streambuf::pos_type h_cache_writebuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                   std::ios_base::openmode which) {
  if ((which & std::ios_base::out) == 0 || failed_ || !file_.is_open()) return no_position;
  const uint64_t here = base_ + static_cast<uint64_t>(pptr() - pbase());
  // The plain position query, answered without touching the window.
  if (dir == std::ios_base::cur && off == 0) return pos_type(off_type(here));
  uint64_t from = 0;
  if (dir == std::ios_base::cur) from = here;
  if (dir == std::ios_base::end) {
    const uint64_t window_end = base_ + static_cast<uint64_t>(high() - pbase());
    // Either can be larger. After 5000 bytes have gone out and a move back to 0 has written 12,
    // the window ends at 12 but the file at 5000.
    from = window_end > end_ ? window_end : end_;
  }
  if (off < 0 && static_cast<uint64_t>(-off) > from) return no_position;
  return seekpos(pos_type(off_type(from) + off), which);
}

std::streambuf::pos_type h_cache_writebuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  if ((which & std::ios_base::out) == 0 || failed_ || !file_.is_open() || off_type(pos) < 0) return no_position;
  const uint64_t target = static_cast<uint64_t>(off_type(pos));
  // Must be recorded before pptr moves back, or the bytes after the new position would no longer
  // count as held and would be lost.
  high_ = high();
  const uint64_t held = static_cast<uint64_t>(high_ - pbase());
  // A target right at the end of the held bytes stays in the window, so appending goes on without
  // a write. One further on would leave a gap of unset bytes, so the window is emptied and started
  // there.
  if (target < base_ || target > base_ + held) {
    if (!write_window()) return no_position;
    base_ = target;
    return pos;
  }
  char* const first = pbase();
  char* const last = epptr();
  // setp puts pptr back at the window's start, which makes the pbump below an offset from base_:
  // base_ 4096 and target 4100 move it by 4.
  setp(first, last);
  // The window is far smaller than an int can count.
  pbump(static_cast<int>(target - base_));
  return pos;
}

bool h_cache_writebuf::commit() {
  if (!file_.is_open() || !write_window()) {
    // Reached also when an earlier write failed, since write_window keeps answering false; the old
    // file then stays.
    file_.abandon();
    return false;
  }
  // With no room left, a later write goes to overflow instead of settling unnoticed in the window.
  setp(nullptr, nullptr);
  high_ = nullptr;
  return file_.commit(&error_);
}

// ---- reading ------------------------------------------------------------------------------------

h_cache_readbuf::h_cache_readbuf(size_t window) : window_size_(window > 0 ? window : 1) {}

bool h_cache_readbuf::open(const std::string& path) {
  // This buffer does the buffering: the file's own would only copy every byte once more.
  file_.pubsetbuf(nullptr, 0);
  // A FIFO would hold the open until some writer came; a folder or a device has no size to trust.
  if (!platform::is_regular_file(path)) return false;
  if (file_.open(platform::stream_path(path), std::ios::in | std::ios::binary) == nullptr) return false;
  const pos_type end = file_.pubseekoff(0, std::ios::end, std::ios::in);
  if (end == no_position || file_.pubseekpos(0, std::ios::in) == no_position) {
    file_.close();
    return false;
  }
  size_ = static_cast<uint64_t>(off_type(end));
  if (size_ < window_size_) window_size_ = static_cast<size_t>(size_ > 0 ? size_ : 1);
  window_ = std::make_unique_for_overwrite<char[]>(window_size_);
  base_ = 0;
  setg(window_.get(), window_.get(), window_.get());
  return true;
}

// The stream's reads of a few bytes, which are most of a load, copied without the general loop.
std::streamsize h_cache_readbuf::xsgetn(char* bytes, std::streamsize n) {
  return n > 0 ? static_cast<std::streamsize>(take(bytes, static_cast<size_t>(n))) : 0;
}

std::streambuf::int_type h_cache_readbuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  // The file's own position stands at the end of the window, so base_ moves on by the window's
  // whole length. At the end of the file the area becomes empty with base_ at the end, so
  // position() stays right and repeated calls add 0.
  base_ += static_cast<uint64_t>(egptr() - eback());
  const std::streamsize got = file_.sgetn(window_.get(), static_cast<std::streamsize>(window_size_));
  setg(window_.get(), window_.get(), window_.get() + (got > 0 ? got : 0));
  return got > 0 ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

std::streambuf::pos_type h_cache_readbuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                  std::ios_base::openmode which) {
  if ((which & std::ios_base::in) == 0 || !file_.is_open()) return no_position;
  const uint64_t here = base_ + static_cast<uint64_t>(gptr() - eback());
  if (dir == std::ios_base::cur && off == 0) return pos_type(off_type(here));
  const uint64_t from = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? here : size_;
  if (off < 0 && static_cast<uint64_t>(-off) > from) return no_position;
  return seekpos(pos_type(off_type(from) + off), which);
}

std::streambuf::pos_type h_cache_readbuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  if ((which & std::ios_base::in) == 0 || !file_.is_open() || off_type(pos) < 0) return no_position;
  const uint64_t target = static_cast<uint64_t>(off_type(pos));
  const uint64_t held = static_cast<uint64_t>(egptr() - eback());
  // Only gptr moves, and the file is not touched. A target equal to the window's end is allowed,
  // because the next refill starts exactly there.
  if (target >= base_ && target <= base_ + held) {
    setg(eback(), eback() + (target - base_), egptr());
    return pos;
  }
  if (file_.pubseekpos(pos, std::ios::in) == no_position) return no_position;
  // Changed only once the file has moved, so base_ and the window survive a failed seek. The
  // emptied area makes the next underflow add 0 and read from target.
  base_ = target;
  setg(window_.get(), window_.get(), window_.get());
  return pos;
}
