// mmCIF: the _atom_site table (element from type_symbol, Cartesian
// coordinates, models by pdbx_PDB_model_num), bonds from the covalent links
// of _struct_conn, the cell from _cell.  A file of chemical components
// (read_chem_comp.h) is each block a frame.  A crystal (small-molecule) CIF,
// whose sites are fractions of the cell, is each block a frame: the sites
// spread over the unit cell by the space group.  The input is held in
// memory as text (up to ReadOptions::most_whole_bytes, no line longer than
// a line-based reader takes); the _atom_site table is read from it word by
// word (cif_tokens.h), without building the document, which would take
// many times the text's size.  Files without one (crystals, components) are
// parsed whole by gemmi (MPL-2.0), for the symmetry and the components'
// tables.  gemmi's headers are included here only, so that their compile
// time is spent once.
#include <gemmi/cif.hpp>
#include <gemmi/numb.hpp>
#include <gemmi/small.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <istream>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "molecule/cell.h"
#include "molecule/cif_tokens.h"
#include "molecule/frame_source.h"
#include "molecule/pdb_elements.h"
#include "molecule/read_chem_comp.h"
#include "molecule/read_pdb.h"

namespace vexil::molecule {

namespace {

namespace cif = gemmi::cif;

// The _atom_site columns, in the order asked of gemmi.
enum Column {
    kX, kY, kZ, kSymbol, kLabelAtom, kAuthAtom, kAlt, kLabelComp, kAuthComp, kLabelAsym, kAuthAsym,
    kLabelSeq, kAuthSeq, kInsCode, kOccupancy, kBiso, kCharge, kModel
};

// The order must match Column, since rows are read by those indices. A leading '?' marks a column
// gemmi may find missing; without the three coordinates, which have none, the table is not found
// at all.
const std::vector<std::string> kAtomTags = {
    "Cartn_x",        "Cartn_y",         "Cartn_z",          "?type_symbol",      "?label_atom_id",
    "?auth_atom_id",  "?label_alt_id",   "?label_comp_id",   "?auth_comp_id",     "?label_asym_id",
    "?auth_asym_id",  "?label_seq_id",   "?auth_seq_id",     "?pdbx_PDB_ins_code", "?occupancy",
    "?B_iso_or_equiv", "?pdbx_formal_charge", "?pdbx_PDB_model_num"};

// An atom as struct_conn names it: chain, residue numbers, insertion code, atom.
using AtomKey = std::tuple<std::string, std::string, std::string, std::string, std::string>;

// One covalent link, held as keys and not atom indices because it is read before any model's
// atoms; read_atoms looks both ends up anew for each model.
struct Link {
    AtomKey a, b;
};

// A crystal CIF's block as one frame: the cell from _cell_length_* and
// _cell_angle_*, the sites of _atom_site_fract_* spread over the unit cell
// by the space group's operations (listed, else found by its
// Hermann-Mauguin name or number; none: P 1), a site on a special position
// once (gemmi's rule: images within 0.4 A are one).
class CrystalBlock {
  public:
    // Keeps references only, so the file name and the block must outlive this object.
    CrystalBlock(const std::string& file, cif::Block& block) : file_(file), block_(block) {}

    void read(Molecule* out, const ReadOptions& options) {
        double p[6];
        const Cell cell = read_cell(p);
        gemmi::SmallStructure st;
        st.cell.set(p[0], p[1], p[2], p[3], p[4], p[5]);
        read_sites(st);
        set_images(st);
        const Lattice lattice(cell);
        const std::vector<gemmi::SmallStructure::Site> sites = st.get_all_unit_cell_sites();
        FrameBuilder frame(out, options);
        frame.expect(static_cast<long>(sites.size()));
        for (const auto& site : sites) {
            const int number = site.element.atomic_number();
            if (number < 1 || number > 118)
                fail(sites_line(), "site " + molecule::quoted(site.label) + ": unknown element " +
                                       molecule::quoted(site.type_symbol));
            double f[3] = {site.fract.x, site.fract.y, site.fract.z};
            for (double& v : f) {
                if (!std::isfinite(v))
                    fail(sites_line(), "site " + molecule::quoted(site.label) + ": a coordinate is not a number");

                v -= std::floor(v);  // into the cell
            }
            const Vec3 p = lattice.translation(f[0], f[1], f[2]);
            frame.atom(number, p[0], p[1], p[2]);
            if (out) {
                out->fields.names.push_back(site.label);
                out->fields.number_column("occupancy").push_back(site.occ);
                if (any_group_) out->fields.number_column("disorder_group").push_back(site.disorder_group);
            }
        }
        frame.finish();
        if (out) {
            out->cell = cell;
            out->data = {{"name", block_.name}};
        }
    }

