#include "molecule/select.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "molecule/elements.h"
#include "molecule/read_pdb.h"
#include "molecule/text.h"

namespace vexil::molecule {

struct Selection::Node {
    enum Kind { All, None, Hydrogen, Water, Index, Element, Name, Resname, Resid, Chain, Not, And, Or, Within };
    Kind kind = All;
    std::vector<std::pair<long, long>> ranges;  // Index (from 1), Resid: inclusive
    std::vector<std::string> words;             // Name, Resname, Chain
    std::array<bool, elements::kCount + 1> element{};
    double distance = 0.0;                      // Within
    std::unique_ptr<Node> a, b;                 // Not, Within: a; And, Or: a, b

    // A chain of `and` or `or` makes a tree as deep as it is long: taken
    // apart from a list, not by recursion.
    ~Node() {
        std::vector<std::unique_ptr<Node>> todo;
        auto take = [&todo](Node& n) {
            if (n.a) todo.push_back(std::move(n.a));
            if (n.b) todo.push_back(std::move(n.b));
        };
        take(*this);
        while (!todo.empty()) {
            std::unique_ptr<Node> n = std::move(todo.back());
            todo.pop_back();
            take(*n);
        }
    }
};

namespace {

using Node = Selection::Node;

struct Token {
    std::string_view text;
    std::size_t at;
};

std::vector<Token> tokens(std::string_view s) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (c == '(' || c == ')' || c == ',') {
            out.push_back({s.substr(i, 1), i});
            ++i;
        } else {
            std::size_t j = i;
            while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j])) && s[j] != '(' && s[j] != ')' &&
                   s[j] != ',')
                ++j;
            out.push_back({s.substr(i, j - i), i});
            i = j;
        }
    }
    return out;
}

// "12" or "3-8" (each end may be negative: "-5--1").
bool parse_range(std::string_view w, std::pair<long, long>& out) {
    const std::size_t dash = w.find('-', 1);
    const auto lo = to_long(w.substr(0, dash));
    const auto hi = dash == std::string_view::npos ? lo : to_long(w.substr(dash + 1));
    if (!lo || !hi || trim(w) != w || *lo > *hi) return false;
    out = {*lo, *hi};
    return true;
}

// Parentheses, `not` and `within` nest at most this deep: the parser
// recurses once per level.
constexpr std::size_t kMostNesting = 1000;

class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text), tokens_(tokens(text)) {}

    std::unique_ptr<Node> whole() {
        auto n = any();
        if (pos_ < tokens_.size()) {
            const Token& t = tokens_[pos_];
            if (t.text == ")") fail("')' without its '('", t);
            fail("expected 'and', 'or' or the end, found " + quoted(t.text), t);
        }
        return n;
    }

  private:
    [[noreturn]] void fail(const std::string& what, const Token& t) const {
        throw SelectionError(what, t.at, t.text.size());
    }
    [[noreturn]] void fail_at_end(const std::string& what) const { throw SelectionError(what, text_.size(), 1); }

    // One level deeper for the token at pos_, for as long as it lives.
    class Deeper {
      public:
        explicit Deeper(Parser& p) : p_(p) {
            if (++p_.depth_ > kMostNesting)
                p_.fail("the selection nests deeper than " + std::to_string(kMostNesting) + " levels", p_.tokens_[p_.pos_]);
        }
        ~Deeper() { --p_.depth_; }
        Deeper(const Deeper&) = delete;
        Deeper& operator=(const Deeper&) = delete;

      private:
        Parser& p_;
    };

    bool is(std::string_view word) const {
        return pos_ < tokens_.size() && lowercase(tokens_[pos_].text) == word;
    }

    static std::unique_ptr<Node> join(Node::Kind kind, std::unique_ptr<Node> a, std::unique_ptr<Node> b) {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        n->a = std::move(a);
        n->b = std::move(b);
        return n;
    }

    std::unique_ptr<Node> any() {
        auto n = every();
        while (is("or")) {
            ++pos_;
            n = join(Node::Or, std::move(n), every());
        }
        return n;
    }

    std::unique_ptr<Node> every() {
        auto n = unary();
        while (is("and")) {
            ++pos_;
            n = join(Node::And, std::move(n), unary());
        }
        return n;
    }

    std::unique_ptr<Node> unary() {
        if (is("not")) {
            const Deeper deeper(*this);
            ++pos_;
            return join(Node::Not, unary(), nullptr);
        }
        if (is("within")) {
            const Deeper deeper(*this);
            return near();
        }
        return primary();
    }

    // within D of SEL
    std::unique_ptr<Node> near() {
        const Token& w = tokens_[pos_++];
        if (pos_ == tokens_.size()) fail_at_end("'within' wants a distance in angstroms, then 'of'");
        const Token& d = tokens_[pos_++];
        const auto distance = to_double(d.text);
        if (!distance || *distance < 0.0 || trim(d.text) != d.text)
            fail("'within' wants a distance in angstroms, 0 or more, not " + quoted(d.text), d);
        if (!is("of")) {
            if (pos_ == tokens_.size()) fail_at_end("expected 'of' after " + quoted(w.text) + " " + std::string(d.text));
            fail("expected 'of', found " + quoted(tokens_[pos_].text), tokens_[pos_]);
        }
        ++pos_;
        auto n = join(Node::Within, unary(), nullptr);
        n->distance = *distance;
        return n;
    }

    std::unique_ptr<Node> primary();
    void values(Node& n, const Token& key);
    void value(Node& n, const Token& t);

    std::string_view text_;
    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;
};

