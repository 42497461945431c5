// The comment line of an extended XYZ frame: key=value pairs, among them
// Lattice="a1x a1y a1z a2x ... a3z" (the cell), pbc="T T F" and
// Properties=species:S:1:pos:R:3:forces:R:3 (the columns of the atom lines,
// by name, type S, I, R or L, and count).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "molecule/frame_source.h"

namespace vexil::molecule {

class XyzComment {
  public:
    // Throws InputError at `at` for a Properties or Lattice value that
    // cannot be read.
    XyzComment(const Place& at, std::string_view line);

    // The key=value pairs (a plain comment: "comment" and the line).
    const std::vector<std::pair<std::string, std::string>>& data() const { return data_; }
    const std::optional<Cell>& cell() const { return cell_; }
    // The atom lines are "element x y z" with nothing to keep after them.
    bool plain() const { return plain_; }
    // One atom line read by the Properties: the element, the position, and
    // the other columns into `m`'s fields by their names ("forces_0",
    // "forces_1", ... for a property of several columns).
    void atom(const Place& at, std::string_view line, std::vector<std::string_view>& words, Molecule& m,
              FrameBuilder& frame) const;

  private:
    struct Property {
        std::string name;
        char type;  // S, I, R, L
        int count;
        int first;  // its first word on the atom line
    };
    std::vector<std::pair<std::string, std::string>> data_;
    std::optional<Cell> cell_;
    std::vector<Property> properties_;
    int species_ = -1, z_ = -1, pos_ = -1, words_ = 0;
    bool plain_ = true;
};

}  // namespace vexil::molecule