  private:
    // Fractions beyond this many cells are no site of the cell (and lose
    // the digits that place them in it).
    static constexpr double kMostFraction = 1e6;
    bool any_group_ = false;  // some site names its disorder group

    [[noreturn]] void fail(int line, const std::string& what) const {
        throw InputError(file_, std::max(line, 0), what);
    }

    // Looks for the tag as a single value, then as a loop column, and gives 0 when the block has
    // neither, so an error can be raised even about an absent item.
    int line_of(const std::string& tag) const {
        if (const cif::Item* i = block_.find_pair_item(tag)) return i->line_number;
        if (const cif::Item* i = block_.find_loop_item(gemmi::to_lower(tag))) return i->line_number;
        return 0;
    }
    int sites_line() const { return line_of("_atom_site_fract_x"); }

    // The sites as the block lists them: the asymmetric unit.
    void read_sites(gemmi::SmallStructure& st) {
        cif::Table table =
            block_.find("_atom_site_", {"label", "?type_symbol", "fract_x", "fract_y", "fract_z", "?occupancy",
                                        "?disorder_group"});
        if (!table.ok()) fail(sites_line(), "the _atom_site_ loop needs label, fract_x, fract_y and fract_z");
        for (cif::Table::Row row : table) {
            gemmi::SmallStructure::Site site;
            site.label = cif::as_string(row[0]);
            site.type_symbol = row.has2(1) ? cif::as_string(row[1]) : site.label;
            site.fract = gemmi::Fractional(cif::as_number(row[2]), cif::as_number(row[3]), cif::as_number(row[4]));
            for (const double v : {site.fract.x, site.fract.y, site.fract.z})
                if (std::fabs(v) > kMostFraction)
                    fail(sites_line(), "site " + molecule::quoted(site.label) +
                                           ": a fractional coordinate beyond ±1000000 cells");
            if (row.has2(5)) site.occ = cif::as_number(row[5], 1.0);
            // "-1" (a group about a special position) counts as its group
            if (row.has2(6)) site.disorder_group = std::abs(cif::as_int(row[6], 0));
            any_group_ = any_group_ || site.disorder_group != 0;
            gemmi::split_element_and_charge(site.type_symbol, &site);
            st.sites.push_back(site);
        }
    }