std::unique_ptr<Node> Parser::primary() {
    if (pos_ == tokens_.size()) fail_at_end("the selection ends where an atom set is wanted");
    if (tokens_[pos_].text == "(") {
        const Deeper deeper(*this);
        const Token& t = tokens_[pos_++];
        auto n = any();
        if (pos_ == tokens_.size() || tokens_[pos_].text != ")") fail("'(' without its ')'", t);
        ++pos_;
        return n;
    }
    const Token& t = tokens_[pos_++];
    static constexpr std::array<std::pair<std::string_view, Node::Kind>, 10> kWords = {{
        {"all", Node::All}, {"none", Node::None}, {"hydrogen", Node::Hydrogen}, {"water", Node::Water},
        {"index", Node::Index}, {"element", Node::Element}, {"name", Node::Name}, {"resname", Node::Resname},
        {"resid", Node::Resid}, {"chain", Node::Chain},
    }};
    const std::string word = lowercase(t.text);
    for (const auto& [name, kind] : kWords) {
        if (word != name) continue;
        auto n = std::make_unique<Node>();
        n->kind = kind;
        if (kind >= Node::Index) values(*n, t);
        return n;
    }
    if (t.text == ")") fail("')' where an atom set is wanted", t);
    fail("unknown word " + quoted(t.text), t);
}

// One or more values, separated by commas.
void Parser::values(Node& n, const Token& key) {
    for (;;) {
        if (pos_ == tokens_.size()) fail_at_end(quoted(key.text) + " wants a value");
        const Token& t = tokens_[pos_];
        if (t.text == "," || t.text == "(" || t.text == ")") fail(quoted(key.text) + " wants a value here", t);
        ++pos_;
        value(n, t);
        if (pos_ == tokens_.size() || tokens_[pos_].text != ",") return;
        ++pos_;
    }
}

void Parser::value(Node& n, const Token& t) {
    switch (n.kind) {
        case Node::Index:
        case Node::Resid: {
            std::pair<long, long> r;
            if (!parse_range(t.text, r) || (n.kind == Node::Index && r.first < 1))
                fail(std::string(n.kind == Node::Index ? "an index range wants N or A-B with 1 <= A <= B, not "
                                                       : "a residue range wants N or A-B with A <= B, not ") +
                         quoted(t.text),
                     t);
            n.ranges.push_back(r);
            return;
        }
        case Node::Element: {
            int z = elements::atomic_number(t.text);
            if (z == 0) {
                const auto number = to_long(t.text);
                if (number && *number >= 1 && *number <= elements::kCount) z = static_cast<int>(*number);
            }
            if (z == 0) fail("unknown element " + quoted(t.text), t);
            n.element[z] = true;
            return;
        }
        default:
            n.words.emplace_back(t.text);
    }
}

bool in_ranges(const std::vector<std::pair<long, long>>& ranges, long v) {
    for (const auto& [lo, hi] : ranges)
        if (v >= lo && v <= hi) return true;
    return false;
}

bool in_words(const std::vector<std::string>& words, const std::string& v) {
    return std::find(words.begin(), words.end(), trim(v)) != words.end();
}

// Oxygens with exactly two neighbours, both hydrogens bonded to nothing
// else, and those hydrogens.
std::vector<bool> water_by_bonds(const Molecule& m) {
    const std::size_t n = m.atoms.size();
    std::vector<uint32_t> degree(n, 0), lone_hydrogens(n, 0);
    for (const Bond& b : m.bonds) {
        ++degree[b.a];
        ++degree[b.b];
    }
    auto lone_hydrogen = [&](uint32_t i) { return m.atoms[i].number == 1 && degree[i] == 1; };
    for (const Bond& b : m.bonds) {
        if (lone_hydrogen(b.b)) ++lone_hydrogens[b.a];
        if (lone_hydrogen(b.a)) ++lone_hydrogens[b.b];
    }
    auto water_oxygen = [&](uint32_t i) { return m.atoms[i].number == 8 && degree[i] == 2 && lone_hydrogens[i] == 2; };
    std::vector<bool> out(n, false);
    for (const Bond& b : m.bonds)
        if (water_oxygen(b.a) || water_oxygen(b.b)) out[b.a] = out[b.b] = true;
    return out;
}

