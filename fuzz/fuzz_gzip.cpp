// Any bytes as an input file: gzip inflated when they start as gzip does,
// the format told from the content, then read by that format's reader.
#include <sys/mman.h>
#include <unistd.h>

#include "fuzz_molecule.h"
#include "molecule/input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("vexil-fuzz", 0);
    if (fd < 0) std::abort();
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    try {
        vexil::molecule::InputFile input("/proc/self/fd/" + std::to_string(fd), std::nullopt, "fuzz");
        fuzz::read_all(input.stream(), input.format(), size);
        if (input.rewind()) fuzz::read_all(input.stream(), input.format(), size + 1);
    } catch (const vexil::molecule::InputError&) {
    }
    close(fd);
    return 0;
}
