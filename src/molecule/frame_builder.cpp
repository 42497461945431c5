#include <algorithm>

#include "molecule/bond_orders.h"
#include "molecule/frame_source.h"

namespace vexil::molecule {

FrameBuilder::FrameBuilder(Molecule* out, const ReadOptions& options)
    : out_(out), no_hydrogens_(options.no_hydrogens), no_water_(options.no_water) {
    if (!out_) return;
    out_->atoms.clear();
    out_->bonds.clear();
    out_->bond_orders.clear();
    out_->image_bonds.clear();
    out_->bonds_listed.clear();
    out_->fields = {};
    out_->data.clear();
    out_->cell.reset();
    if (options.left_out) *options.left_out = {};
    left_out_ = options.left_out;
}

void FrameBuilder::expect(long count) {
    // The count is only what the file claims: room for more atoms than this
    // is made as they are read.
    constexpr long kMostReserved = long(1) << 14;
    if (out_ && count > 0) out_->atoms.reserve(static_cast<std::size_t>(std::min(count, kMostReserved)));
}

uint32_t FrameBuilder::atom(int number, double x, double y, double z, bool water) {
    const std::size_t file_index = file_atoms_++;
    if (!out_) return kDropped;
    const bool drop = (no_hydrogens_ && number == 1) || (no_water_ && water);
    if (drop && kept_.empty()) {
        // The first dropped atom: from here on the file's indices need a map.
        kept_.resize(file_index);
        for (std::size_t i = 0; i < file_index; ++i) kept_[i] = static_cast<uint32_t>(i);
    }
    if (drop && left_out_) ++(number == 1 && no_hydrogens_ ? left_out_->hydrogens : left_out_->water);
    uint32_t index = kDropped;
    if (!drop) {
        index = static_cast<uint32_t>(out_->atoms.size());
        out_->atoms.push_back({number, x, y, z});
    }
    if (!kept_.empty() || drop) kept_.push_back(index);
    return index;
}

void FrameBuilder::atoms(std::vector<Atom>&& atoms) {
    if (out_ && out_->atoms.empty() && !no_hydrogens_ && kept_.empty()) {
        // The frame's first atoms, none dropped: they are the frame's.
        file_atoms_ += atoms.size();
        out_->atoms = std::move(atoms);
    } else {
        for (const Atom& a : atoms) atom(a.number, a.x, a.y, a.z);
    }
    atoms = {};
}

uint32_t FrameBuilder::kept(std::size_t file_index) const {
    if (!out_ || file_index >= file_atoms_) return kDropped;
    return kept_.empty() ? static_cast<uint32_t>(file_index) : kept_[file_index];
}

void FrameBuilder::bond(uint32_t a, uint32_t b, uint8_t order) {
    if (!out_ || a == kDropped || b == kDropped || a == b) return;
    out_->bonds.push_back({std::min(a, b), std::max(a, b)});
    // The orders are kept only once the file gives one.
    std::vector<uint8_t>& orders = out_->bond_orders;
    if (order != kOrderUnknown || !orders.empty()) {
        orders.resize(out_->bonds.size() - 1, kOrderUnknown);
        orders.push_back(order);
    }
}

void FrameBuilder::listed(uint32_t a) {
    if (!out_ || a == kDropped) return;
    // Sized from the atoms read so far, and grown as more are read.
    if (out_->bonds_listed.size() <= a) out_->bonds_listed.resize(out_->atoms.size(), false);
    out_->bonds_listed[a] = true;
}

void FrameBuilder::all_listed() {
    if (out_) out_->bonds_listed.assign(out_->atoms.size(), true);
}

namespace {

// Moves the rows of the kept atoms to their frame indices and cuts the
// column to the frame's atoms.
template <class T>
void keep_rows(std::vector<T>& column, const std::vector<uint32_t>& kept, std::size_t atoms) {
    if (column.empty()) return;
    for (std::size_t i = 0; i < kept.size() && i < column.size(); ++i)
        if (kept[i] != FrameBuilder::kDropped && kept[i] != i) column[kept[i]] = std::move(column[i]);
    column.resize(atoms);
}

}  // namespace

void FrameBuilder::keep_fields() {
    const std::size_t n = out_->atoms.size();
    out_->fields.each_column([&](auto& column) { keep_rows(column, kept_, n); });
}

void FrameBuilder::finish() {
    if (!out_) return;
    if (!kept_.empty() && !out_->fields.empty()) keep_fields();
    if (!out_->bonds_listed.empty()) out_->bonds_listed.resize(out_->atoms.size(), false);
    sort_bonds(out_->bonds, out_->bond_orders);
    kept_.clear();
    kept_.shrink_to_fit();
}

}  // namespace vexil::molecule
