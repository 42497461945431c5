/*
 * Shows ShotView to Python as the class Camera, with read-only properties, equality, a repr and
 * pickling. Pickling and equality both rest on one flat list of 27 numbers: numbers_of writes it,
 * and framing_from reads it back by position and checks it, so the two have to change together and
 * keep the same order.
 */
#include "python/camera.h"

#include <pybind11/stl.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "render/run/shot_view.h"
#include "render/run/settings.h"

namespace py = pybind11;

namespace vexil::python {

namespace {

using render::ShotView;

// Every number of a framing, in one order, for pickling.
std::vector<double> numbers_of(const ShotView& f) {
    // Places in the list: 0 to 8 the turn by rows, 9 to 17 the three points, 18 to 23 the view, 24
    // and 25 the picture's width and height, 26 back_front_z. The ortho flag is kept as 1 or 0.
    std::vector<double> v;
    for (const auto& row : f.turn.m) v.insert(v.end(), row, row + 3);
    for (const Vec& p : {f.centre, f.lo, f.hi}) v.insert(v.end(), {p.x, p.y, p.z});
    v.insert(v.end(), {static_cast<double>(f.view.width), static_cast<double>(f.view.height), f.view.ortho ? 1.0 : 0.0,
                       f.view.eye_z, f.view.pixel, f.view.near_z, static_cast<double>(f.width),
                       static_cast<double>(f.height), f.back_front_z});
    return v;
}

constexpr std::size_t kNumbers = 9 + 9 + 9;

// Throws ValueError for a list of another length, a number that is not finite, a size that is not
// whole or out of range, or a pixel size of 0 or less.
ShotView framing_from(const std::vector<double>& v) {
    if (v.size() != kNumbers) throw py::value_error("a Camera's state is " + std::to_string(kNumbers) + " numbers");
    for (double x : v)
        if (!std::isfinite(x)) throw py::value_error("a Camera's state holds a number that is not finite");
    auto side = [&](std::size_t i) {
        // Tested while still a double, since casting a value outside int's range is undefined.
        if (v[i] != std::floor(v[i]) || v[i] < 1 || v[i] > render::kMaxSide)
            throw py::value_error("a Camera's size is whole numbers from 1 to " + std::to_string(render::kMaxSide));
        return static_cast<int>(v[i]);
    };
    ShotView f;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) f.turn.m[r][c] = v[3 * r + c];
    Vec* points[3] = {&f.centre, &f.lo, &f.hi};
    // Point k starts at 9 + 3k, so `lo` is read from 12, 13 and 14.
    for (int k = 0; k < 3; ++k) *points[k] = {v[9 + 3 * k], v[10 + 3 * k], v[11 + 3 * k]};
    f.view.width = side(18);
    f.view.height = side(19);
    f.view.ortho = v[20] != 0.0;
    f.view.eye_z = v[21];
    f.view.pixel = v[22];
    f.view.near_z = v[23];
    f.width = side(24);
    f.height = side(25);
    f.back_front_z = v[26];
    if (!(f.view.pixel > 0)) throw py::value_error("a Camera's pixel size is above 0");
    return f;
}

}  // namespace

void bind_camera(py::module_& m) {
    py::class_<ShotView>(m, "Camera",
                        "How a picture was framed (Image.camera): render(..., camera=it) frames another picture "
                        "exactly so, its size, turn, centre and zoom; it pickles")
        .def_property_readonly("size", [](const ShotView& f) { return py::make_tuple(f.width, f.height); },
                               "(int, int): the picture's width and height in pixels")
        .def_property_readonly(
            "rotation",
            [](const ShotView& f) {
                // A copy, which pybind11 hands to Python as nested lists, so changing them leaves
                // the camera as it is.
                std::array<std::array<double, 3>, 3> r;
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) r[i][j] = f.turn.m[i][j];
                return r;
            },
            "3 x 3 list of float: the turn from the molecule's axes to the picture's (x right, y up, z toward "
            "the eye)")
        .def_property_readonly("centre", [](const ShotView& f) { return py::make_tuple(f.centre.x, f.centre.y, f.centre.z); },
                               "(float, float, float): the turned point at the middle of the picture, angstroms")
        .def_property_readonly("ortho", [](const ShotView& f) { return f.view.ortho; },
                               "bool: an orthographic view, not a perspective one")
        .def("__eq__", [](const ShotView& a, const ShotView& b) { return numbers_of(a) == numbers_of(b); })
        .def("__repr__",
             [](const ShotView& f) {
                 return "<vexil.Camera " + std::to_string(f.width) + " x " + std::to_string(f.height) +
                        (f.view.ortho ? ", orthographic>" : ", perspective>");
             })
        .def(py::pickle([](const ShotView& f) { return numbers_of(f); },
                        [](const std::vector<double>& v) { return framing_from(v); }));
}

}  // namespace vexil::python
