// PDB: ATOM/HETATM records at fixed columns, MODEL/ENDMDL around each frame
// of an ensemble or trajectory (or END after each), CONECT records for the
// bonds they list, CRYST1 for the cell.  PDBQT is the same records with a
// partial charge in columns 71-76 and an AutoDock atom type in 78-79.
#include "molecule/read_pdb.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <istream>
#include <map>
#include <thread>
#include <tuple>

#include "base/threads.h"
#include "molecule/cell.h"
#include "molecule/elements.h"
#include "molecule/frame_source.h"
#include "molecule/pdb_elements.h"

namespace vexil::molecule {

int element_from_pdb_name(std::string_view name) {
    // The name field aligns the element: a one-letter element stands in
    // column 14 behind a blank or a digit (" CA " is an alpha carbon,
    // "1HB " a hydrogen), a two-letter one starts in column 13 ("CA  " is
    // calcium, "FE  " iron).  Hydrogen names of four characters also start
    // in column 13 ("HG21", "HD11"): they are hydrogens, not mercury.
    if (name.empty()) return 0;
    auto letter = [&](std::size_t i) { return i < name.size() && std::isalpha(static_cast<unsigned char>(name[i])); };
    if (!letter(0)) {
        return letter(1) ? element_symbol(name.substr(1, 1)) : 0;
    }
    bool four = name.size() >= 4 && !std::isspace(static_cast<unsigned char>(name[3]));
    if ((name[0] == 'H' || name[0] == 'h') && four) return 1;
    if (letter(1)) {
        if (int z = elements::atomic_number(name.substr(0, 2))) return z;
    }
    return element_symbol(name.substr(0, 1));
}

bool is_water_residue(std::string_view residue) {
    static constexpr std::array<std::string_view, 10> kWaters = {"HOH", "WAT", "H2O", "DOD", "D2O",
                                                                  "SOL", "TIP", "TIP3", "TIP4", "SPC"};
    return std::find(kWaters.begin(), kWaters.end(), residue) != kWaters.end();
}

namespace {

constexpr int32_t kNoSerial = INT32_MIN;

// A five-column atom serial number: decimal up to 99999, then the hybrid-36
// numbers that large structures use (A0000 is 100000, a0000 follows ZZZZZ).
std::optional<int32_t> serial_number(std::string_view field) {
    field = trim(field);
    if (std::optional<long> v = to_long(field)) return static_cast<int32_t>(*v);
    if (field.size() != 5) return std::nullopt;
    const bool upper = field[0] >= 'A' && field[0] <= 'Z', lower = field[0] >= 'a' && field[0] <= 'z';
    if (!upper && !lower) return std::nullopt;
    int64_t v = 0;
    for (char c : field) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (upper && c >= 'A' && c <= 'Z') d = c - 'A' + 10;
        else if (lower && c >= 'a' && c <= 'z') d = c - 'a' + 10;
        else return std::nullopt;
        v = v * 36 + d;
    }
    constexpr int64_t k36_4 = 36 * 36 * 36 * 36;
    return static_cast<int32_t>(v - 10 * k36_4 + 100000 + (lower ? 26 * k36_4 : 0));
}

class PdbSource : public FrameSource {
  public:
    PdbSource(Lines& lines, bool pdbqt) : lines_(lines), pdbqt_(pdbqt) {}

    std::vector<std::string> notes() const override {
        const std::string note = guesses_.note(pdbqt_ ? "the AutoDock type columns 78-79" : "columns 77-78",
                                               "by the PDB alignment (a two-letter element starts in column 13)");
        if (note.empty()) return {};
        return {lines_.name() + ": " + note};
    }

    bool next(Molecule* out, const ReadOptions& options) override {
        FrameBuilder frame(out, options);
        serials_.clear();
        columns_.clear();
        conect_.clear();
        first_location_.clear();
        bool any_atom = false, model_ended = false, own_conect = false;
        std::string& line = line_;
        threads_ = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
        for (;;) {
            if (out && threads_ > 1 && lines_.held() == 0)
                ahead_.take_apart(lines_, kAheadLines, threads_,
                                  [&](std::string_view l, long n) { return take_apart_held(l, n); });
            if (!lines_.next(line)) break;
            std::string_view record = trim(columns(line, 1, 6));
            if (record == "END") {
                // The end of the file, or of one frame of a trajectory that
                // writes each frame as a whole file.
                if (any_atom) break;
                continue;
            }
            if (record == "MODEL") {
                if (any_atom) {  // the next frame begins
                    lines_.unread(line);
                    if (!looked_ahead_) look_ahead();
                    break;
                }
                continue;
            }
            if (record == "ENDMDL") {
                model_ended = any_atom;
                continue;
            }
            if (record == "CONECT") {
                // Applied when the frame's atoms are all read, so that a
                // record names any atom of the frame.
                if (out) parse_conect(line, lines_.number(), conect_);
                own_conect = true;
                continue;
            }
            if (record == "CRYST1") {
                if (frames_ > 0 || any_atom) cells_per_model_ = true;
                cell(line);
                continue;
            }
            if (record != "ATOM" && record != "HETATM") continue;
            if (model_ended) {  // atoms after ENDMDL without a MODEL record
                lines_.unread(line);
                break;
            }
            any_atom = true;
            if (out) atom(line, record, frame);
        }
        if (!any_atom) {
            if (frames_ == 0) throw InputError(lines_.name(), 0, "no ATOM or HETATM records");
            return false;
        }
        if (out) apply(own_conect ? conect_ : trailing_, frame, options.work);
        if (out) out->cell = cell_;
        frame.finish();
        ++frames_;
        return true;
    }

