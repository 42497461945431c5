// Long work run with the GIL released, so that other Python threads go on,
// and stopped by Ctrl-C: the work runs on a thread of its own while the
// calling thread waits, letting Python's signal handlers run every few
// milliseconds; when one raises (KeyboardInterrupt), the work's cancel flag
// is set, the work stops at its next band, and the exception is raised.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <future>

namespace vexil::python {

template <class Work>  // Work(const std::atomic<bool>& cancel) -> T, touching no Python object
auto run_released(Work&& work) {
    std::atomic<bool> cancel{false};
    auto done = std::async(std::launch::async, [&] { return work(static_cast<const std::atomic<bool>&>(cancel)); });
    bool interrupted = false;
    {
        pybind11::gil_scoped_release release;
        while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
            pybind11::gil_scoped_acquire acquire;
            if (PyErr_CheckSignals() != 0) {  // only the main thread runs the handlers
                interrupted = true;
                cancel = true;
                break;
            }
        }
        done.wait();
    }
    if (interrupted) {
        try {
            done.get();
        } catch (...) {  // Cancelled, or whatever ended the work first: the interrupt is what is raised
        }
        throw pybind11::error_already_set();
    }
    return done.get();
}

}  // namespace vexil::python
