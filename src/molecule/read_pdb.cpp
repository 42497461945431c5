// PDB: ATOM/HETATM records at fixed columns, MODEL/ENDMDL around each frame
// of an ensemble or trajectory, CONECT records for the bonds they list.
#include "molecule/read_pdb.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <map>
#include <tuple>

#include "molecule/elements.h"
#include "molecule/frame_source.h"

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
        return letter(1) ? elements::atomic_number(name.substr(1, 1)) : 0;
    }
    bool four = name.size() >= 4 && !std::isspace(static_cast<unsigned char>(name[3]));
    if ((name[0] == 'H' || name[0] == 'h') && four) return 1;
    if (letter(1)) {
        if (int z = elements::atomic_number(name.substr(0, 2))) return z;
    }
    return elements::atomic_number(name.substr(0, 1));
}

bool is_water_residue(std::string_view residue) {
    static constexpr std::array<std::string_view, 10> kWaters = {"HOH", "WAT", "H2O", "DOD", "D2O",
                                                                  "SOL", "TIP", "TIP3", "TIP4", "SPC"};
    return std::find(kWaters.begin(), kWaters.end(), residue) != kWaters.end();
}

namespace {

constexpr int32_t kNoSerial = INT32_MIN;

class PdbSource : public FrameSource {
  public:
    explicit PdbSource(Lines& lines) : lines_(lines) {}

    bool next(Molecule* out, const ReadOptions& options) override {
        if (ended_) return false;
        FrameBuilder frame(out, options);
        serials_.clear();
        by_serial_.clear();
        first_location_.clear();
        bool any_atom = false, model_ended = false;
        std::string& line = line_;
        while (lines_.next(line)) {
            std::string_view record = trim(columns(line, 1, 6));
            if (record == "END") {
                ended_ = true;  // what follows END is not part of the file
                break;
            }
            if (record == "MODEL") {
                if (any_atom) {  // the next frame begins
                    lines_.unread();
                    break;
                }
                continue;
            }
            if (record == "ENDMDL") {
                model_ended = any_atom;
                continue;
            }
            if (record == "CONECT") {
                if (out) conect(line, frame);
                continue;
            }
            if (record != "ATOM" && record != "HETATM") continue;
            if (model_ended) {  // atoms after ENDMDL without a MODEL record
                lines_.unread();
                break;
            }
            any_atom = true;
            if (out) atom(line, record, frame);
        }
        if (!any_atom) {
            if (frames_ == 0) throw InputError(lines_.name(), 0, "no ATOM or HETATM records");
            return false;
        }
        frame.finish();
        ++frames_;
        return true;
    }

  private:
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
        double x = coordinate(lines_, columns(line, 31, 38), "x");
        double y = coordinate(lines_, columns(line, 39, 46), "y");
        double z = coordinate(lines_, columns(line, 47, 54), "z");
        int number;
        std::string_view symbol = trim(columns(line, 77, 78));
        if (!symbol.empty()) {
            number = element(lines_, symbol);
        } else {
            number = element_from_pdb_name(atom_name);
            if (number == 0)
                lines_.fail("no element in columns 77-78 and none in the atom name " + quoted(trim(atom_name)));
        }
        const bool water = is_water_residue(trim(columns(line, 18, 21)));
        uint32_t index = frame.atom(number, x, y, z, water);
        if (index == FrameBuilder::kDropped) return;
        std::optional<long> serial = to_long(columns(line, 7, 11));
        serials_.push_back(serial ? static_cast<int32_t>(*serial) : kNoSerial);
        by_serial_.clear();  // the look-up is rebuilt when a CONECT record needs it
    }

    uint32_t find(int32_t serial) {
        if (by_serial_.empty()) {
            by_serial_.reserve(serials_.size());
            for (std::size_t i = 0; i < serials_.size(); ++i)
                if (serials_[i] != kNoSerial) by_serial_.push_back({serials_[i], static_cast<uint32_t>(i)});
            std::sort(by_serial_.begin(), by_serial_.end());
        }
        auto it = std::lower_bound(by_serial_.begin(), by_serial_.end(), std::pair<int32_t, uint32_t>{serial, 0});
        return it != by_serial_.end() && it->first == serial ? it->second : FrameBuilder::kDropped;
    }

    // "CONECT" then the atom's serial number and up to four bonded atoms', in
    // five-column fields.  Atoms the frame does not keep (another alternate
    // location, a water or hydrogen left out) are passed over.
    void conect(const std::string& line, FrameBuilder& frame) {
        auto serial = [&](std::size_t first) -> std::optional<int32_t> {
            std::string_view field = columns(line, first, first + 4);
            if (trim(field).empty()) return std::nullopt;
            std::optional<long> v = to_long(field);
            if (!v) lines_.fail("CONECT: atom serial number " + quoted(trim(field)) + " is not a number");
            return static_cast<int32_t>(*v);
        };
        std::optional<int32_t> from = serial(7);
        if (!from) lines_.fail("CONECT record without an atom serial number (columns 7-11)");
        uint32_t a = find(*from);
        if (a == FrameBuilder::kDropped) return;
        frame.listed(a);
        for (std::size_t first : {12, 17, 22, 27}) {
            std::optional<int32_t> to = serial(first);
            if (!to) continue;
            uint32_t b = find(*to);
            if (b == FrameBuilder::kDropped) continue;
            frame.listed(b);
            frame.bond(a, b);
        }
    }

    Lines& lines_;
    std::string line_;
    long frames_ = 0;
    bool ended_ = false;
    std::vector<int32_t> serials_;  // of the kept atoms
    std::vector<std::pair<int32_t, uint32_t>> by_serial_;
    // The alternate location kept for each atom: the first one it has.
    std::map<std::tuple<std::string, std::string, std::string>, char> first_location_;
};

}  // namespace

std::unique_ptr<FrameSource> pdb_source(Lines& lines) { return std::make_unique<PdbSource>(lines); }

}  // namespace vexil::molecule