    // Fills p with a, b, c and the three angles for gemmi, and returns the same cell in the
    // program's own form. Any failure throws, as fractions mean nothing without a cell.
    Cell read_cell(double p[6]) const {
        static const char* kTags[6] = {"_cell_length_a", "_cell_length_b", "_cell_length_c",
                                       "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
        for (int k = 0; k < 6; ++k) {
            const std::string* v = block_.find_value(kTags[k]);
            // A missing or null angle is taken as 90 degrees, while a missing length becomes NaN
            // and fails just below. as_number drops a standard uncertainty, so "5.431(2)" reads as
            // 5.431.
            p[k] = v && !cif::is_null(*v) ? cif::as_number(*v) : k < 3 ? NAN : 90.0;
            if (k < 3 && !std::isfinite(p[k]))
                fail(sites_line(), std::string("a crystal CIF without its cell: ") + kTags[k] + " is " +
                                       (v ? "not a number" : "missing") + " (block data_" + block_.name + ")");
        }
        std::optional<Cell> cell = cell_from_parameters(p[0], p[1], p[2], p[3], p[4], p[5]);
        if (!cell) fail(line_of("_cell_length_a"), "the cell's lengths and angles make no cell");
        // Parameters can make a cell that is still unfit for use; cell_problem then supplies the
        // message.
        if (const auto problem = cell_problem(*cell)) fail(line_of("_cell_length_a"), *problem);
        return *cell;
    }

    // The cell's images by the symmetry operations the block lists, else
    // by the space group's name or number.
    void set_images(gemmi::SmallStructure& st) const {
        std::vector<gemmi::Op> ops;
        for (const char* tag :
             {"_space_group_symop_operation_xyz", "_symmetry_equiv_pos_as_xyz", "_space_group_symop.operation_xyz"}) {
            for (const std::string& text : block_.find_values(tag)) {
                const std::string triplet = cif::as_string(text);
                if (const auto bad = beyond_operation(triplet))
                    fail(line_of(tag), "symmetry operation " + molecule::quoted(triplet) + ": the number " + *bad +
                                           " is beyond the 24 an operation's numbers may be");
                try {
                    ops.push_back(gemmi::parse_triplet(triplet));
                } catch (const std::exception& e) {
                    fail(line_of(tag), std::string("symmetry operation ") + molecule::quoted(cif::as_string(text)) +
                                           ": " + e.what());
                }
            }
            if (!ops.empty()) break;
        }
        gemmi::GroupOps group;
        if (!ops.empty()) {
            if (ops.size() > kMostOperations)
                fail(line_of("_space_group_symop_operation_xyz"),
                     std::to_string(ops.size()) + " symmetry operations, more than the 192 of any space group");
            group = gemmi::split_centering_vectors(ops);
            if (const auto missing = not_a_group(group))
                fail(line_of("_space_group_symop_operation_xyz"),
                     "the symmetry operations form no group: " + *missing + " is not among them");
        } else if (const gemmi::SpaceGroup* sg = named_group(st)) {
            group = sg->operations();
        } else {
            return;  // P 1
        }
        st.cell.images.clear();
        for (const gemmi::Op& op : group)
            if (op != gemmi::Op::identity())
                st.cell.images.push_back(gemmi::Transform{rot_as_mat33(op), tran_as_vec3(op)});
    }

    static constexpr std::size_t kMostOperations = 192;

    // The first number of a triplet beyond 24 (an operation's integers and
    // denominators are twelfths and twenty-fourths), before gemmi, whose
    // integer arithmetic it would overflow.
    static std::optional<std::string> beyond_operation(const std::string& triplet) {
        for (std::size_t i = 0; i < triplet.size();) {
            if (!std::isdigit(static_cast<unsigned char>(triplet[i]))) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < triplet.size() && std::isdigit(static_cast<unsigned char>(triplet[j]))) ++j;
            const std::string digits = triplet.substr(i, j - i);
            std::size_t first = digits.find_first_not_of('0');
            if (first != std::string::npos && (digits.size() - first > 2 || std::stoi(digits.substr(first)) > 24))
                return digits;
            i = j;
        }
        return std::nullopt;
    }

    // An operation the products of the listed ones give that is not listed
    // (as a triplet), or nothing when they form a group.
    static std::optional<std::string> not_a_group(const gemmi::GroupOps& group) {
        std::vector<gemmi::Op> all;
        for (gemmi::Op op : group) all.push_back(op.wrap());
        for (const gemmi::Op& a : all)
            for (const gemmi::Op& b : all) {
                const gemmi::Op c = a * b;
                if (std::find(all.begin(), all.end(), c) == all.end()) return c.triplet();
            }
        return std::nullopt;
    }

    // The space group by its Hermann-Mauguin name, else its number; null
    // when the block names none.
    const gemmi::SpaceGroup* named_group(const gemmi::SmallStructure& st) const {
        for (const char* tag : {"_space_group_name_H-M_alt", "_symmetry_space_group_name_H-M", "_space_group_IT_number",
                                "_symmetry_Int_Tables_number"}) {
            const std::string* v = block_.find_value(tag);
            if (!v || cif::is_null(*v)) continue;
            const std::string name = cif::as_string(*v);
            const bool by_number = std::string(tag).find("number") != std::string::npos;
            // 1 to 230, checked before it is made an int
            const double wanted = by_number ? cif::as_number(name, 0) : 0.0;
            const int number = wanted >= 1 && wanted <= 230 ? static_cast<int>(wanted) : 0;
            const gemmi::SpaceGroup* sg =
                by_number ? (number > 0 ? gemmi::find_spacegroup_by_number(number) : nullptr)
                          : gemmi::find_spacegroup_by_name(name, st.cell.alpha, st.cell.gamma);
            if (!sg)
                fail(line_of(tag),
                     "unknown space group " + molecule::quoted(name) + ", and no symmetry operations listed");
            return sg;
        }
        return nullptr;
    }

    const std::string& file_;
    cif::Block& block_;
};

// The tables of the first block with an _atom_site table of Cartesian
// coordinates, found by one pass of the tokenizer over the text without
// building the document: the atoms' rows as places in the text (read again
// when their model is read), _struct_conn's values, the block's pairs and
// each loop's first row (for _cell and _struct.title, as single values).
// Tags are matched in any letter case; of items with the same tag the
// first counts.
class AtomSiteScan {
  public:
    // A table as the reader asks for it: per column asked for, its place
    // in the row (-1: not there).
    struct Columns {
        std::vector<int> at;
        bool ok = false;
    };