    // A model starts afresh where its MODEL record is, unless the models
    // carry cells of their own (read with the model before).
    std::optional<LinePlace> place() override { return cells_per_model_ ? std::nullopt : lines_.place(); }
    void go_to(const LinePlace& at, long frame) override {
        lines_.go_to(at);
        frames_ = frame;
    }
    void last_frame_at(const LinePlace& at) override { last_model_ = at; }

  private:
    // What an ATOM or HETATM record says of its atom alone, taken apart
    // on any thread: the reading in file order uses it, or fails with its
    // error, only when it gets to the record and reads the atom.
    struct Record {
        bool ready = false;
        double x = 0, y = 0, z = 0;
        int element = 0;  // 0: a water model's virtual site, no atom
        bool guessed = false;  // from the name: counted for the note
        NameElement::How how = NameElement::none;
        bool water = false;
        int residue_number = 0;
        double occupancy = 0, bfactor = 0, charge = 0;  // PDBQT: the partial charge
        int32_t serial = kNoSerial;
        char insertion_code = ' ';
        std::string name, residue, chain, autodock_type;
        std::exception_ptr error;  // its coordinates or its element are bad
    };

    // Records of at least 54 columns; what it says, or the error of line `number`.
    Record take_apart(std::string_view line, long number) const {
        Record r;
        r.ready = true;
        try {
            const Place at{lines_.name(), number};
            r.x = coordinate(at, columns(line, 31, 38), "x");
            r.y = coordinate(at, columns(line, 39, 46), "y");
            r.z = coordinate(at, columns(line, 47, 54), "z");
            element_of(at, line, columns(line, 13, 16), trim(columns(line, 18, 21)), r);
        } catch (const InputError&) {
            r.error = std::current_exception();
            return r;
        }
        auto number_at = [&](std::size_t first, std::size_t last) {
            return to_double(columns(line, first, last)).value_or(std::nan(""));
        };
        r.name = trim(columns(line, 13, 16));
        r.residue = trim(columns(line, 18, 21));
        r.water = is_water_residue(r.residue);
        r.chain = trim(columns(line, 22, 22));
        if (pdbqt_) r.autodock_type = trim(columns(line, 78, 79));
        const std::string_view code = columns(line, 27, 27);
        r.insertion_code = code.empty() ? ' ' : code[0];
        r.residue_number = static_cast<int>(to_long(columns(line, 23, 26)).value_or(0));
        r.occupancy = number_at(55, 60);
        r.bfactor = number_at(61, 66);
        r.charge = pdbqt_ ? number_at(71, 76) : formal_charge(columns(line, 79, 80));
        r.serial = serial_number(columns(line, 7, 11)).value_or(kNoSerial);
        return r;
    }

    // An ATOM or HETATM record of a line read ahead taken apart; other
    // lines are left as they are.
    Record take_apart_held(std::string_view line, long number) const {
        const std::string_view record = trim(columns(line, 1, 6));
        return (record == "ATOM" || record == "HETATM") && line.size() >= 54 ? take_apart(line, number) : Record{};
    }

    void atom(const std::string& line, std::string_view record, FrameBuilder& frame) {
        if (line.size() < 54) lines_.fail(std::string(record) + " record ends before its coordinates (column 54)");
        std::string_view atom_name = columns(line, 13, 16);
        char location = line[16];
        if (location != ' ') {
            auto key = std::make_tuple(std::string(columns(line, 22, 22)), std::string(columns(line, 23, 27)),
                                       std::string(atom_name));
            auto [it, inserted] = first_location_.emplace(key, location);
            if (!inserted && it->second != location) return;
        }
        Record& r = ahead_.take(line, lines_.number(), [&](std::string_view l, long n) { return take_apart(l, n); });
        if (r.guessed) guesses_.count(r.how);
        if (r.element == 0) return;  // a water model's virtual site
        uint32_t index = frame.atom(r.element, r.x, r.y, r.z, r.water);
        fields(r, *frame.out());
        if (index == FrameBuilder::kDropped) return;
        serials_.push_back(r.serial);
    }

