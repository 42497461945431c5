// GROMACS's full-precision trajectory: each frame an XDR header - magic
// 1993, the version string, the byte sizes of the blocks that follow, the
// atom count, step and time - then the box, virial and pressure (3 x 3),
// positions, velocities and forces, each present when its size is not zero,
// in single or double precision (told by the sizes).  Frames that hold no
// positions (velocities or forces alone) are passed over.
#include "molecule/binary.h"
#include "molecule/positions.h"

namespace vexil::molecule {

namespace {

constexpr int kMagic = 1993;
constexpr double kAngstromsPerNm = 10.0;

class TrrSource : public PositionSource {
  public:
    TrrSource(std::istream& in, const std::string& name) : in_(in, name) {}

    bool next(Positions* out) override {
        while (!in_.at_end()) {
            if (frame(out)) return true;
        }
        return false;
    }

    std::optional<LinePlace> place() override { return LinePlace{static_cast<std::int64_t>(in_.offset()), 0}; }
    void go_to(const LinePlace& at, long frame) override {
        in_.go_to(static_cast<std::uint64_t>(at.byte));
        frames_ = frame;
    }

  private:
    // One frame of the file; false when it has no positions.
    bool frame(Positions* out) {
        const std::string which = "frame " + std::to_string(frames_++);
        const int32_t magic = in_.xdr_int("a frame's header");
        if (magic != kMagic)
            in_.fail(which + " does not start with the TRR magic number 1993 (found " + std::to_string(magic) + ")");
        const int32_t version_size = in_.xdr_int("a frame's header");
        const int32_t string_size = in_.xdr_int("a frame's header");
        if (version_size < 0 || version_size > 128 || string_size < 0 || string_size > 128)
            in_.fail(which + ": a version string of absurd length");
        in_.skip((static_cast<std::size_t>(string_size) + 3) & ~std::size_t(3), "the version string");
        int32_t sizes[13];  // ir, e, box, vir, pres, top, sym, x, v, f, natoms, step, nre
        for (int32_t& s : sizes) s = in_.xdr_int("a frame's header");
        const int32_t box = sizes[2], vir = sizes[3], pres = sizes[4], x = sizes[7], v = sizes[8], f = sizes[9];
        const int32_t atoms = sizes[10];
        for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10})
            if (sizes[k] < 0) in_.fail(which + ": a negative size in the header");
        const int64_t n3 = 3 * int64_t(atoms);
        int real = 0;  // bytes of a number
        if (box) real = box / 9;
        else if (x && atoms) real = static_cast<int>(x / n3);
        else if (v && atoms) real = static_cast<int>(v / n3);
        else if (f && atoms) real = static_cast<int>(f / n3);
        if (real == 0 && !box && !vir && !pres && !x && !v && !f) real = 4;
        if (real != 4 && real != 8) in_.fail(which + ": the block sizes are neither single nor double precision");
        if ((box && box != 9 * real) || (vir && vir != 9 * real) || (pres && pres != 9 * real) ||
            (x && x != n3 * real) || (v && v != n3 * real) || (f && f != n3 * real))
            in_.fail(which + ": a block's size does not fit the atom count");
        number(real);  // time
        number(real);  // lambda
        double cell[9] = {};
        for (double& c : cell) c = box ? number(real) * kAngstromsPerNm : 0.0;
        in_.skip(static_cast<std::size_t>(vir) + static_cast<std::size_t>(pres), "the virial and pressure");
        if (!x) {
            in_.skip(static_cast<std::size_t>(v) + static_cast<std::size_t>(f), "the velocities and forces");
            return false;
        }
        if (out) {
            out->cell = box ? simulation_box(cell) : std::nullopt;
            in_.bytes(raw_, static_cast<std::size_t>(x), "the positions");
            out->xyz.resize(static_cast<std::size_t>(n3));
            for (int64_t i = 0; i < n3; ++i) {
                const unsigned char* p = raw_.data() + i * real;
                out->xyz[i] = (real == 4 ? static_cast<double>(load_f32(p, true)) : load_f64(p, true)) * kAngstromsPerNm;
            }
        } else {
            in_.skip(static_cast<std::size_t>(x), "the positions");
        }
        in_.skip(static_cast<std::size_t>(v) + static_cast<std::size_t>(f), "the velocities and forces");
        return true;
    }

    double number(int real) { return real == 4 ? static_cast<double>(in_.xdr_float("a number")) : in_.xdr_double("a number"); }

    BinaryInput in_;
    std::vector<unsigned char> raw_;
    long frames_ = 0;
};

}  // namespace

std::unique_ptr<PositionSource> trr_positions(std::istream& in, const std::string& name) {
    return std::make_unique<TrrSource>(in, name);
}

}  // namespace vexil::molecule
