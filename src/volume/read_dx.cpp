// OpenDX grids as APBS writes them: comment lines ('#'), "object 1 class
// gridpositions counts nx ny nz", "origin x y z", three "delta" lines, the
// connections object, "object 3 class array ... items N data follows", the
// values with the last axis fastest, then attribute and field lines.
// Ångströms.
#include "molecule/text.h"
#include "volume/grid_text.h"
#include "volume/readers.h"

namespace vexil::volume {

namespace {

std::vector<std::string_view> words_of(const std::string& line) {
    std::vector<std::string_view> w;
    molecule::split_words(line, w);
    return w;
}

}  // namespace

Grid read_dx_grid(std::istream& in, const std::string& name, const VolumeOptions& options, uint64_t most_values) {
    GridText text(in, name, 0, options.threads);
    Grid g;
    std::string line;
    int deltas = 0;
    bool counts = false, origin = false;
    uint64_t items = 0;
    long counts_at = 0;
    // The dereference after the test relies on fail() not returning: a word that is no number
    // never reaches it.
    const auto number = [&](std::string_view w) {
        const auto v = molecule::to_double(w);
        if (!v) text.fail(text.line(), "expected a number, found " + molecule::quoted(w));
        return *v;
    };
    // Header lines may come in any order before the array line. A line that matches no branch,
    // such as the connections object, is passed over, so the loop ends only at "data follows" or
    // in a failure.
    for (;;) {
        if (!text.next(line)) text.fail(text.line(), "the file ends before the grid's values");
        const std::string_view t = molecule::trim(line);
        if (t.empty() || t.front() == '#') continue;
        const std::vector<std::string_view> w = words_of(line);
        const std::string first = molecule::lowercase(w[0]);
        if (first == "object" && line.find("gridpositions") != std::string::npos) {
            std::size_t at = 0;
            while (at < w.size() && molecule::lowercase(w[at]) != "counts") ++at;
            // Without a "counts" word, `at` equals w.size() and this test fails too. In "object 1
            // class gridpositions counts 5 6 7" the word is at 4 of 8, so 4 + 3 = 7 is still
            // inside.
            if (at + 3 >= w.size()) text.fail(text.line(), "expected three counts after 'counts'");
            for (int k = 0; k < 3; ++k) {
                const auto c = molecule::to_long(w[at + 1 + k]);
                if (!c || *c < 0 || *c > long(UINT32_MAX))
                    text.fail(text.line(), "a point count must be a whole number");
                g.n[k] = static_cast<uint32_t>(*c);
            }
            counts = true;
            // Kept for check_and_size, since text.line() has moved on to the array's line by then.
            counts_at = text.line();
        } else if (first == "origin") {
            if (w.size() < 4) text.fail(text.line(), "expected three numbers after 'origin'");
            for (int c = 0; c < 3; ++c) g.origin[c] = number(w[1 + c]);
            origin = true;
        } else if (first == "delta") {
            if (w.size() < 4) text.fail(text.line(), "expected three numbers after 'delta'");
            // Must come before the store: a fourth line would write past g.step[2].
            if (deltas == 3) text.fail(text.line(), "more than three 'delta' lines");
            for (int c = 0; c < 3; ++c) g.step[deltas][c] = number(w[1 + c]);
            ++deltas;
        } else if (first == "object" && line.find("data follows") != std::string::npos) {
            std::size_t at = 0;
            while (at < w.size() && molecule::lowercase(w[at]) != "items") ++at;
            const auto n = at + 1 < w.size() ? molecule::to_long(w[at + 1]) : std::nullopt;
            if (!n || *n < 0) text.fail(text.line(), "expected the count of items");
            items = static_cast<uint64_t>(*n);
            // Stops right after the array's header line, so that text.numbers starts at the first
            // value.
            break;
        }
    }
    if (!counts || !origin || deltas != 3)
        text.fail(text.line(), "the values come before the grid's counts, origin and three deltas");
    // Once both agree, each p below `items` maps to a place inside the grid.
    if (items != g.points())
        text.fail(text.line(), "the array holds " + std::to_string(items) + " items, the grid " +
                                   std::to_string(g.points()) + " points");
    g.what = "grid";
    check_and_size(g, name, counts_at, items, most_values);
    const uint64_t nz = g.n[2], ny = g.n[1], nx = g.n[0];
    // Taken only after check_and_size has made room for the values.
    float* out = g.values.data();
    text.numbers(items, "values", [&](uint64_t p, float v) {
        // The file runs z fastest, the grid x fastest. The place comes from p alone, not from a
        // running counter. With nx, ny, nz = 2, 3, 4, value 17 gives k = 1, j = 4 % 3 = 1, i = 17
        // / 12 = 1 and goes to 1 + 2 * (1 + 3 * 1) = 9.
        const uint64_t k = p % nz, j = (p / nz) % ny, i = p / (nz * ny);
        out[i + nx * (j + ny * k)] = v;
    });
    return g;
}

}  // namespace vexil::volume