    bool found = false;         // a block with the atom table
    std::string_view block;     // the block's name
    Columns atoms;              // kAtomTags in the table
    std::size_t width = 0;      // the table's values a row
    std::vector<std::size_t> row_at;  // where each row's first value starts; none for a table of pairs
    std::vector<std::string_view> pair_row;  // the row of a table of pairs
    std::vector<std::pair<std::string_view, std::vector<uint32_t>>> models;  // rows by model, in first-seen order
    Columns links;                         // kLinkTags in _struct_conn
    std::size_t link_width = 0;
    std::vector<std::string_view> link_values;  // row after row

    void run(std::string_view text) {
        CifTokens words(text);
        CifToken t = words.next();
        bool in_block = false, in_frame = false;
        while (t.kind != CifToken::end) {
            switch (t.kind) {
                case CifToken::block:
                    if (in_block) finish_block();
                    if (found) return;  // the table's block is over
                    start_block(t.text);
                    in_block = true;
                    in_frame = false;
                    t = words.next();
                    continue;
                case CifToken::save:
                    in_frame = !t.text.empty();
                    t = words.next();
                    continue;
                case CifToken::global:
                case CifToken::stop:
                    t = words.next();
                    continue;
                default:
                    break;
            }
            if (!in_block) throw CifSyntaxError(t.line, "'" + std::string(t.text) + "' before the first data_ block");
            if (t.kind == CifToken::value)
                throw CifSyntaxError(t.line, "the value '" + std::string(t.text.substr(0, 40)) + "' has no tag");
            if (t.kind == CifToken::tag) {
                const CifToken v = words.next();
                if (v.kind != CifToken::value)
                    throw CifSyntaxError(t.line, "the tag " + std::string(t.text) + " has no value");
                if (!in_frame) add_pair(t.text, v.text);
                t = words.next();
                continue;
            }
            t = read_loop(words, in_frame);
        }
        if (in_block) finish_block();
    }

  private:
    struct Item {
        std::vector<std::string> tags;  // lower case; one for a pair
        std::vector<std::string_view> first;  // a pair's value, a loop's first row
        bool loop = false;
    };

    static std::string lower(std::string_view s) {
        std::string out(s);
        for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    }

    void start_block(std::string_view name) {
        items_.clear();
        links = Columns{};
        link_width = 0;
        link_values.clear();
        block = name;
    }

    // The first item that has `tag`, and the place of the tag in it.
    std::pair<const Item*, int> find(const std::string& tag) const {
        for (const Item& i : items_)
            for (std::size_t k = 0; k < i.tags.size(); ++k)
                if (i.tags[k] == tag) return {&i, static_cast<int>(k)};
        return {nullptr, -1};
    }

  public:
    // A single value as the block has it: a pair's, or a loop's first.
    const std::string_view* value(const std::string& tag) const {
        const auto [item, k] = find(lower(tag));
        if (!item || k >= static_cast<int>(item->first.size())) return nullptr;
        return &item->first[k];
    }

  private:
    // The columns `tags` ("?" first: optional) of `prefix` in a loop item
    // whose tags are `have`.
    static Columns columns(const std::vector<std::string>& have, const std::string& prefix,
                           const std::vector<std::string>& tags) {
        Columns c;
        for (const std::string& tag : tags) {
            const bool optional = tag[0] == '?';
            const std::string full = lower(prefix + (optional ? tag.substr(1) : tag));
            int at = -1;
            for (std::size_t k = 0; k < have.size() && at < 0; ++k)
                if (have[k] == full) at = static_cast<int>(k);
            if (at < 0 && !optional) return Columns{};
            c.at.push_back(at);
        }
        c.ok = true;
        return c;
    }

    void add_pair(std::string_view tag, std::string_view v) {
        Item i;
        i.tags.push_back(lower(tag));
        i.first.push_back(v);
        items_.push_back(std::move(i));
    }

    // The block's tables once all of it is seen: the atoms as pairs (when
    // no loop has them first) and _struct_conn's as pairs.
    void finish_block() {
        if (!found) {
            const auto [item, k] = find("_atom_site.cartn_x");
            if (item && !item->loop) pairs_table("_atom_site.", kAtomTags, atoms, pair_row);
            if (atoms.ok) {
                found = true;
                models.push_back({std::string_view(), {0}});
                const int model = atoms.at[kModel];
                if (model >= 0) models.back().first = pair_row[model];
            }
        }
        if (found && !links.ok) {
            const auto [item, k] = find("_struct_conn.conn_type_id");
            if (item && !item->loop) pairs_table("_struct_conn.", link_tags(), links, link_values);
            if (links.ok) link_width = link_values.size();  // one row
        }
    }