std::vector<bool> leaf(const Node& node, const Molecule& m) {
    const std::size_t n = m.atoms.size();
    const AtomFields& f = m.fields;
    std::vector<bool> out(n, false);
    auto each = [&](auto&& test) {
        for (std::size_t i = 0; i < n; ++i) out[i] = test(i);
    };
    switch (node.kind) {
        case Node::All: out.assign(n, true); break;
        case Node::None: break;
        case Node::Hydrogen: each([&](std::size_t i) { return m.atoms[i].number == 1; }); break;
        case Node::Water:
            if (f.residue_names.size() == n && n > 0)
                each([&](std::size_t i) { return is_water_residue(trim(f.residue_names[i])); });
            else
                out = water_by_bonds(m);
            break;
        case Node::Index: each([&](std::size_t i) { return in_ranges(node.ranges, static_cast<long>(i) + 1); }); break;
        case Node::Element: each([&](std::size_t i) { return node.element[m.atoms[i].number]; }); break;
        case Node::Name:
            if (f.names.size() == n) each([&](std::size_t i) { return in_words(node.words, f.names[i]); });
            break;
        case Node::Resname:
            if (f.residue_names.size() == n) each([&](std::size_t i) { return in_words(node.words, f.residue_names[i]); });
            break;
        case Node::Chain:
            if (f.chains.size() == n) each([&](std::size_t i) { return in_words(node.words, f.chains[i]); });
            break;
        case Node::Resid:
            if (f.residue_numbers.size() == n)
                each([&](std::size_t i) { return in_ranges(node.ranges, f.residue_numbers[i]); });
            break;
        default: break;
    }
    return out;
}

// The tree in post order on a list, not by recursion (a chain of `and` is as
// deep as it is long): each node's answer from those of its children, on
// top of the stack of answers.
std::vector<bool> evaluate_tree(const Node& root, const Molecule& m) {
    struct Step {
        const Node* node;
        bool children_done;
    };
    std::vector<Step> todo{{&root, false}};
    std::vector<std::vector<bool>> answers;
    while (!todo.empty()) {
        const Step step = todo.back();
        todo.pop_back();
        const Node& node = *step.node;
        if (!step.children_done && node.a) {
            todo.push_back({&node, true});
            if (node.b) todo.push_back({node.b.get(), false});
            todo.push_back({node.a.get(), false});  // a first
            continue;
        }
        switch (node.kind) {
            case Node::Not: answers.back().flip(); break;
            case Node::And:
            case Node::Or: {
                const std::vector<bool> w = std::move(answers.back());
                answers.pop_back();
                std::vector<bool>& v = answers.back();
                for (std::size_t i = 0; i < v.size(); ++i) v[i] = node.kind == Node::And ? v[i] && w[i] : v[i] || w[i];
                break;
            }
            case Node::Within: answers.back() = within(m, answers.back(), node.distance); break;
            default: answers.push_back(leaf(node, m));
        }
    }
    return std::move(answers.back());
}

}  // namespace

Selection::Selection(std::string_view text) : text_(text), root_(Parser(text).whole()) {}
Selection::~Selection() = default;
Selection::Selection(Selection&&) noexcept = default;
Selection& Selection::operator=(Selection&&) noexcept = default;

std::vector<bool> Selection::evaluate(const Molecule& m) const { return evaluate_tree(*root_, m); }

bool Selection::reads_bonds() const {
    std::vector<const Node*> todo{root_.get()};
    while (!todo.empty()) {
        const Node* n = todo.back();
        todo.pop_back();
        if (n->kind == Node::Water) return true;
        for (const Node* child : {n->a.get(), n->b.get()})
            if (child) todo.push_back(child);
    }
    return false;
}

std::string point_at(std::string_view text, const SelectionError& e) {
    // A long text is shown from a little before the word to a little after.
    constexpr std::size_t kAround = 60;
    const std::size_t at = std::min(e.at, text.size());
    const std::size_t length = std::clamp<std::size_t>(e.length, 1, kAround);
    const std::size_t from = at > kAround ? at - kAround : 0;
    const std::size_t to = std::min(text.size(), at + length + kAround);
    const std::string before = from > 0 ? "..." : "";
    // Escaped as a quoted field is: the pointer counts what is shown.
    const std::string lead = escaped(text.substr(from, at - from));
    const std::string word = escaped(text.substr(at, length));
    const std::size_t rest = std::min(at + length, to);
    std::string line = "  " + before + lead + word + escaped(text.substr(rest, to - rest)) +
                       (to < text.size() ? "..." : "");
    line += "\n  ";
    line.append(before.size() + lead.size(), ' ');
    line.append(std::max<std::size_t>(word.size(), 1), '^');
    return line;
}

}  // namespace vexil::molecule
