/*
 * Saves the result of the first pass as a short text file and rebuilds it in a later run, refusing
 * a file that does not fit that run. write_survey puts down a version line, an identity line per
 * input file, a digest of the settings, then named rows of numbers; read_survey takes the same
 * lines in the same order, so the two must change together. Key turns settings into text for the
 * digest, while put and Reader are the two ends of a row. Doubles are written in hexadecimal, so a
 * run that reads them gets the same camera to the last bit.
 */
#include "render/run/survey_file.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "base/digest.h"
#include "base/output_file.h"
#include "molecule/frame_index.h"
#include "render/run/failure.h"

namespace vexil::render {

namespace {

// read_survey compares this whole line before anything else. A change in the rows or their order
// needs a new number here, so that files in the former layout are refused at once.
constexpr const char* kFirstLine = "vexil survey 1";

// The settings a survey follows from, as text: what is read (the input and
// what the reading leaves out), the frames, the turn and the camera, the
// balls' sizes and what the framing takes in, the values coloured by and
// the colour bar's text.
class Key {
  public:
    // Hexadecimal keeps every bit of the double, so two settings that differ in the last digit
    // give different keys.
    Key& operator<<(double v) { return put("%a", v); }
    Key& operator<<(long v) { return put("%ld", v); }
    Key& operator<<(int v) { return put("%d", v); }
    // A plain char pointer would also land here, since its conversion to bool ranks above the one
    // to std::string: pass strings as std::string.
    Key& operator<<(bool v) { return put("%d", v ? 1 : 0); }
    Key& operator<<(const std::string& v) {
        // The length goes first so that text holding a separator cannot pass for two values: "a"
        // and "b" give 1:a;1:b; while "ab" and an empty string give 2:ab;0:;.
        text_ += std::to_string(v.size()) + ":" + v + ";";
        return *this;
    }
    template <class T>
    Key& operator<<(const std::optional<T>& v) {
        *this << v.has_value();
        // The flag before the value tells none from zero: an empty optional int gives 0; and one
        // holding 0 gives 1;0;.
        if (v) *this << *v;
        return *this;
    }
    template <class T>
    Key& operator<<(const std::vector<T>& v) {
        *this << static_cast<long>(v.size());
        for (const T& x : v) *this << x;
        return *this;
    }
    template <class T, std::size_t N>
    Key& operator<<(const std::array<T, N>& v) {
        // No length is written, unlike for a vector: N is fixed by the type, so it cannot differ
        // between two keys.
        for (const T& x : v) *this << x;
        return *this;
    }
    template <class A, class B>
    Key& operator<<(const std::pair<A, B>& v) {
        return *this << v.first << v.second;
    }
    const std::string& text() const { return text_; }