    // A table of pairs: one row, its values in the order of `tags`.
    void pairs_table(const std::string& prefix, const std::vector<std::string>& tags, Columns& c,
                     std::vector<std::string_view>& row) {
        c = Columns{};
        row.clear();
        for (const std::string& tag : tags) {
            const bool optional = tag[0] == '?';
            const auto [item, k] = find(lower(prefix + (optional ? tag.substr(1) : tag)));
            if (item && !item->loop) {
                c.at.push_back(static_cast<int>(row.size()));
                row.push_back(item->first[0]);
            } else if (optional) {
                c.at.push_back(-1);
            } else {
                c.at.clear();
                row.clear();
                return;
            }
        }
        c.ok = true;
    }

  public:
    static const std::vector<std::string>& link_tags() {
        static const std::vector<std::string> tags = {
            "conn_type_id",         "ptnr1_label_asym_id",     "ptnr1_label_atom_id",     "ptnr2_label_asym_id",
            "ptnr2_label_atom_id",  "?ptnr1_label_seq_id",     "?ptnr2_label_seq_id",     "?ptnr1_auth_seq_id",
            "?ptnr2_auth_seq_id",   "?pdbx_ptnr1_PDB_ins_code", "?pdbx_ptnr2_PDB_ins_code", "?ptnr1_symmetry",
            "?ptnr2_symmetry"};
        return tags;
    }

  private:
    // loop_, its tags and its values; returns the word after them.
    CifToken read_loop(CifTokens& words, bool in_frame) {
        const long line = words.line();
        Item item;
        item.loop = true;
        CifToken t = words.next();
        while (t.kind == CifToken::tag) {
            item.tags.push_back(lower(t.text));
            t = words.next();
        }
        if (item.tags.empty()) throw CifSyntaxError(line, "loop_ without tags");
        const std::size_t n = item.tags.size();
        // Which table this loop is, if any: the first item with the tag.
        Columns as_atoms, as_links;
        if (!found && !in_frame && !find("_atom_site.cartn_x").first)
            as_atoms = columns(item.tags, "_atom_site.", kAtomTags);
        if (!in_frame && !find("_struct_conn.conn_type_id").first)
            as_links = columns(item.tags, "_struct_conn.", link_tags());
        const int model = as_atoms.ok ? as_atoms.at[kModel] : -1;
        std::size_t values = 0;
        std::map<std::string_view, std::size_t> model_index;
        std::size_t last_model = 0;
        std::string_view last_model_text;
        for (; t.kind == CifToken::value; t = words.next(), ++values) {
            const std::size_t column = values % n;
            if (values < n) item.first.push_back(t.text);
            if (as_links.ok) link_values.push_back(t.text);
            if (!as_atoms.ok) continue;
            if (column == 0) row_at.push_back(static_cast<std::size_t>(t.text.data() - text_));
            if (static_cast<int>(column) == model || (model < 0 && column == 0)) {
                const std::string_view key = model < 0 ? std::string_view() : t.text;
                if (models.empty() || key != last_model_text) {
                    auto [it, added] = model_index.emplace(key, models.size());
                    if (added) models.push_back({key, {}});
                    last_model = it->second;
                    last_model_text = key;
                }
                models[last_model].second.push_back(static_cast<uint32_t>(row_at.size() - 1));
            }
        }
        if (values % n != 0)
            throw CifSyntaxError(line, "the loop of " + item.tags[0] + " has " + std::to_string(values) +
                                           " values for its " + std::to_string(n) + " tags");
        if (as_atoms.ok) {
            atoms = as_atoms;
            width = n;
            found = true;
        }
        if (as_links.ok) {
            links = as_links;
            link_width = n;
        } else if (!links.ok) {
            link_values.clear();
        }
        if (!in_frame) items_.push_back(std::move(item));
        return t;
    }

  public:
    explicit AtomSiteScan(std::string_view text) : text_(text.data()) { run(text); }

  private:
    const char* text_;  // where the rows' places are counted from
    std::vector<Item> items_;  // of the block being read
};

class MmcifSource : public FrameSource {
  public:
    explicit MmcifSource(Lines& lines) : lines_(lines) {}

