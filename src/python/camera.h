// vexil.Camera: how a picture was framed, as Image.camera gives it and the
// camera= keyword takes it back.
#pragma once

#include <pybind11/pybind11.h>

namespace vexil::python {

void bind_camera(pybind11::module_& m);

}  // namespace vexil::python