  private:
    template <class T>
    Key& put(const char* format, T v) {
        char word[64];
        std::snprintf(word, sizeof word, format, v);
        text_ += word;
        text_ += ';';
        return *this;
    }
    std::string text_;
};

// The order of the values is part of the key: moving, adding or dropping one changes the digest,
// and surveys already written are then refused as made with other settings. The input's path is
// left out, as input_lines identifies the files; only the number of trajectories is counted here.
std::string settings_key(const Settings& o) {
    Key k;
    const InputSettings& in = o.input;
    k << in.format << in.no_hydrogens << in.no_water << in.type_map << in.interpolate
      << static_cast<int>(in.disorder) << in.disorder_group << static_cast<long>(in.trajectories.size());
    const FrameSettings& f = o.frames;
    k << f.slice.start << f.slice.stop << f.slice.step << f.bonds_first << static_cast<int>(f.framing);
    const CameraSettings& c = o.camera;
    k << c.width << c.height << c.size_given << c.rotate << c.orient << c.view_along << c.ortho << c.fov << c.zoom;
    k << o.output.transparent << o.output.dpi << o.output.print_width << o.output.print_inches;
    const SceneSettings& scene = o.style.scene;
    k << scene.atom_scale << scene.atom_radius << scene.bond_radius << scene.cell_radius << o.style.bond_tolerance
      << o.style.by_selection;
    k << o.colors.by << o.colors.values << o.colors.range;
    for (const AtomPick* pick : {&o.selections.only, &o.selections.hide}) {
        k << pick->text << pick->indices.has_value();
        // The casts are needed: a size or a uint32_t matches no overload of Key exactly, and the
        // call would be ambiguous. An empty list (1;0;) stays distinct from no list (0;).
        if (pick->indices) k << static_cast<long>(pick->indices->size());
        if (pick->indices)
            for (const uint32_t i : *pick->indices) k << static_cast<long>(i);
    }
    k << static_cast<int>(o.cell.use) << o.cell.supercell << o.cell.wrap << o.cell.whole;
    k << static_cast<int>(o.crystal.fit) << static_cast<int>(o.crystal.boundary) << o.crystal.bond_stubs;
    // The bonds across a cell reach out of it: their half sticks are framed.
    const molecule::BondRules& rules = o.crystal.bond_rules;
    k << rules.rule.has_value() << (rules.rule ? static_cast<int>(*rules.rule) : -1);
    for (const molecule::BondPairRule& r : rules.pairs) k << r.a << r.b << r.min << r.max << r.bonded;
    k << o.chemistry.arrows << o.chemistry.arrow_values << o.chemistry.arrow_scale;
    k << o.volume.volume << o.volume.iso << o.volume.enclose << o.volume.color_volume;
    k << o.labels.colorbar << o.labels.size << o.labels.font;
    const AnimationSettings& a = o.animation;
    k << a.spin << a.rock << a.axis.cell << a.axis.v << a.copies << a.mode << a.amplitude;
    return k.text();
}

// The input's files, each's identity on a line: the topology (or the one
// file), then its trajectories.
std::string input_lines(const Settings& o) {
    std::vector<std::string> files{o.input.path};
    files.insert(files.end(), o.input.trajectories.begin(), o.input.trajectories.end());
    std::string text;
    for (const std::string& path : files) {
        // The line holds the file's identity but not its path, so a file reached by another path
        // still matches if its identity is the same.
        const auto id = molecule::identify_file(path);
        if (!id) fail(ErrorKind::usage, "--survey needs input files, not " + path);
        char line[160];
        std::snprintf(line, sizeof line, "file %" PRId64 " %" PRId64 " %" PRId64 " %016" PRIx64 "\n", id->size,
                      id->seconds, id->nanoseconds, id->head);
        text += line;
    }
    return text;
}

// Writes one row that Reader::numbers can take back: the name, then each value after a space. The
// name must hold no space, as the reader splits the row at them.
void put(std::string& text, const char* name, std::initializer_list<double> values) {
    text += name;
    char word[40];
    for (const double v : values) {
        std::snprintf(word, sizeof word, " %a", v);
        text += word;
    }
    text += '\n';
}

// The next line's numbers after its name, or a usage error naming the file.
class Reader {
  public:
    // line, numbers and bytes share one stream position, so the calls must follow the order in
    // which write_survey wrote.
    Reader(std::string text, std::string path) : in_(std::move(text)), path_(std::move(path)) {}
    std::string line() {
        std::string l;
        if (!std::getline(in_, l)) bad();
        return l;
    }
    std::vector<double> numbers(const char* name, std::size_t count) {
        std::istringstream words(line());
        std::string word;
        words >> word;
        // The name guards the order: a row that is missing or out of place is refused before its
        // numbers are used.
        if (word != name) bad();
        std::vector<double> v;
        while (words >> word) {
            char* end = nullptr;
            v.push_back(std::strtod(word.c_str(), &end));
            // strtod must use up the whole word: 3x stops at the x and is refused, while the inf
            // that an infinite value is written as reads back as infinity.
            if (*end != '\0') bad();
        }
        if (v.size() != count) bad();
        return v;
    }
    // Takes exactly n bytes, newlines included, where line would stop at the first one.
    std::string bytes(std::size_t n) {
        std::string b(n, '\0');
        if (!in_.read(b.data(), static_cast<std::streamsize>(n))) bad();
        return b;
    }
    [[noreturn]] void bad() const { fail(ErrorKind::usage, "--survey " + path_ + ": not a survey vexil can read"); }