    // Counts the elements that type_symbol did not settle, over the models read so far.
    std::vector<std::string> notes() const override {
        const std::string note = guesses_.note("type_symbol", "by the name's letters");
        if (note.empty()) return {};
        return {lines_.name() + ": " + note};
    }

    bool next(Molecule* out, const ReadOptions& options) override {
        if (!loaded_) {
            loaded_ = true;
            try {
                load(options.most_whole_bytes);
            } catch (const InputError&) {
                throw;
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception& e) {  // what gemmi finds wrong with a crystal's tables
                fail(std::string("not an mmCIF file of atoms: ") + e.what());
            }
        }
        if (!components_.empty()) {
            if (component_ >= components_.size()) return false;
            FrameBuilder frame(out, options);
            read_chem_comp(lines_.name(), *components_[component_++], frame);
            frame.finish();
            return true;
        }
        if (!crystals_.empty()) {
            if (crystal_ >= crystals_.size()) return false;
            CrystalBlock(lines_.name(), *crystals_[crystal_++]).read(out, options);
            return true;
        }
        if (model_ >= models_.size()) return false;
        const std::vector<uint32_t>& rows = models_[model_++];
        FrameBuilder frame(out, options);
        if (out) {
            read_atoms(rows, frame);
            out->cell = cell_;
            out->data = data_;
        }
        frame.finish();
        if (model_ == models_.size()) {  // the text is no longer needed: given back
            std::string().swap(text_);
            std::vector<std::size_t>().swap(row_at_);
            std::vector<std::vector<uint32_t>>().swap(models_);
            model_ = 0;
        }
        return true;
    }

  private:
    [[noreturn]] void fail(const std::string& what) const { throw InputError(lines_.name(), 0, what); }

    // The whole text, at most `most` bytes of it, and no line longer than
    // a line-based reader takes: NUL bytes or one endless line stop at once.
    void load(std::size_t most) {
        std::istream& in = lines_.stream();
        char chunk[1 << 16];
        long line = 1;
        std::size_t line_start = 0;
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
            const auto got = static_cast<std::size_t>(in.gcount());
            if (text_.size() + got > most)
                fail("more than " + std::to_string(most >> 20) +
                     " MiB of text: an mmCIF or CIF file is read whole, and at most that much");
            const std::size_t from = text_.size();
            text_.append(chunk, got);
            for (const char* p = text_.data() + from;
                 (p = static_cast<const char*>(std::memchr(p, '\n', text_.size() - (p - text_.data())))) != nullptr;
                 ++p, ++line)
                line_start = static_cast<std::size_t>(p - text_.data()) + 1;
            if (text_.size() - line_start > kMostLineBytes + 1)
                throw InputError(lines_.name(), line, "line " + std::to_string(line) + " is longer than " +
                                                           std::to_string(kMostLineBytes) +
                                                           " bytes (1 MiB), the longest line read");
        }
        if (in.bad()) lines_.fail_read();
        if (text_.rfind("\xEF\xBB\xBF", 0) == 0) text_.erase(0, 3);  // a byte order mark
        std::optional<AtomSiteScan> scan;
        try {
            scan.emplace(text_);
        } catch (const CifSyntaxError& e) {
            fail(std::string("not an mmCIF file: ") + e.what());
        }
        if (!scan->found) return load_document();
        at_ = scan->atoms.at;
        width_ = scan->width;
        row_at_ = std::move(scan->row_at);
        pair_row_.assign(scan->pair_row.begin(), scan->pair_row.end());
        for (auto& [name, rows] : scan->models) models_.push_back(std::move(rows));
        if (models_.empty()) fail("the _atom_site table has no atoms");
        read_links(*scan);
        read_cell(*scan);
        data_.push_back({"name", std::string(scan->block)});
        if (const std::string_view* title = scan->value("_struct.title"); title && !cif_null(*title))
            data_.push_back({"title", std::string(cif_text(*title))});
    }

    // A crystal CIF or chemical components: gemmi's document, for the
    // symmetry and the components' tables.
    void load_document() {
        try {
            doc_ = std::make_unique<cif::Document>(cif::read_memory(text_.data(), text_.size(), lines_.name().c_str()));
        } catch (const std::exception& e) {
            // gemmi's message starts with the name and the line.
            std::string what = e.what();
            if (what.rfind(lines_.name() + ":", 0) == 0) what.erase(0, lines_.name().size() + 1);
            fail("not an mmCIF file: " + what);
        }
        std::string().swap(text_);
        for (cif::Block& block : doc_->blocks)
            if (block.has_tag("_atom_site_fract_x")) crystals_.push_back(&block);
        if (!crystals_.empty()) return;
        for (cif::Block& block : doc_->blocks)
            if (is_chem_comp(block)) components_.push_back(&block);
        if (components_.empty())
            fail("no _atom_site table with Cartn_x, Cartn_y and Cartn_z (mmCIF) or fract_x, fract_y and fract_z "
                 "(a crystal CIF): not a CIF file of atoms");
    }

