// gzip-compressed input inflated as it is read, through zlib (from a file
// on a thread of its own, a few chunks ahead of the reader): memory stays
// that of a few buffers whatever the size of the file.
#pragma once

#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

namespace vexil::molecule {

// Up to `n` bytes from `source`, no more than one read of its own source
// brings in: from a pipe, what its writer has written so far, so that
// nothing waits for a block to fill.  0 at the end.
std::streamsize read_some(std::streambuf* source, char* to, std::streamsize n);

// The two bytes every gzip member starts with.
bool gzip_magic(std::string_view head);

// The inflated bytes of the gzip data read from `source` (members one after
// another, as `cat a.gz b.gz` makes them, are one stream).  Data that is
// not gzip, cut short or corrupt throws InputError naming `name` when the
// reader comes to it.  Seeking back to the first byte starts again (when
// the source can seek); other seeks are refused, so readers treat it as a
// pipe.  A source that can seek is read only by the inflating thread once
// reading has begun.
class GzipBuffer : public std::streambuf {
  public:
    GzipBuffer(std::streambuf* source, std::string name);
    ~GzipBuffer() override;
    GzipBuffer(const GzipBuffer&) = delete;
    GzipBuffer& operator=(const GzipBuffer&) = delete;

  protected:
    int_type underflow() override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vexil::molecule
