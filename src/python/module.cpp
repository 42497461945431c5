// vexil._core: the renderer of `vexil render` for Python.  The pure-Python
// package (vexil/__init__.py) turns keywords into the command's words and
// molecules of other libraries into arrays; this part parses, checks,
// traces and writes, with the GIL released while it traces.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cerrno>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "image/video.h"
#include "molecule/read.h"
#include "python/arrays.h"
#include "python/camera.h"
#include "python/keywords.h"
#include "render/cli/options.h"
#include "python/released.h"
#include "render/run/animation.h"
#include "render/run/cell_frames.h"
#include "render/run/draw.h"
#include "render/run/failure.h"
#include "render/run/frames.h"
#include "render/run/memory_picture.h"
#include "render/run/volume_run.h"
#include "render/label/text.h"
#include "volume/grid.h"

namespace py = pybind11;

namespace vexil::python {

namespace {

using render::MemoryPicture;
using render::Settings;

// Each drawing call turns its keywords into Settings before anything is read or drawn, so a bad
// keyword costs no work. Numpy data is then converted while the GIL is held, and the tracing goes
// to run_released, which gives it up. A single picture comes back from traced as an Image, whose
// pixels Python reads in place through the buffer protocol; render_frames instead writes its
// pictures or movie to disk and returns the names. Notes become Python warnings only after the
// tracing, when the GIL is held again. Failures travel as C++ exceptions to translate, which the
// module registers first.
struct Image {
    MemoryPicture picture;
};

// Carries over the settings that filter atoms, so that a molecule given as arrays goes through the
// choices on hydrogens, water and disorder in molecule_from_arrays.
molecule::ReadOptions read_options(const Settings& o) {
    molecule::ReadOptions r;
    r.no_hydrogens = o.input.no_hydrogens;
    r.no_water = o.input.no_water;
    r.disorder = o.input.disorder;
    r.disorder_group = o.input.disorder_group;
    return r;
}

// Writes a shape as Python prints a tuple, for error messages: a 5 x 3 array gives "(5,3)", and an
// array without dimensions "()".
std::string shape_text(const py::array& a) {
    std::string text = "(";
    // A single dimension keeps its trailing comma, "(5,)", as a Python tuple of one does; with
    // more dimensions the comma comes only between them.
    for (py::ssize_t i = 0; i < a.ndim(); ++i) text += std::to_string(a.shape(i)) + (a.ndim() == 1 || i + 1 < a.ndim() ? "," : "");
    return text + ")";
}

// (numbers, positions, bonds, bonds_complete, residues, cell, pbc,
// cell_by_default[, orders]) as the package makes them: numbers an int64
// array or a list of str, positions a C-contiguous float64 array, bonds an
// int64 array or None, residues a list of str or None, cell a float64 array
// of 3, 6 or 9 numbers or None, pbc three bools, orders a uint8 array (one
// per bond) or None.
// Per-atom columns from {name: values}: "name", "resname", "resid",
// "icode" and "chain" are the atoms' own; any other is a number per atom
// (a float64 array, NaN for none) or a text per atom (a list of str).
void fields_from(py::handle given, molecule::AtomFields& f) {
    for (auto [key, values] : given.cast<py::dict>()) {
        const std::string name = py::str(key).cast<std::string>();
        const auto texts = [&] { return values.cast<std::vector<std::string>>(); };
        // The names of the atoms' own columns are tested before the type of the values, so these
        // columns never end up among the free ones, whether they come as a list or as an array.
        if (name == "name") {
            f.names = texts();
        } else if (name == "resname") {
            f.residue_names = texts();
        } else if (name == "chain") {
            f.chains = texts();
        } else if (name == "icode") {
            // An insertion code is one character: an empty text becomes a blank, and a longer one
            // keeps only its first byte. Codes are appended, not assigned, so the column must
            // start empty.
            for (const std::string& t : texts()) f.insertion_codes.push_back(t.empty() ? ' ' : t[0]);
        } else if (name == "resid") {
            f.residue_numbers = values.cast<std::vector<int>>();
        } else if (py::isinstance<py::array>(values)) {
            // The cast converts other element types to double and makes the data contiguous, which
            // lets it be copied as one run from data() to data() + size(). An integer array thus
            // becomes a column of doubles.
            const auto v = values.cast<py::array_t<double, py::array::c_style | py::array::forcecast>>();
            f.number_column(name).assign(v.data(), v.data() + v.size());
        } else {
            f.text_column(name) = texts();
        }
    }
}

// Checks the shapes and gathers pointers to the data in an AtomArrays, without copying arrays that
// already have the wanted type and layout; molecule_from_arrays then builds the molecule. It reads
// Python objects throughout, so the GIL must be held. render_frames calls it anew for an item on
// each pass over its frames.
molecule::Molecule molecule_from_parts(py::handle parts, const Settings& o) {
    const auto items = parts.cast<py::tuple>();
    // The last two items may be left out: 8 items bring neither orders nor fields, 9 bring orders,
    // 10 both. Fields without orders therefore need None in the ninth place.
    if (items.size() < 8 || items.size() > 10)
        throw py::type_error("a molecule is (numbers, positions, bonds, bonds_complete, residues, cell, pbc, "
                             "cell_by_default, orders, fields)");
    // This holds only views and pointers into the arrays and lists below. Those are declared at
    // the level of the function, not inside the branches that fill them, because they must live
    // until molecule_from_arrays has returned.
    AtomArrays a;
    std::vector<std::string> symbols, residues;
    py::array_t<int64_t, py::array::c_style> numbers, bonds;
    // The test is on the element type, so only an int64 array counts as atomic numbers; an array
    // of another type goes to the other branch and is read as a sequence of str.
    if (py::isinstance<py::array_t<int64_t>>(items[0])) {
        numbers = items[0].cast<py::array_t<int64_t, py::array::c_style>>();
        if (numbers.ndim() != 1) throw py::value_error("numbers: want one element per atom, not an array of " +
                                                       std::to_string(numbers.ndim()) + " dimensions");
        a.numbers = {numbers.data(), static_cast<size_t>(numbers.size())};
    } else {
        symbols = items[0].cast<std::vector<std::string>>();
        a.symbols = &symbols;
    }
    const auto positions = items[1].cast<py::array_t<double, py::array::c_style>>();
    // The shape is checked before the array is flattened: 5 atoms have the shape (5,3) and pass on
    // as 15 numbers, atom i starting at number 3i. A flat array of 15 numbers is refused.
    if (positions.ndim() != 2 || positions.shape(1) != 3)
        throw py::value_error("positions: want N x 3 coordinates, not an array of shape " + shape_text(positions));
    a.positions = {positions.data(), static_cast<size_t>(positions.size())};
    if (!items[2].is_none()) {
        bonds = items[2].cast<py::array_t<int64_t, py::array::c_style>>();
        // An empty array passes whatever its shape, since an empty list turned into an array has
        // the shape (0,) and not (0,2). For M bonds the view holds 2M indices.
        if (bonds.size() > 0 && (bonds.ndim() != 2 || bonds.shape(1) != 2))
            throw py::value_error("bonds: want M x 2 atom indices");
        a.bonds = {bonds.data(), static_cast<size_t>(bonds.size())};
    }
    a.bonds_complete = items[3].cast<bool>();
    if (!items[4].is_none()) {
        residues = items[4].cast<std::vector<std::string>>();
        a.residues = &residues;
    }
    // The cell stays empty for None. Its numbers are passed on flat, so 3 x 3 and 9 numbers in a
    // row look the same from here on; their count is not checked at this point.
    py::array_t<double, py::array::c_style> cell;
    if (!items[5].is_none()) {
        cell = items[5].cast<py::array_t<double, py::array::c_style>>();
        a.cell = {cell.data(), static_cast<size_t>(cell.size())};
    }
    const auto pbc = items[6].cast<std::vector<bool>>();
    if (pbc.size() != 3) throw py::value_error("pbc: want 3 flags, one per cell vector");
    a.pbc = {pbc[0], pbc[1], pbc[2]};
    a.cell_by_default = items[7].cast<bool>();
    py::array_t<uint8_t, py::array::c_style> orders;
    if (items.size() >= 9 && !items[8].is_none()) {
        orders = items[8].cast<py::array_t<uint8_t, py::array::c_style>>();
        // The bonds are counted here by their indices, two to a bond: 4 orders need 8 indices.
        // Where bonds is None the view is empty, so only an empty array of orders passes.
        if (2 * static_cast<size_t>(orders.size()) != a.bonds.size())
            throw py::value_error("bond orders: want one per bond");
        a.orders = {orders.data(), static_cast<size_t>(orders.size())};
    }
    if (items.size() == 10 && !items[9].is_none()) fields_from(items[9], a.fields);
    return molecule_from_arrays(a, read_options(o));
}

// The command's note on bonds left out, as a Python warning.
void warn_unbonded(std::size_t unbonded, const std::string& where) {
    if (unbonded == 0) return;
    const std::string note = where + render::unbonded_note(unbonded);
    // Level 2 places the warning in the caller of the Python code that called this module, since
    // C++ has no Python frame of its own. A nonzero result means that a warning filter turned the
    // warning into an exception; it is already set in the interpreter and must be thrown on from
    // here.
    if (PyErr_WarnEx(PyExc_UserWarning, note.c_str(), 2) != 0) throw py::error_already_set();
}

// The command's note on what the colouring missed in the file, likewise.
void warn_note(const std::string& note, const std::string& where) {
    if (note.empty()) return;
    if (PyErr_WarnEx(PyExc_UserWarning, (where + note).c_str(), 2) != 0) throw py::error_already_set();
}


// A grid given as (values, origin, axes): an nx x ny x nz array of values
// at origin + i axes[0] + j axes[1] + k axes[2] (angstroms); none for None.
std::shared_ptr<const volume::Grid> grid_from(py::handle given) {
    // None gives a null pointer, which traced passes on to mean that no grid was given. A grid is
    // copied whole out of the numpy arrays, so the tracing needs neither them nor the GIL.
    if (given.is_none()) return nullptr;
    const auto parts = py::reinterpret_borrow<py::tuple>(given);
    const auto values = parts[0].cast<py::array_t<float, py::array::c_style | py::array::forcecast>>();
    const auto origin = parts[1].cast<py::array_t<double, py::array::c_style | py::array::forcecast>>();
    const auto axes = parts[2].cast<py::array_t<double, py::array::c_style | py::array::forcecast>>();
    if (values.ndim() != 3) throw py::value_error("volume= wants a 3-dimensional array of values");
    if (origin.size() != 3) throw py::value_error("volume_origin= wants 3 numbers (angstroms)");
    if (axes.size() != 9) throw py::value_error("volume_axes= wants 3 x 3 numbers: the grid's three steps");
    auto g = std::make_shared<volume::Grid>();
    for (int k = 0; k < 3; ++k) {
        // The count is compared with the 32-bit limit before it is narrowed; otherwise a larger
        // dimension would wrap round to a small one and pass the later checks.
        if (values.shape(k) > py::ssize_t(UINT32_MAX)) throw py::value_error("volume=: too many points");
        g->n[k] = static_cast<uint32_t>(values.shape(k));
        g->origin[k] = origin.data()[k];
        // Row k of the axes is the step along the grid's index k, so the step for j is made of
        // numbers 3, 4 and 5.
        for (int c = 0; c < 3; ++c) g->step[k][c] = axes.data()[3 * k + c];
    }
    g->what = "the array";
    // The grid's counts, origin and steps are checked before memory for the values is taken from
    // those counts, so a grid refused here costs no allocation.
    if (const std::string problem = volume::grid_problem(*g); !problem.empty())
        throw py::value_error("volume=: " + problem);
    g->values.resize(g->points());
    const float* v = values.data();
    // Widened to 64 bits so that the products in the index below are not formed in 32 bits, where
    // they could wrap for a large grid.
    const uint64_t nx = g->n[0], ny = g->n[1], nz = g->n[2];
    for (uint64_t i = 0; i < nx; ++i)
        for (uint64_t j = 0; j < ny; ++j)
            for (uint64_t k = 0; k < nz; ++k) {
                // Numpy's C order runs fastest along the last index: in a 2 x 3 x 4 array the
                // point (1, 2, 3) is value (1 * 3 + 2) * 4 + 3 = 23, the last. Where the value
                // goes is left to the grid's own index(), so the two orders need not agree.
                const float x = v[(i * ny + j) * nz + k];
                // NaN and both infinities are refused one value at a time during the copy; the
                // half-filled grid is freed as the exception leaves.
                if (!std::isfinite(x)) throw py::value_error("volume=: a value is not a finite number");
                g->values[g->index(i, j, k)] = x;
            }
    return g;
}

// Takes the molecule by value and moves it into the renderer, so the caller's copy is spent. The
// lambda may refer to locals because run_released does not return, even after Ctrl-C, before its
// thread has ended.
Image traced(const Settings& o, molecule::Molecule m, std::shared_ptr<const volume::Grid> grid = nullptr) {
    Image image;
    image.picture = run_released([&](const std::atomic<bool>& cancel) {
        return render::render_molecule(o, std::move(m), cancel, grid, keyword_name);
    });
    // Warnings are Python calls and so wait until run_released has taken the GIL back. If a filter
    // turns one into an exception, the finished picture is discarded with it.
    warn_unbonded(image.picture.unbonded, "");
    warn_note(image.picture.note, "");
    for (const std::string& miss : image.picture.missed) warn_note(miss, "");
    return image;
}

// A name with a NUL byte would be cut short at it by the system: refused,
// as Python's own open() refuses it.
const std::string& whole_name(const std::string& name, const char* what) {
    // The name is returned by reference, so that the check can stand inside another call's
    // arguments; the reference lives no longer than the string passed in.
    if (name.find('\0') != std::string::npos) throw py::value_error(std::string(what) + ": embedded null byte");
    return name;
}

Image render_file(const std::string& path, const py::dict& options, py::handle grid) {
    const Settings o = settings_from_keywords(options, "render", whole_name(path, "the file name"));
    // Converted before the GIL is released below, as it reads numpy arrays.
    auto given = grid_from(grid);
    molecule::Molecule m;
    {
        // Reading the file touches no Python object, so other threads may run meanwhile. The block
        // ends before traced is called, and the GIL is taken back there even when the reading
        // throws.
        py::gil_scoped_release release;
        m = render::read_input_frame(o, keyword_name);
    }
    return traced(o, std::move(m), std::move(given));
}

Image render_arrays(const py::dict& options, py::handle parts, py::handle grid) {
    const Settings o = settings_from_keywords(options, "render", std::nullopt);
    auto given = grid_from(grid);
    // The molecule is built while the arguments are prepared, still under the GIL; only the
    // tracing inside traced releases it.
    return traced(o, molecule_from_parts(parts, o), std::move(given));
}

// The next picture of a movie, which the first one opens.
void add_to_movie(std::optional<image::VideoWriter>& movie, const std::string& path, image::VideoFormat format,
                  const render::OutputSettings& settings, const MemoryPicture& p) {
    const int w = static_cast<int>(p.shape.width), h = static_cast<int>(p.shape.height);
    // Movies take three bytes a pixel, so the alpha byte of a transparent picture is skipped, not
    // blended: with 4 channels, pixel 2 is read from bytes 8 to 10 and written to bytes 6 to 8.
    const std::size_t channels = p.shape.alpha ? 4 : 3;
    std::vector<uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (std::size_t i = 0; i < rgb.size() / 3; ++i)
        for (int k = 0; k < 3; ++k) rgb[3 * i + k] = p.pixels[channels * i + k];
    try {
        // The movie is opened only now because its width and height come from the first picture;
        // the later ones go straight to add().
        if (!movie) movie.emplace(path, format, w, h, image::VideoSettings{settings.fps, settings.quality, std::nullopt});
        movie->add(rgb.data(), static_cast<std::size_t>(w) * 3);
    } catch (const image::VideoError& e) {
        // translate has no case for VideoError, so it becomes the run's own failure here, with EIO
        // as its error number.
        render::fail(render::ErrorKind::file, e.what(), EIO);
    }
}

// `frames` None: every frame of the input file; otherwise re-iterable, each
// item a molecule as molecule_from_parts takes it; `path` the file then.
std::vector<std::string> render_frames(const py::dict& options, py::object frames, const std::string& pattern,
                                       const std::optional<std::string>& path) {
    // Tested ahead of the settings, so that the message can say which call takes frame=.
    if (options.contains("frame"))
        throw py::type_error("render_frames() draws every frame: frame= is for render()");
    if (path) whole_name(*path, "the file name");
    whole_name(pattern, "the output name");
    Settings o = settings_from_keywords(options, "render_frames", path);
    o.frames.slice = render::FrameSlice{};  // every frame is drawn, and numbers its picture
    // A movie's name: the frames are one movie, encoded as they are traced.
    const std::optional<image::VideoFormat> video = image::video_format(pattern);
    std::optional<image::VideoWriter> movie;
    // A movie has one output name, so the pattern here is only a filler: the loop below still asks
    // it for a name per frame, but uses that name for separate pictures alone.
    const render::OutputPattern names =
        video ? render::OutputPattern("movie") : render::output_pattern_for(pattern, render::FrameSlice{});
    // The result is dropped: the call is made for its check, so that an output name it refuses
    // ends the run before any frame is traced.
    if (!video) render::picture_format_of(pattern);
    // A pass hands the frames one by one to the function it is given. It is used twice, first by
    // the survey and then for drawing, and the Python form rebuilds its molecules each time, so
    // the drawing may consume them and only one item is converted at once.
    const render::FramePass pass = frames.is_none() ? render::input_frames(o, keyword_name)
                                                    : render::FramePass([&](const render::FrameVisitor& use) {
                                                          long f = 0;
                                                          // Zero means no animation by copies: the items are
                                                          // then numbered 0, 1, 2 and so on by f. With 3
                                                          // copies the frames 0, 1 and 2 all come from the
                                                          // first item.
                                                          const long copies = render::copies_of(o.animation);
                                                          for (py::handle item : frames) {
                                                              molecule::Molecule m = molecule_from_parts(item, o);
                                                              // copies of the first molecule alone
                                                              for (long k = 0; k < copies; ++k) {
                                                                  // Each step starts from a fresh copy of the unmoved
                                                                  // molecule, so displacements do not add up from
                                                                  // frame to frame, and the receiver may empty its
                                                                  // copy.
                                                                  molecule::Molecule c = m;
                                                                  render::move_along_mode(o.animation, k, copies, c);
                                                                  use(k, c);
                                                              }
                                                              // Ends the pass after the first item, so the others
                                                              // are never converted.
                                                              if (copies > 0) return;
                                                              use(f++, m);
                                                          }
                                                      });
    render::Survey s;
    s.volume = render::load_volume(o, render::render_threads(o));
    // Handed to the survey, which runs before the drawing, so a frame refused here stops the call
    // with no picture written.
    auto check = [](long frame, const molecule::Molecule& m) {
        if (m.atoms.empty()) render::fail(render::ErrorKind::input, "frame " + std::to_string(frame) + ": no atoms to draw");
    };
    render::survey_frames(o, false, pass, check, s, nullptr, keyword_name);
    // Also guards the end of the function: the movie is opened by the first picture, so finish()
    // below relies on at least one frame having been drawn.
    if (s.selected == 0) render::fail(render::ErrorKind::input, "no frames to draw");
    std::vector<std::string> written;
    pass([&](long frame, molecule::Molecule& m) {
        const std::string name = names.name(frame, frame);
        // Saving and encoding are part of the released work too, not only the tracing. The movie
        // is touched by one thread at a time, since the calling thread waits for each picture
        // before it starts the next.
        const MemoryPicture p = run_released([&](const std::atomic<bool>& cancel) {
            // The order counts: the shot is worked out from m before render_frame takes m by move,
            // and nothing may read m after that.
            const std::size_t dropped = *render::ready_frame(o, m, frame, render::render_threads(o), true);
            // A library of different molecules is framed molecule by molecule.
            const render::Shot shot = render::picture_shot(o, s, m, frame);
            MemoryPicture p = render::render_frame(o, shot, std::move(m), dropped, cancel);
            if (video) {
                add_to_movie(movie, pattern, *video, o.output, p);
            } else {
                render::save_picture(p, name);
            }
            // The picture is on disk or in the movie by now, and only its counts and notes are
            // needed for the warnings, so the large buffers are freed before it is returned.
            p.pixels = {};
            p.png = {};
            return p;
        });
        // Warned per frame and after saving, so a warning turned into an exception leaves this
        // frame's picture written but ends the run.
        warn_unbonded(p.unbonded, "frame " + std::to_string(frame) + ": ");
        warn_note(p.note, "frame " + std::to_string(frame) + ": ");
        if (!video) written.push_back(name);
    });
    if (video) {
        try {
            // Finishing can fail as adding can, and gets the same error. The movie's name joins
            // the result only once this has succeeded.
            movie->finish();
        } catch (const image::VideoError& e) {
            render::fail(render::ErrorKind::file, e.what(), EIO);
        }
        written.push_back(pattern);
    }
    // Misses are reported once for the whole run instead of frame by frame. Under strict the first
    // of them fails the call, though the pictures have been written by then.
    if (s.tally) {
        const std::vector<std::string> misses = s.tally->misses(keyword_name);
        if (o.strict && !misses.empty()) render::fail(render::ErrorKind::usage, misses.front());
        for (const std::string& miss : misses) warn_note(miss, "");
    }
    return written;
}

// Sets the Python exception for the failures named here. Others leave this function again, and
// pybind11 passes them to its remaining translators; that is how the type_error and value_error
// thrown above reach Python as TypeError and ValueError.
void translate(std::exception_ptr p) {
    try {
        if (p) std::rethrow_exception(p);
    } catch (const render::RunError& e) {
        // A nonzero number marks a failure of the system; zero is a fault in what was asked for,
        // hence ValueError.
        if (e.error_number() != 0) {
            // OSError(errno, text) is FileNotFoundError, PermissionError, ... as errno says.
            PyErr_SetObject(PyExc_OSError, py::make_tuple(e.error_number(), e.what()).ptr());
        } else {
            PyErr_SetString(PyExc_ValueError, e.what());
        }
    } catch (const label::FontError& e) {
        if (e.error_number != 0) {
            PyErr_SetObject(PyExc_OSError, py::make_tuple(e.error_number, e.what()).ptr());
        } else {
            PyErr_SetString(PyExc_ValueError, e.what());
        }
    } catch (const molecule::InputError& e) {
        PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const std::invalid_argument& e) {  // usage errors of the frame names
        PyErr_SetString(PyExc_ValueError, e.what());
    }
}

}  // namespace

}  // namespace vexil::python