    // One row of a table: its values as written, and the columns asked for.
    struct Row {
        const std::vector<int>* at;
        std::vector<std::string_view> v;

        bool has(int c) const { return (*at)[c] >= 0; }
        bool has2(int c) const { return has(c) && !cif_null(v[(*at)[c]]); }
        std::string raw(int c) const { return std::string(v[(*at)[c]]); }
        std::string str(int c) const { return std::string(cif_text(v[(*at)[c]])); }
    };

    // Row `i` of the atoms, read again from its place in the text.
    void atom_row(uint32_t i, Row& row) const {
        row.at = &at_;
        if (row_at_.empty()) {  // a table of pairs
            row.v = pair_row_;
            return;
        }
        row.v.clear();
        CifTokens words(text_, row_at_[i]);
        for (std::size_t k = 0; k < width_; ++k) row.v.push_back(words.next().text);
    }

    static std::string value(const Row& row, int column) { return row.has2(column) ? row.str(column) : std::string(); }
    static std::string either(const Row& row, int first, int second) {
        return row.has2(first) ? row.str(first) : value(row, second);
    }

    // The prefix takes in subtypes such as "covale_base". Metal coordination and hydrogen bonds,
    // which the same table lists, are turned down.
    static bool covalent(const std::string& type) {
        const std::string t = gemmi::to_lower(type);
        return t == "covale" || t == "disulf" || t.rfind("covale_", 0) == 0;
    }

    void read_links(const AtomSiteScan& scan) {
        if (!scan.links.ok || scan.link_width == 0) return;
        use_auth_seq_ = scan.links.at[7] >= 0 && at_[kAuthSeq] >= 0;
        Row row{&scan.links.at, {}};
        for (std::size_t start = 0; start + scan.link_width <= scan.link_values.size(); start += scan.link_width) {
            row.v.assign(scan.link_values.begin() + static_cast<long>(start),
                         scan.link_values.begin() + static_cast<long>(start + scan.link_width));
            if (!covalent(row.str(0))) continue;
            // A link to a copy of the molecule by symmetry is not between these atoms.
            auto operation = [&](int column) {
                const std::string s = value(row, column);
                return s.empty() ? std::string("1_555") : s;
            };
            if (operation(11) != operation(12)) continue;
            auto key = [&](int asym, int atom, int seq, int auth, int code) -> AtomKey {
                return {value(row, asym), value(row, seq), use_auth_seq_ ? value(row, auth) : std::string(),
                        value(row, code), value(row, atom)};
            };
            links_.push_back({key(1, 2, 5, 7, 9), key(3, 4, 6, 8, 10)});
        }
    }

    void read_cell(const AtomSiteScan& scan) {
        double p[6];
        const char* tags[] = {"_cell.length_a", "_cell.length_b", "_cell.length_c",
                              "_cell.angle_alpha", "_cell.angle_beta", "_cell.angle_gamma"};
        for (int k = 0; k < 6; ++k) {
            const std::string_view* v = scan.value(tags[k]);
            p[k] = v ? cif::as_number(std::string(*v)) : NAN;
        }
        cell_ = cell_from_parameters(p[0], p[1], p[2], p[3], p[4], p[5]);
        if (cell_) cell_->used_by_default = false;  // a crystal's cell, not the molecule's picture
    }

    int element_of(const Row& row, uint32_t line, const std::string& residue, const std::string& name) {
        const std::string symbol = value(row, kSymbol);
        if (int z = element_symbol(symbol)) return z;
        NameElement by_residue = element_in_residue(residue, name);
        int z = by_residue.number;
        if (by_residue.how == NameElement::none) z = element_from_bare_name(name);
        if (z == 0 && by_residue.how != NameElement::virtual_site)
            fail("atom " + std::to_string(line + 1) + " of _atom_site: " +
                 (symbol.empty() ? "no type_symbol" : "unknown element " + molecule::quoted(symbol)) +
                 ", and none in the atom name " + molecule::quoted(name));
        guesses_.count(by_residue.how);
        return z;
    }

