// CHARMM's binary trajectory, also written by NAMD: Fortran records (each
// framed by its length in 4 bytes, in the writer's byte order) - the header
// ("CORD" and 20 control words), the titles, the atom count, the indices of
// the free atoms when some are fixed - then per frame the unit cell (six
// doubles: a, gamma, b, beta, alpha, c, angles in degrees or as cosines)
// when the header says so, and the x, y and z records in ångströms (of the
// free atoms only after the first frame when atoms are fixed).
#include <cmath>

#include "molecule/binary.h"
#include "molecule/positions.h"

namespace vexil::molecule {

namespace {

class DcdSource : public PositionSource {
  public:
    DcdSource(std::istream& in, const std::string& name) : in_(in, name) { header(); }

    bool next(Positions* out) override {
        if (in_.at_end()) return false;
        const std::size_t n = static_cast<std::size_t>(atoms_);
        const bool all = frames_ == 0 || free_.empty();
        const std::size_t stored = all ? n : free_.size();
        std::optional<Cell> cell;
        if (has_cell_) {
            record(raw_, "the unit cell");
            if (raw_.size() != 48) in_.fail("a unit cell record of " + std::to_string(raw_.size()) + " bytes, not 48");
            double u[6];
            for (int k = 0; k < 6; ++k) u[k] = load_f64(raw_.data() + 8 * k, big_);
            double alpha = u[4], beta = u[3], gamma = u[1];
            // Newer CHARMM writes the angles' cosines.
            if (std::fabs(alpha) <= 1 && std::fabs(beta) <= 1 && std::fabs(gamma) <= 1) {
                const double degrees = 180.0 / M_PI;
                alpha = std::acos(alpha) * degrees;
                beta = std::acos(beta) * degrees;
                gamma = std::acos(gamma) * degrees;
            }
            cell = simulation_box(u[0], u[2], u[5], alpha, beta, gamma);
        }
        for (int k = 0; k < 3; ++k) {
            static const char* kWhat[] = {"the x coordinates", "the y coordinates", "the z coordinates"};
            record(raw_, kWhat[k]);
            if (raw_.size() != 4 * stored)
                in_.fail(std::string(kWhat[k]) + " of frame " + std::to_string(frames_) + ": " +
                         std::to_string(raw_.size()) + " bytes for " + std::to_string(stored) + " atoms");
            if (first_.empty()) first_.assign(3 * n, 0.0);  // once the file has shown that it holds them
            for (std::size_t i = 0; i < stored; ++i) {
                const std::size_t atom = all ? i : free_[i];
                first_[3 * atom + k] = static_cast<double>(load_f32(raw_.data() + 4 * i, big_));
            }
        }
        if (four_d_) record(raw_, "the fourth dimension");
        ++frames_;
        if (out) {
            out->xyz = first_;
            out->cell = cell;
        }
        return true;
    }

    std::optional<LinePlace> place() override { return LinePlace{static_cast<std::int64_t>(in_.offset()), 0}; }
    void go_to(const LinePlace& at, long frame) override {
        in_.go_to(static_cast<std::uint64_t>(at.byte));
        frames_ = frame;
    }

  private:
    void header() {
        unsigned char marker[4];
        in_.bytes(marker, 4, "the header");
        if (load_u32(marker, false) == 84) big_ = false;
        else if (load_u32(marker, true) == 84) big_ = true;
        else in_.fail("not a DCD file: it does not start with an 84-byte header record");
        unsigned char h[84];
        in_.bytes(h, 84, "the header");
        end_marker(84, "the header");
        if (std::string_view(reinterpret_cast<char*>(h), 4) != "CORD")
            in_.fail("not a DCD file of coordinates: the header does not start with CORD");
        auto control = [&](int k) { return static_cast<int32_t>(load_u32(h + 4 + 4 * k, big_)); };
        const int32_t fixed = control(8);
        const bool charmm = control(19) != 0;
        has_cell_ = charmm && control(10) != 0;
        four_d_ = charmm && control(11) != 0;
        record(raw_, "the titles");
        record(raw_, "the atom count");
        if (raw_.size() != 4) in_.fail("the atom count record is " + std::to_string(raw_.size()) + " bytes, not 4");
        atoms_ = static_cast<int32_t>(load_u32(raw_.data(), big_));
        if (atoms_ < 0) in_.fail("negative atom count");
        if (fixed < 0 || fixed > atoms_) in_.fail("the count of fixed atoms is out of range");
        if (fixed > 0) {
            record(raw_, "the free atoms");
            const std::size_t count = static_cast<std::size_t>(atoms_ - fixed);
            if (raw_.size() != 4 * count) in_.fail("the free atoms' record does not fit the counts");
            free_.resize(count);
            for (std::size_t i = 0; i < count; ++i) {
                const int32_t index = static_cast<int32_t>(load_u32(raw_.data() + 4 * i, big_));
                if (index < 1 || index > atoms_) in_.fail("a free atom's index is out of range");
                free_[i] = static_cast<std::size_t>(index - 1);
            }
        }
    }

    void record(std::vector<unsigned char>& into, const char* what) {
        unsigned char marker[4];
        in_.bytes(marker, 4, what);
        const uint32_t size = load_u32(marker, big_);
        in_.bytes(into, size, what);
        end_marker(size, what);
    }

    void end_marker(uint32_t size, const char* what) {
        unsigned char marker[4];
        in_.bytes(marker, 4, what);
        if (load_u32(marker, big_) != size) in_.fail(std::string("the record of ") + what + " ends with another length");
    }

    BinaryInput in_;
    bool big_ = false, has_cell_ = false, four_d_ = false;
    int32_t atoms_ = 0;
    std::vector<std::size_t> free_;
    std::vector<double> first_;  // every atom's last position
    std::vector<unsigned char> raw_;
    long frames_ = 0;
};

}  // namespace

std::unique_ptr<PositionSource> dcd_positions(std::istream& in, const std::string& name) {
    return std::make_unique<DcdSource>(in, name);
}

}  // namespace vexil::molecule