PYBIND11_MODULE(_core, m) {
    using namespace vexil::python;
    m.doc() = "The renderer of vexil render; use the vexil package.";
    py::register_exception_translator(translate);
    bind_camera(m);

    py::class_<Image>(m, "Image", py::buffer_protocol(), "A picture traced by vexil: numpy.asarray(image) is its pixels")
        .def_buffer([](Image& image) {
            // The buffer points into the Image's own pixels without a copy and is marked
            // read-only; the Python object stays alive as long as a view of it does. Strides are
            // in bytes: an RGB picture 640 wide has 1920 to the next row, 3 to the next pixel and
            // 1 to the next channel.
            const auto& shape = image.picture.shape;
            const py::ssize_t c = shape.alpha ? 4 : 3, w = shape.width, h = shape.height;
            return py::buffer_info(image.picture.pixels.data(), 1, py::format_descriptor<uint8_t>::format(), 3,
                                   {h, w, c}, {w * c, c, py::ssize_t{1}}, true);
        })
        .def_property_readonly("width", [](const Image& i) { return i.picture.shape.width; }, "int: width in pixels")
        .def_property_readonly("height", [](const Image& i) { return i.picture.shape.height; }, "int: height in pixels")
        .def_property_readonly("atoms", [](const Image& i) { return i.picture.atoms; }, "int: atoms drawn")
        .def_property_readonly("bonds", [](const Image& i) { return i.picture.bonds; },
                               "int: bonds drawn, those found by distance included")
        .def_property_readonly(
            "bond_orders",
            [](const Image& i) {
                const auto& rows = i.picture.bond_orders;
                // A new array is made at each access, so changing it leaves the Image as it was.
                // The unchecked view below tests no bounds, so the loops must keep to the shape
                // given here; no bonds give a 0 x 3 array.
                py::array_t<int64_t> out({static_cast<py::ssize_t>(rows.size()), py::ssize_t{3}});
                auto v = out.mutable_unchecked<2>();
                for (std::size_t k = 0; k < rows.size(); ++k)
                    for (int c = 0; c < 3; ++c) v(static_cast<py::ssize_t>(k), c) = rows[k][c];
                return out;
            },
            "numpy.ndarray: the bonds as rows (i, j, order), atoms counted from 0, the order 1, 2, 3, 4 for "
            "aromatic, or 0 where none is known")
        .def_property_readonly(
            "atom_index",
            [](const Image& i) {
                const auto& drawn = i.picture.atom_index;
                py::array_t<int64_t> out(static_cast<py::ssize_t>(drawn.size()));
                auto v = out.mutable_unchecked<1>();
                for (std::size_t k = 0; k < drawn.size(); ++k) v(static_cast<py::ssize_t>(k)) = drawn[k];
                return out;
            },
            "numpy.ndarray: the atoms drawn, by their index (from 0) in the molecule as read")
        .def_property_readonly(
            "bonds_array",
            [](const Image& i) {
                const auto& rows = i.picture.bonds_drawn;
                py::array_t<int64_t> out({static_cast<py::ssize_t>(rows.size()), py::ssize_t{2}});
                auto v = out.mutable_unchecked<2>();
                for (std::size_t k = 0; k < rows.size(); ++k)
                    for (int c = 0; c < 2; ++c) v(static_cast<py::ssize_t>(k), c) = rows[k][c];
                return out;
            },
            "numpy.ndarray: the bonds drawn as rows (i, j) of atom indices as atom_index counts them")
        .def_property_readonly(
            "surface_area", [](const Image& i) { return i.picture.surface_area; },
            "float or None: the area of the molecular surface drawn (surface=), in square angstroms")
        .def_property_readonly("camera", [](const Image& i) { return i.picture.view; },
                               "Camera: how the picture was framed; render(..., camera=image.camera) frames another "
                               "exactly so")
        .def_property_readonly("mode", [](const Image& i) { return i.picture.shape.alpha ? "RGBA" : "RGB"; },
                               "str: \"RGB\", or \"RGBA\" for a transparent picture")
        .def(
            "save",
            [](const Image& image, const py::object& path) {
                // fsdecode takes str, bytes and os.PathLike alike and raises TypeError for
                // anything else.
                const auto name = py::module_::import("os").attr("fsdecode")(path).cast<std::string>();
                whole_name(name, "save()");
                // From here on only C++ data is used; the name was fetched and checked while the
                // GIL was held. It is taken back when the lambda ends, also by an exception,
                // before the error is translated.
                py::gil_scoped_release release;
                vexil::render::save_picture(image.picture, name);
            },
            py::arg("path"),
            "Writes the picture as vexil render does (path: str or os.PathLike): .png, .tga or .ppm by the "
            "extension, through a temporary file renamed over the target when complete")
        .def("_repr_png_", [](const Image& i) { return py::bytes(i.picture.png); })
        .def(
            "to_pil",
            [](const py::object& self) {
                // Takes the Python object itself, not the Image, because numpy reads the pixels
                // through the object's buffer. The imports stand inside the call, so Pillow is
                // needed only by those who use it.
                const auto numpy = py::module_::import("numpy");
                return py::module_::import("PIL.Image").attr("fromarray")(numpy.attr("asarray")(self));
            },
            "The picture as a PIL.Image.Image (Pillow needed)")
        .def("__repr__", [](const Image& i) {
            return "<vexil.Image " + std::to_string(i.picture.shape.width) + " x " +
                   std::to_string(i.picture.shape.height) + (i.picture.shape.alpha ? " RGBA, " : " RGB, ") +
                   vexil::render::counted(i.picture.atoms, "atom") + ", " +
                   vexil::render::counted(i.picture.bonds, "bond") + ">";
        });

    // The parser's table, row by row, for the documentation written from it.
    m.def("option_reference", [] {
        py::list rows;
        for (const auto& o : vexil::render::option_table())
            rows.append(py::dict(py::arg("name") = o.name, py::arg("letter") = o.letter, py::arg("flag") = o.flag,
                                 py::arg("value") = o.value, py::arg("default") = o.fallback,
                                 py::arg("help") = o.help, py::arg("group") = o.group,
                                 py::arg("negation") = o.negation));
        return rows;
    });
    m.def("keyword_names", &keyword_names, "Every keyword of render() and render_frames() for the settings");
    m.def("command_only_options", &command_only_options, "The command's options that are no keywords");
    m.def("option_table", [] {
        std::vector<py::tuple> rows;
        for (const auto& o : vexil::render::option_table()) rows.push_back(py::make_tuple(o.name, o.flag, o.negation));
        return rows;
    }, "The command's options: (name, flag, negation)");
    // grid: (values, origin, axes) of a grid to draw surfaces from, or None.
    m.def("render_file", &render_file, py::arg("path"), py::arg("options"), py::arg("grid") = py::none());
    m.def("render_arrays", &render_arrays, py::arg("options"), py::arg("molecule"), py::arg("grid") = py::none());
    // frames has no default: a caller who wants the frames of the input file passes None for it
    // and names the file in path.
    m.def("render_frames", &render_frames, py::arg("options"), py::arg("frames"), py::arg("pattern"),
          py::arg("path") = py::none());
}