  private:
    std::istringstream in_;
    std::string path_;
};

}  // namespace

void check_survey_settings(const Settings& o) {
    if (o.frames.survey.empty() && o.frames.survey_out.empty()) return;
    // When both options are given, the messages name --survey.
    const std::string name = o.frames.survey.empty() ? "--survey-out" : "--survey";
    if (o.frames.slice.at_most_one()) fail(ErrorKind::usage, name + " is for a run of several frames: give --frames");
    if (o.input.path == "-") fail(ErrorKind::usage, name + " needs an input file, not standard input");
}

void write_survey(const Settings& o, const Survey& s) {
    // The identity of the files is taken here, at writing, and again in read_survey; a file
    // changed between the two gives another line.
    std::string text = std::string(kFirstLine) + "\n" + input_lines(o);
    char line[200];
    std::snprintf(line, sizeof line, "settings %016" PRIx64 "\nframes %ld %ld %d\n", digest(settings_key(o)),
                  s.selected, s.end, s.each ? 1 : 0);
    text += line;
    const double(&m)[3][3] = s.turn.m;
    put(text, "turn", {m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]});
    put(text, "centre", {s.centre.x, s.centre.y, s.centre.z});
    put(text, "view", {double(s.view.width), double(s.view.height), s.view.ortho ? 1.0 : 0.0, s.view.eye_z,
                       s.view.pixel, s.view.near_z});
    put(text, "shape", {double(s.width), double(s.height)});
    put(text, "box", {s.lo.x, s.lo.y, s.lo.z, s.hi.x, s.hi.y, s.hi.z, s.back_front_z});
    put(text, "range", {s.color_range.lo, s.color_range.hi});
    // Without a turntable the row still has its 8 numbers, a 0 flag and the defaults, because the
    // reader insists on a fixed count.
    const Turntable t = s.turntable.value_or(Turntable{});
    put(text, "turntable", {s.turntable ? 1.0 : 0.0, t.pivot.x, t.pivot.y, t.pivot.z, t.axis.x, t.axis.y, t.axis.z,
                            static_cast<double>(t.pictures)});
    // The message's length in bytes comes first, since its text may run over several lines.
    text += "error " + std::to_string(s.error.size()) + "\n" + s.error + "\n";
    OutputFile out;
    const std::string& path = o.frames.survey_out;
    // The steps stop at the first that fails, so commit is reached only after every byte was
    // accepted, and out.reason() tells of the step that failed.
    if (!out.create(path) || std::fwrite(text.data(), 1, text.size(), out.stream()) != text.size() || !out.commit())
        fail(ErrorKind::file, "cannot write the survey " + path + ": " + out.reason());
}

Survey read_survey(const Settings& o, std::shared_ptr<const VolumeRun> volume) {
    const std::string& path = o.frames.survey;
    std::ifstream file(path, std::ios::binary);
    if (!file) fail(ErrorKind::file, "cannot read the survey " + path);
    Reader r(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()), path);
    if (r.line() != kFirstLine) r.bad();
    std::string files;
    // One line for o.input.path and one per trajectory. A survey of two trajectories read with one
    // matches in its first two lines, and its third file line then fails the settings comparison;
    // read with three, its settings line is taken for a file and the input is refused.
    for (std::size_t k = 0; k <= o.input.trajectories.size(); ++k) files += r.line() + "\n";
    if (files != input_lines(o))
        fail(ErrorKind::usage, "--survey " + path + " was made for another input, or for " + o.input.path +
                                   " before it changed: make it again with --survey-out");
    char expected[40];
    // Must be built with the same format as in write_survey, as the lines are compared as text.
    std::snprintf(expected, sizeof expected, "settings %016" PRIx64, digest(settings_key(o)));
    if (r.line() != expected)
        fail(ErrorKind::usage, "--survey " + path + " was made with other settings (frames, size, camera, colours "
                                   "or what is drawn): give the same ones, or make it again with --survey-out");
    Survey s;
    // The grid is not in the file: it comes from the caller and is set before the parts and the
    // colour bar are made from the survey.
    s.volume = std::move(volume);
    const auto counts = r.numbers("frames", 3);
    s.selected = static_cast<long>(counts[0]);
    s.end = static_cast<long>(counts[1]);
    s.each = counts[2] != 0.0;
    const auto t = r.numbers("turn", 9);
    // The nine numbers are row by row: number 5 goes to m[1][2].
    for (int i = 0; i < 9; ++i) s.turn.m[i / 3][i % 3] = t[i];
    const auto c = r.numbers("centre", 3);
    s.centre = {c[0], c[1], c[2]};
    const auto v = r.numbers("view", 6);
    s.view.width = static_cast<int>(v[0]);
    s.view.height = static_cast<int>(v[1]);
    s.view.ortho = v[2] != 0.0;
    s.view.eye_z = v[3];
    s.view.pixel = v[4];
    s.view.near_z = v[5];
    const auto shape = r.numbers("shape", 2);
    s.width = static_cast<int>(shape[0]);
    s.height = static_cast<int>(shape[1]);
    const auto box = r.numbers("box", 7);
    s.lo = {box[0], box[1], box[2]};
    s.hi = {box[3], box[4], box[5]};
    s.back_front_z = box[6];
    const auto range = r.numbers("range", 2);
    s.color_range = {range[0], range[1]};
    // The first number says whether the run has a turntable; at 0 the other seven are dropped and
    // s.turntable stays empty.
    if (const auto t = r.numbers("turntable", 8); t[0] != 0.0)
        s.turntable = Turntable{{t[1], t[2], t[3]}, {t[4], t[5], t[6]}, static_cast<long>(t[7])};
    const auto error = r.numbers("error", 1);
    // numbers has just consumed the row's newline, so the stream stands at the first byte of the
    // message.
    s.error = r.bytes(static_cast<std::size_t>(error[0]));
    // These two come last because they are handed the survey with its stored numbers filled in.
    add_run_parts(o, s);
    add_run_bar(o, s);
    return s;
}

}  // namespace vexil::render
