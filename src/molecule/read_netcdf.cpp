// Amber's NetCDF trajectory, through libnetcdf: dimensions frame, atom and
// spatial; coordinates (frame, atom, spatial) in ångströms, scaled by their
// scale_factor when they have one; cell_lengths and cell_angles (degrees)
// per frame when the box is kept.  libnetcdf's soname is the one Debian's
// libnetcdf-dev builds against (19), else the unversioned name.
#include <dlfcn.h>
#include <netcdf.h>

#include <stdexcept>
#include <type_traits>

#include "molecule/positions.h"
#include "molecule/read.h"

namespace vexil::molecule {

namespace {

// libnetcdf, loaded when the first NetCDF file is read rather than at the
// program's start: linked in, it and HDF5 would cost every run some 10 MB.
struct Libraries {
    // Each pointer takes its type from the prototype in netcdf.h; decltype does not evaluate its
    // operand, so naming the function here adds no link dependency. The leading :: picks the
    // library's function over the member of the same name.
    decltype(&::nc_open) nc_open;
    decltype(&::nc_close) nc_close;
    decltype(&::nc_inq_attlen) nc_inq_attlen;
    decltype(&::nc_get_att_text) nc_get_att_text;
    decltype(&::nc_inq_dimid) nc_inq_dimid;
    decltype(&::nc_inq_dimlen) nc_inq_dimlen;
    decltype(&::nc_inq_varid) nc_inq_varid;
    decltype(&::nc_inq_varndims) nc_inq_varndims;
    decltype(&::nc_get_att_float) nc_get_att_float;
    decltype(&::nc_get_vara_float) nc_get_vara_float;
    decltype(&::nc_get_vara_double) nc_get_vara_double;
    decltype(&::nc_strerror) nc_strerror;
};

// The static is filled on the first call and returned by every later one. If the loading throws,
// it stays uninitialised and the next call tries again. The handle is never closed, since the
// pointers lead into the library.
const Libraries& lib() {
    static const Libraries loaded = [] {
        Libraries l{};
        void* handle = dlopen("libnetcdf.so.19", RTLD_NOW | RTLD_LOCAL);
        if (!handle) handle = dlopen("libnetcdf.so", RTLD_NOW | RTLD_LOCAL);
        if (!handle) throw std::runtime_error(std::string("cannot load libnetcdf: ") + dlerror());
        // Looks up one symbol and casts it to the type of the member it fills; a missing symbol
        // fails here, not at its first use.
        auto load = [&](auto& into, const char* name) {
            void* f = dlsym(handle, name);
            if (!f) throw std::runtime_error(std::string("libnetcdf lacks ") + name);
            into = reinterpret_cast<std::remove_reference_t<decltype(into)>>(f);
        };
        load(l.nc_open, "nc_open");
        load(l.nc_close, "nc_close");
        load(l.nc_inq_attlen, "nc_inq_attlen");
        load(l.nc_get_att_text, "nc_get_att_text");
        load(l.nc_inq_dimid, "nc_inq_dimid");
        load(l.nc_inq_dimlen, "nc_inq_dimlen");
        load(l.nc_inq_varid, "nc_inq_varid");
        load(l.nc_inq_varndims, "nc_inq_varndims");
        load(l.nc_get_att_float, "nc_get_att_float");
        load(l.nc_get_vara_float, "nc_get_vara_float");
        load(l.nc_get_vara_double, "nc_get_vara_double");
        load(l.nc_strerror, "nc_strerror");
        return l;
    }();
    return loaded;
}

// The constructor checks the file's layout and keeps the ids and sizes it finds; next() then reads
// one frame per call with them.
class NetcdfSource : public PositionSource {
  public:
    NetcdfSource(const std::string& path, const std::string& name) : name_(name) {
        try {
            // Called first for its failure alone, so that a library that won't load is reported as
            // an InputError under this file's name.
            lib();
        } catch (const std::runtime_error& e) {
            fail(e.what());
        }
        check(lib().nc_open(path.c_str(), NC_NOWRITE, &file_.id), "cannot open it as NetCDF");
        // Set only after nc_open succeeds, so that a failed open leaves nothing to close.
        file_.open = true;
        id_ = file_.id;
        std::size_t length = 0;
        if (lib().nc_inq_attlen(id_, NC_GLOBAL, "Conventions", &length) != NC_NOERR || length == 0)
            fail("not an Amber trajectory: no Conventions attribute");
        // Sized from the attribute's length, because nc_get_att_text writes no terminating null.
        std::string conventions(length, '\0');
        check(lib().nc_get_att_text(id_, NC_GLOBAL, "Conventions", conventions.data()), "cannot read Conventions");
        if (conventions.find("AMBER") == std::string::npos)
            fail("not an Amber trajectory: its Conventions are '" + conventions + "'");
        frames_ = dimension("frame");
        atoms_ = dimension("atom");
        if (dimension("spatial") != 3) fail("the spatial dimension is not 3");
        check(lib().nc_inq_varid(id_, "coordinates", &coordinates_), "no coordinates");
        int dims = 0;
        check(lib().nc_inq_varndims(id_, coordinates_, &dims), "cannot read the coordinates' shape");
        if (dims != 3) fail("the coordinates are not (frame, atom, spatial)");
        float factor = 1;
        // A missing attribute is no error: scale_ stays 1.
        if (lib().nc_get_att_float(id_, coordinates_, "scale_factor", &factor) == NC_NOERR) scale_ = factor;
        // Both variables must exist, or frames are given no cell.
        cell_ = lib().nc_inq_varid(id_, "cell_lengths", &lengths_) == NC_NOERR &&
                lib().nc_inq_varid(id_, "cell_angles", &angles_) == NC_NOERR;
    }