    double coordinate_of(const Row& row, int column, uint32_t line, const char* axis) const {
        const double v = row.has2(column) ? cif::as_number(row.raw(column)) : NAN;
        if (!std::isfinite(v))
            fail("atom " + std::to_string(line + 1) + " of _atom_site: " + axis + " coordinate " +
                 molecule::quoted(row.raw(column)) + " is not a number");
        return v;
    }

    void read_atoms(const std::vector<uint32_t>& rows, FrameBuilder& frame) {
        frame.expect(static_cast<long>(rows.size()));
        Molecule& m = *frame.out();
        AtomFields& f = m.fields;
        std::map<std::tuple<std::string, std::string, std::string, std::string>, std::string> first_location;
        std::unordered_map<std::string, uint32_t> by_key;
        Row row;
        for (uint32_t i : rows) {
            atom_row(i, row);
            const std::string name = either(row, kAuthAtom, kLabelAtom), residue = either(row, kAuthComp, kLabelComp);
            const std::string chain = either(row, kAuthAsym, kLabelAsym), seq = either(row, kAuthSeq, kLabelSeq);
            const std::string code = value(row, kInsCode);
            if (const std::string alt = value(row, kAlt); !alt.empty()) {
                auto [it, added] = first_location.emplace(std::make_tuple(chain, seq, code, name), alt);
                if (!added && it->second != alt) continue;
            }
            const double x = coordinate_of(row, kX, i, "x"), y = coordinate_of(row, kY, i, "y"),
                         z = coordinate_of(row, kZ, i, "z");
            const int number = element_of(row, i, residue, name);
            if (number == 0) continue;  // a water model's virtual site
            const uint32_t index = frame.atom(number, x, y, z, is_water_residue(gemmi::to_upper(residue)));
            f.names.push_back(name);
            f.residue_names.push_back(residue);
            f.residue_numbers.push_back(static_cast<int>(to_long(seq).value_or(0)));
            f.insertion_codes.push_back(code.empty() ? ' ' : code[0]);
            f.chains.push_back(chain);
            auto number_of = [&](int column) { return row.has2(column) ? cif::as_number(row.raw(column)) : NAN; };
            f.number_column("occupancy").push_back(number_of(kOccupancy));
            f.number_column("bfactor").push_back(number_of(kBiso));
            const double charge = number_of(kCharge);
            f.number_column("charge").push_back(std::isfinite(charge) ? charge : 0.0);
            if (!links_.empty() && index != FrameBuilder::kDropped) by_key.emplace(flat(key_of(row)), index);
        }
        for (const Link& link : links_) {
            auto a = by_key.find(flat(link.a)), b = by_key.find(flat(link.b));
            if (a != by_key.end() && b != by_key.end()) frame.bond(a->second, b->second);
        }
    }

    AtomKey key_of(const Row& row) const {
        return {value(row, kLabelAsym), value(row, kLabelSeq), use_auth_seq_ ? value(row, kAuthSeq) : std::string(),
                value(row, kInsCode), value(row, kLabelAtom)};
    }

    // The separator keeps the parts apart: chain "A" with residue "12" and chain "A1" with residue
    // "2" would otherwise run together into the same text.
    static std::string flat(const AtomKey& k) {
        return std::get<0>(k) + '\x1f' + std::get<1>(k) + '\x1f' + std::get<2>(k) + '\x1f' + std::get<3>(k) + '\x1f' +
               std::get<4>(k);
    }

    Lines& lines_;
    bool loaded_ = false;
    std::string text_;  // the whole input, till its last model is read
    std::vector<int> at_;  // the atoms' columns in their table
    std::size_t width_ = 0;
    std::vector<std::size_t> row_at_;
    std::vector<std::string_view> pair_row_;
    std::vector<std::vector<uint32_t>> models_;
    std::size_t model_ = 0;
    std::vector<Link> links_;
    bool use_auth_seq_ = false;
    std::optional<Cell> cell_;
    std::vector<std::pair<std::string, std::string>> data_;
    ElementGuesses guesses_;
    std::unique_ptr<cif::Document> doc_;  // a crystal CIF's
    std::vector<cif::Block*> crystals_;   // its blocks of sites
    std::size_t crystal_ = 0;
    std::vector<cif::Block*> components_;  // a chemical component dictionary's blocks
    std::size_t component_ = 0;
};

}  // namespace

std::unique_ptr<FrameSource> mmcif_source(Lines& lines) { return std::make_unique<MmcifSource>(lines); }

}  // namespace vexil::molecule
