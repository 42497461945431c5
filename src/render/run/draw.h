// One frame of `vexil render` drawn with the run's camera: its distance
// bonds found, traced straight into its picture file, or traced into memory
// while another frame is traced and its file written afterwards; each
// returns the picture's summary line.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "image/row_writer.h"
#include "molecule/molecule.h"
#include "render/run/frame_plan.h"
#include "render/run/settings.h"

namespace vexil::render {

double seconds_since(std::chrono::steady_clock::time_point t);

// "1 atom", "6 bonds": a count and its thing, plural but for one.
std::string counted(uint64_t n, const char* thing);

// The note on the pairs the bound on an atom's bonds left out (`dropped`,
// as add_distance_bonds returns it).  `where`: the input, and the frame of
// a run of several.
void note_unbonded(std::size_t dropped, const std::string& where, std::FILE* err);

// One frame straight into its picture file; returns the summary line,
// whose time is counted from `start`.  Its phases count in `stats`, when
// given.
std::string draw(const Settings& o, const Shot& survey, molecule::Molecule& m, const std::string& output,
                 image::Format format, int threads, std::FILE* err, std::chrono::steady_clock::time_point start,
                 RunStats* stats = nullptr);

// A frame traced into memory while another is traced, its file written
// afterwards in frame order: the output file, made safe against signals,
// is one at a time.
struct Traced {
    std::string bytes;
    uint64_t atoms = 0, bonds = 0;
    bool ionic = false;  // bonded by the ionic rule
    std::string surface;  // the molecular surface's words for the summary; empty: none
    double seconds = 0.0;
};

Traced trace_in_memory(const Settings& o, const Shot& survey, molecule::Molecule& m, image::Format format,
                       int threads, std::FILE* err, RunStats* stats = nullptr);

std::string write_traced(const Shot& survey, const Traced& t, const std::string& output,
                         RunStats* stats = nullptr);

}  // namespace vexil::render