    // The kept atoms by serial number, sorted once for the frame; an atom
    // whose serial another has before it is found as that one.
    void index_serials(ReadWork* work) {
        by_serial_.clear();
        by_serial_.reserve(serials_.size());
        for (std::size_t i = 0; i < serials_.size(); ++i)
            if (serials_[i] != kNoSerial) by_serial_.push_back({serials_[i], static_cast<uint32_t>(i)});
        std::sort(by_serial_.begin(), by_serial_.end());
        if (work) work->serials_indexed += by_serial_.size();
    }

    // Columns 77-78 (PDBQT: the AutoDock type in 78-79) when they hold an
    // element; otherwise the atom name in its residue, or by its alignment
    // (the record says how, for the note).  0 for a virtual site, which is
    // no atom.
    void element_of(const Place& at, std::string_view line, std::string_view atom_name, std::string_view residue,
                    Record& r) const {
        const std::string_view given = trim(pdbqt_ ? columns(line, 78, 79) : columns(line, 77, 78));
        if (int z = pdbqt_ ? autodock_element(given) : element_symbol(given)) {
            r.element = z;
            return;
        }
        NameElement by_residue = element_in_residue(residue, atom_name);
        r.guessed = true;
        r.how = by_residue.how;
        if (by_residue.how != NameElement::none) {
            r.element = by_residue.number;
            return;
        }
        if (int z = element_from_pdb_name(atom_name)) {
            r.element = z;
            return;
        }
        const std::string name = quoted(trim(atom_name)), where = pdbqt_ ? "78-79" : "77-78";
        if (given.empty()) at.fail("no element in columns " + where + " and none in the atom name " + name);
        at.fail("unknown element " + quoted(given) + " in columns " + where + ", and none in the atom name " + name);
    }

    // The per-atom fields of the record, one row in each column; its
    // strings are moved there.
    void fields(Record& r, Molecule& m) {
        AtomFields& f = m.fields;
        f.names.push_back(std::move(r.name));
        f.residue_names.push_back(std::move(r.residue));
        f.residue_numbers.push_back(r.residue_number);
        f.insertion_codes.push_back(r.insertion_code);
        f.chains.push_back(std::move(r.chain));
        if (columns_.empty()) {  // the frame's first atom makes them
            for (const char* name : {"occupancy", "bfactor", pdbqt_ ? "partial_charge" : "charge"})
                f.number_column(name);
            if (pdbqt_) f.text_column("autodock_type");
            for (const char* name : {"occupancy", "bfactor", pdbqt_ ? "partial_charge" : "charge"})
                columns_.push_back(&f.number_column(name));
        }
        columns_[0]->push_back(r.occupancy);
        columns_[1]->push_back(r.bfactor);
        columns_[2]->push_back(r.charge);
        if (pdbqt_) f.text_column("autodock_type").push_back(std::move(r.autodock_type));
    }

    // "2+", "1-"; blank (or anything else) is no value, as a blank
    // occupancy or B-factor is.
    static double formal_charge(std::string_view text) {
        text = trim(text);
        if (text.size() != 2 || !std::isdigit(static_cast<unsigned char>(text[0]))) return std::nan("");
        const double size = text[0] - '0';
        return text[1] == '-' ? -size : text[1] == '+' ? size : std::nan("");
    }

    // Kept for every frame after it.
    void cell(const std::string& line) {
        auto number = [&](std::size_t first, std::size_t last) {
            return to_double(columns(line, first, last)).value_or(0);
        };
        cell_ = cell_from_parameters(number(7, 15), number(16, 24), number(25, 33), number(34, 40),
                                      number(41, 47), number(48, 54));
        if (cell_) cell_->used_by_default = false;  // a crystal's cell, not the molecule's picture
    }

    uint32_t find(int32_t serial) const {
        auto it = std::lower_bound(by_serial_.begin(), by_serial_.end(), std::pair<int32_t, uint32_t>{serial, 0});
        return it != by_serial_.end() && it->first == serial ? it->second : FrameBuilder::kDropped;
    }

    using Pairs = std::vector<std::pair<int32_t, int32_t>>;

    // "CONECT" then the atom's serial number and up to four bonded atoms', in
    // five-column fields, as (atom, bonded atom) pairs; (atom, kNoSerial)
    // for the atom itself.
    void parse_conect(std::string_view line, long number, Pairs& out) const {
        auto serial = [&](std::size_t first) -> std::optional<int32_t> {
            std::string_view field = columns(line, first, first + 4);
            if (trim(field).empty()) return std::nullopt;
            std::optional<int32_t> v = serial_number(field);
            if (!v)
                throw InputError(lines_.name(), number,
                                 "CONECT: atom serial number " + quoted(trim(field)) + " is not a number");
            return v;
        };
        std::optional<int32_t> from = serial(7);
        if (!from) throw InputError(lines_.name(), number, "CONECT record without an atom serial number (columns 7-11)");
        out.push_back({*from, kNoSerial});
        for (std::size_t first : {12, 17, 22, 27})
            if (std::optional<int32_t> to = serial(first)) out.push_back({*from, *to});
    }

