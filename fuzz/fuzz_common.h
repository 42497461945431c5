// Shared helpers of the fuzz targets: the readers take file names, so each
// input is written to a file in memory and the reader is called in-process.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "classic/driver/console.h"
#include "classic/driver/run.h"
#include "classic/scene/scene.h"

namespace fuzz {

// A file holding exactly the given bytes, reachable by name.
class MemFile {
  public:
    MemFile(const uint8_t* data, size_t size) {
        fd_ = memfd_create("vexil-fuzz", 0);
        if (fd_ < 0) std::abort();
        size_t done = 0;
        while (done < size) {
            ssize_t n = write(fd_, data + done, size - done);
            if (n <= 0) std::abort();
            done += static_cast<size_t>(n);
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemFile() { close(fd_); }
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;
    const std::string& path() const { return path_; }

  private:
    int fd_ = -1;
    std::string path_;
};

// Console output goes nowhere while fuzzing.
inline void quiet() {
    static std::FILE* sink = std::fopen("/dev/null", "w");
    vexil::console = sink;
}

}  // namespace fuzz
