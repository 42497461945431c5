/*
 * Turns the volume settings into the one VolumeRun the frames share. load_volume settles the
 * source, a given grid before a file, and read_grid loads the file in the format format_of picks.
 * The levels come from the settings or from an enclosed share and are paired with colours;
 * inside_corners then uses them to find the box the camera must take in, and level_words to write
 * the summary. Trouble with a file or the settings leaves through fail.
 */
#include "render/run/volume_run.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "molecule/input_file.h"
#include "molecule/read.h"
#include "render/run/failure.h"
#include "volume/levels.h"
#include "volume/read.h"

namespace vexil::render {

namespace {

// The most explicit source wins: --volume-format, then the input's own format word when `path` is
// the input, then the file's name. An input word that names no grid format falls through to the
// name, except that VASP's is taken as a charge grid.
std::optional<volume::VolumeFormat> format_of(const Settings& o, const std::string& path) {
    if (!o.volume.volume_format.empty()) return volume::volume_format_from_word(o.volume.volume_format);
    if (path == o.input.path && !o.input.format.empty()) {
        if (const auto f = volume::volume_format_from_word(o.input.format)) return f;
        const auto m = molecule::format_from_word(o.input.format);
        if (m == molecule::Format::vasp) return volume::VolumeFormat::vasp_charge;
    }
    return volume::volume_format_from_name(path);
}

std::string level_words(const std::vector<IsoLevel>& levels) {
    std::string out;
    for (const IsoLevel& l : levels) {
        char word[40];
        // The sign is always printed, so levels 0.02 and -0.02 give "+0.02,-0.02".
        std::snprintf(word, sizeof word, "%s%+.4g", out.empty() ? "" : ",", l.value);
        out += word;
    }
    return out;
}

std::shared_ptr<const volume::Grid> read_grid(const Settings& o, const std::string& path, int threads) {
    const auto format = format_of(o, path);
    if (!format)
        fail(ErrorKind::usage, "cannot tell the grid format of '" + path + "' from its name: give --volume-format (" +
                                   volume::volume_format_words() + ")");
    volume::VolumeOptions read;
    read.orbital = o.volume.orbital;
    read.block = o.volume.block;
    read.threads = static_cast<unsigned>(threads);
    try {
        return std::make_shared<const volume::Grid>(volume::read_volume(path, format, read));
    } catch (const molecule::CannotOpen& e) {
        // EIO is used when errno is 0, so that the failure carries a nonzero code.
        fail(ErrorKind::file, "cannot read " + path + ": " + e.reason(), errno ? errno : EIO);
    } catch (const molecule::InputError& e) {
        fail(ErrorKind::input, e.what());
    }
}

// The corners of the box of the grid's points inside a level, a point
// more on each side.
std::vector<Vec> inside_corners(const volume::Grid& g, const std::vector<IsoLevel>& levels) {
    if (g.periodic) return {};
    // The bounds start inside out, so the first point inside a level sets them all.
    int64_t lo[3] = {INT64_MAX, INT64_MAX, INT64_MAX}, hi[3] = {-1, -1, -1};
    for (uint64_t k = 0; k < g.n[2]; ++k)
        for (uint64_t j = 0; j < g.n[1]; ++j)
            for (uint64_t i = 0; i < g.n[0]; ++i) {
                const double v = g.values[g.index(i, j, k)];
                bool in = false;
                // Inside means farther from zero than the level, on its own side: for -0.02 a
                // value of -0.05 is inside and 0.05 is not. A NaN is inside none.
                for (const IsoLevel& l : levels) in = in || (l.value >= 0.0 ? v >= l.value : v <= l.value);
                if (!in) continue;
                const int64_t p[3] = {int64_t(i), int64_t(j), int64_t(k)};
                for (int a = 0; a < 3; ++a) {
                    // The extra point may lie off the grid: a lone point at index 0 gives the
                    // range -1 to 1. The indices are signed for this reason.
                    lo[a] = std::min(lo[a], p[a] - 1);
                    hi[a] = std::max(hi[a], p[a] + 1);
                }
            }
    std::vector<Vec> out;
    // A point found leaves hi at 1 or more, so a negative hi means that no point was inside.
    if (hi[0] < 0) return out;
    // Each bit of q picks the low or high end of one axis: q = 5 takes high i, low j and high k.
    // The box is cut along the grid's axes, which may be skewed, so all eight corners are placed
    // in space.
    for (int q = 0; q < 8; ++q) {
        const double f[3] = {double((q & 1) ? hi[0] : lo[0]), double((q & 2) ? hi[1] : lo[1]),
                             double((q & 4) ? hi[2] : lo[2])};
        double p[3];
        for (int c = 0; c < 3; ++c)
            p[c] = g.origin[c] + f[0] * g.step[0][c] + f[1] * g.step[1][c] + f[2] * g.step[2][c];
        out.push_back(Vec{p[0], p[1], p[2]});
    }
    return out;
}

}  // namespace

std::string volume_path(const Settings& o) {
    if (!o.volume.volume.empty()) return o.volume.volume;
    if (o.input.path != "-" && format_of(o, o.input.path)) return o.input.path;
    return {};
}

std::shared_ptr<const VolumeRun> load_volume(const Settings& o, int threads, std::shared_ptr<const volume::Grid> given,
                                             RunStats* stats) {
    PhaseTimer reading(stats, Phase::read);
    const VolumeSettings& v = o.volume;
    // Without a level or a share no grid is read, even when a file is named.
    if (!v.any()) {
        if (given) fail(ErrorKind::usage, "a grid is given: say which surface to draw with iso or iso_enclose");
        return nullptr;
    }
    const std::string path = given ? std::string() : volume_path(o);
    if (path.empty() && !given)
        fail(ErrorKind::usage, "--iso needs a grid: " + o.input.path +
                                   " holds none; give a grid file as INPUT or add one with --volume FILE");
    auto run = std::make_shared<VolumeRun>();
    FieldSpec& params = run->params;
    params.grid = given ? given : read_grid(o, path, threads);
    const volume::Grid& g = *params.grid;
    std::vector<double> values = v.iso;
    std::string enclosing;
    if (v.enclose) {
        // The setting is in percent and enclosing_level gets a fraction: 90 becomes 0.9.
        const double level = volume::enclosing_level(g, *v.enclose / 100.0, g.orbital);
        // An orbital has two phases, so a level of 0.05 is drawn at 0.05 and -0.05; another grid
        // gets one surface.
        values = g.orbital ? std::vector<double>{level, -level} : std::vector<double>{level};
        char words[80];
        std::snprintf(words, sizeof words, " (enclosing %g %% of the integral of %s)", *v.enclose,
                      g.orbital ? "f^2" : "|f|");
        enclosing = words;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        // A colour list shorter than the levels is filled up by sign: with one colour for 0.02 and
        // -0.02, the second level gets kNegativePhase. A level of 0 counts as positive.
        const Color c = i < v.colors.size() ? v.colors[i] : values[i] < 0.0 ? kNegativePhase : kPositivePhase;
        params.levels.push_back(IsoLevel{values[i], c});
    }
    params.opacity = v.opacity;
    params.style = v.style;
    // Only a periodic grid can be repeated over the supercell.
    if (g.periodic) params.repeat = o.cell.supercell;
    if (!v.color_volume.empty()) {
        FieldColoring k;
        k.grid = read_grid(o, v.color_volume, threads);
        k.map = o.colors.map.value_or(Colormap::coolwarm);
        if (o.colors.range) {
            k.lo = o.colors.range->first;
            k.hi = o.colors.range->second;
        } else {
            // Symmetric about zero, as a potential's map is read.
            double most = 0.0;
            // Values from -0.3 to 0.1 give the range -0.3 to 0.3, which puts zero at the middle of
            // the map.
            for (float x : k.grid->values) most = std::max(most, std::fabs(double(x)));
            k.lo = -most;
            k.hi = most;
        }
        params.coloring = k;
    }
    // Needs the finished levels, so it comes after they are paired with colours.
    run->frame_points = inside_corners(g, params.levels);
    reading.finish();
    char grid[120];
    std::snprintf(grid, sizeof grid, " on %s (%u x %u x %u points)", g.what.empty() ? "the grid" : g.what.c_str(),
                  g.n[0], g.n[1], g.n[2]);
    run->summary = ", iso " + level_words(params.levels) + enclosing + grid;
    return run;
}

}  // namespace vexil::render