    // Atoms the frame does not keep (another alternate location, a water or
    // hydrogen left out) are passed over.
    void apply(const Pairs& pairs, FrameBuilder& frame, ReadWork* work) {
        if (pairs.empty()) return;
        index_serials(work);
        // A double or triple bond is its partner repeated in the atom's own
        // records (each bond is listed from both ends, so only one atom's
        // count says the order).
        Pairs sorted;
        for (const auto& p : pairs)
            if (p.second != kNoSerial) sorted.push_back(p);
        std::sort(sorted.begin(), sorted.end());
        const bool repeats = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
        auto order = [&](int32_t from, int32_t to) -> uint8_t {
            if (!repeats) return 0;
            const auto [first, last] = std::equal_range(sorted.begin(), sorted.end(), std::pair{from, to});
            return static_cast<uint8_t>(std::min<std::ptrdiff_t>(last - first, 3));
        };
        uint64_t lookups = 0;
        for (auto [from, to] : pairs) {
            ++lookups;
            uint32_t a = find(from);
            if (a == FrameBuilder::kDropped) continue;
            frame.listed(a);
            if (to == kNoSerial) continue;
            ++lookups;
            uint32_t b = find(to);
            if (b == FrameBuilder::kDropped) continue;
            frame.listed(b);
            frame.bond(a, b, order(from, to));
        }
        if (work) work->serial_lookups += lookups;
    }

    // An ensemble lists its CONECT records once, after the last model, for
    // all models alike.  When the input can seek, they are looked up as the
    // first model ends, and used for every model without records of its own.
    // Only those after the last MODEL record are kept, so that records of
    // each model do not pile up over a long trajectory.
    void look_ahead() {
        looked_ahead_ = true;
        std::istream& in = lines_.stream();
        if (in.eof() && !in.bad()) in.clear();  // every line read ahead
        const std::streampos here = in.tellg();
        if (here == std::streampos(-1)) return;
        long number = lines_.number() + 1;  // the MODEL line just put back
        // Records before the last MODEL record are dropped as the look goes:
        // with the last model's place known beyond what is held, it starts
        // there.
        const bool from_last = last_model_ && last_model_->byte > static_cast<std::int64_t>(here);
        if (from_last) {
            in.seekg(last_model_->byte);
            number = last_model_->line;
        }
        // A line past the bound ends the look (the reading names it).
        bool past = false;
        for (std::size_t k = 0; !from_last && k < lines_.held() && !past; ++k) {  // read ahead already
            const std::string_view held = lines_.held_line(k);
            past = held.size() > kMostLineBytes;
            ++number;
            if (held.rfind("MODEL", 0) == 0) trailing_.clear();
            if (!past && held.rfind("CONECT", 0) == 0) parse_conect(held, number, trailing_);
        }
        std::string line;
        while (!past && read_line(in, line) && line.size() <= kMostLineBytes + 1) {
            ++number;
            if (line.rfind("MODEL", 0) == 0) trailing_.clear();
            if (line.rfind("CONECT", 0) == 0) parse_conect(line, number, trailing_);
        }
        in.clear();
        in.seekg(here);
    }

    // Lines read ahead at a time, their records taken apart at once.
    static constexpr std::size_t kAheadLines = std::size_t(1) << 16;

    Lines& lines_;
    bool pdbqt_;
    std::size_t threads_ = 1;
    LinesAhead<Record> ahead_;
    std::vector<std::vector<double>*> columns_;  // the frame's number columns, in the records' order
    ElementGuesses guesses_;
    std::optional<Cell> cell_;
    std::string line_;
    long frames_ = 0;
    std::vector<int32_t> serials_;  // of the kept atoms
    std::vector<std::pair<int32_t, uint32_t>> by_serial_;
    Pairs conect_;
    Pairs trailing_;  // CONECT records after the last model
    bool looked_ahead_ = false;
    bool cells_per_model_ = false;
    std::optional<LinePlace> last_model_;  // where the last model starts, when known
    // The alternate location kept for each atom: the first one it has.
    std::map<std::tuple<std::string, std::string, std::string>, char> first_location_;
};

}  // namespace

std::unique_ptr<FrameSource> pdb_source(Lines& lines) { return std::make_unique<PdbSource>(lines, false); }

std::unique_ptr<FrameSource> pdbqt_source(Lines& lines) { return std::make_unique<PdbSource>(lines, true); }

}  // namespace vexil::molecule