    bool next(Positions* out) override {
        if (frame_ >= frames_) return false;
        // Counted before the test of out, so a null out skips the frame without reading it.
        const std::size_t f = frame_++;
        if (!out) return true;
        buffer_.resize(atoms_ * 3);
        // One whole frame as a slab: for f = 4 and 100 atoms, start {4, 0, 0} and count {1, 100,
        // 3} fill 300 floats, ordered x, y, z atom by atom.
        const std::size_t start[3] = {f, 0, 0}, count[3] = {1, atoms_, 3};
        check(lib().nc_get_vara_float(id_, coordinates_, start, count, buffer_.data()), "cannot read the coordinates");
        out->xyz.resize(buffer_.size());
        for (std::size_t i = 0; i < buffer_.size(); ++i) out->xyz[i] = static_cast<double>(buffer_[i]) * scale_;
        // Clears what an earlier frame may have left in a reused Positions.
        out->cell.reset();
        if (cell_) {
            double l[3], a[3];
            const std::size_t s2[2] = {f, 0}, c2[2] = {1, 3};
            check(lib().nc_get_vara_double(id_, lengths_, s2, c2, l), "cannot read the cell lengths");
            check(lib().nc_get_vara_double(id_, angles_, s2, c2, a), "cannot read the cell angles");
            out->cell = simulation_box(l[0], l[1], l[2], a[0], a[1], a[2]);
        }
        return true;
    }

  private:
    // The length of a dimension the file must have; a missing one throws.
    std::size_t dimension(const char* what) {
        int dim = 0;
        std::size_t n = 0;
        check(lib().nc_inq_dimid(id_, what, &dim), std::string("no ") + what + " dimension");
        check(lib().nc_inq_dimlen(id_, dim, &n), std::string("cannot read the ") + what + " dimension");
        return n;
    }
    void check(int status, const std::string& what) const {
        if (status != NC_NOERR) fail(what + " (" + lib().nc_strerror(status) + ")");
    }
    [[noreturn]] void fail(const std::string& what) const { throw InputError(name_, 0, what); }

    // Closed however the constructor ends.
    struct File {
        int id = 0;
        bool open = false;
        // If the constructor throws, ~NetcdfSource does not run, but members already built are
        // destroyed, and this one closes the file.
        ~File() {
            if (open) lib().nc_close(id);
        }
    };

    std::string name_;
    File file_;
    int id_ = 0;
    // frame_ is the next frame to read, from 0; at frames_ the source is at its end.
    std::size_t frames_ = 0, atoms_ = 0, frame_ = 0;
    int coordinates_ = 0, lengths_ = 0, angles_ = 0;
    bool cell_ = false;
    double scale_ = 1.0;
    // Kept between calls so that its memory is reused from frame to frame.
    std::vector<float> buffer_;
};

}  // namespace

// The path opens the file; the name appears in its error messages.
std::unique_ptr<PositionSource> netcdf_positions(const std::string& path, const std::string& name) {
    return std::make_unique<NetcdfSource>(path, name);
}

}  // namespace vexil::molecule
