// What the format tests share: the test data folder, a scratch folder of
// the test's own, a file or text read as vexil render reads it, the
// formula of a molecule, and the message of the input error a read throws.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "molecule/bonds.h"
#include "molecule/elements.h"
#include "molecule/input_file.h"
#include "molecule/read.h"

namespace format_files {

namespace vm = vexil::molecule;
using vm::Format;
using vm::InputError;

inline std::string data(const std::string& name) { return std::string(VEXIL_MOLECULE_DATA) + "/" + name; }

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A scratch folder of the test's own.
class Scratch {
  public:
    Scratch() {
        std::string pattern = testing::TempDir() + "vexil_formats_XXXXXX";
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    ~Scratch() { std::filesystem::remove_all(dir_); }
    const std::string& dir() const { return dir_; }
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

  private:
    std::string dir_;
};

// Frame `frame` of a file, its format from its name or content, with the
// distance bonds added as vexil render adds them.
inline vm::Molecule read_file(const std::string& path, long frame = 0, vm::ReadOptions options = {},
                       std::vector<std::string>* notes = nullptr) {
    vm::InputFile input(path, std::nullopt);
    vm::FrameReader reader(input.stream(), path, input.format(), options);
    for (long k = 0; k < frame; ++k) EXPECT_TRUE(reader.skip());
    vm::Molecule m;
    EXPECT_TRUE(reader.next(m)) << path;
    vm::add_distance_bonds(m);
    if (notes) *notes = reader.notes();
    return m;
}

inline vm::Molecule read_text(Format format, const std::string& text, vm::ReadOptions options = {}, long frame = 0) {
    std::istringstream in(text);
    return vm::read_frame(in, "in", format, frame, options);
}

// "H9 C3 N1 O3": the element counts in order of atomic number.
inline std::string formula(const vm::Molecule& m) {
    std::map<int, int> counts;
    for (const auto& a : m.atoms) ++counts[a.number];
    std::string out;
    for (auto [z, n] : counts) out += (out.empty() ? "" : " ") + std::string(vexil::elements::symbol(z)) + std::to_string(n);
    return out;
}

inline std::string reason(const std::function<void()>& f) {
    try {
        f();
    } catch (const InputError& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace format_files
