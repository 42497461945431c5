// The selection language's words, parsed into a tree (select_node.h).
#include "molecule/select.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>

#include "molecule/elements.h"
#include "molecule/select_node.h"
#include "molecule/text.h"

namespace vexil::molecule {

namespace {

using Node = Selection::Node;

// The views point into the text given to `tokens`, so a token is usable only while that text
// lives. An unquoted token holds at least one character; a quoted one may be empty, as from "".
struct Token {
    std::string_view text;  // a quoted word without its quotes
    std::size_t at, size;   // in the selection's text, quotes included
    // Keeps a quoted word from being read as a keyword, bracket, comma or comparison: "or" in
    // quotes can be a chain's name.
    bool quoted = false;
};

bool comparison_char(char c) { return c == '<' || c == '>' || c == '=' || c == '!'; }
bool quote_char(char c) { return c == '"' || c == '\''; }
// Where a word ends and another may start.
bool separator(char c) {
    // The cast matters: `std::isspace` is undefined for a negative `char`, which a byte past ASCII
    // may be. Quotes are left out of the set, so the one in C1' does not end the word.
    return std::isspace(static_cast<unsigned char>(c)) || c == '(' || c == ')' || c == ',' || comparison_char(c);
}

// The end of a quoted word that opens at `at`, past its closing quote, or
// npos.  A quote opens a word only at its start: C1' is a name.
std::size_t quote_end(std::string_view s, std::size_t at) {
    // The closing quote must be the same character as the opening one, so "O5'" in double quotes
    // keeps its apostrophe. There is no escape character.
    const std::size_t close = s.find(s[at], at + 1);
    return close == std::string_view::npos ? close : close + 1;
}

[[noreturn]] void unclosed(std::size_t at) { throw SelectionError("a quote without its end", at, 1); }

std::vector<Token> tokens(std::string_view s) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '(' || c == ')' || c == ',') {
            out.push_back({s.substr(i, 1), i, 1});
            ++i;
        } else if (comparison_char(c)) {
            // The longer operator wins: `<=` is one token, not `<` and then `=`. A lone `=` or `!`
            // becomes a token too, though it matches nothing in `kComparisons`.
            const std::size_t n = i + 1 < s.size() && s[i + 1] == '=' ? 2 : 1;
            out.push_back({s.substr(i, n), i, n});
            i += n;
        } else if (quote_char(c)) {
            const std::size_t end = quote_end(s, i);
            if (end == std::string_view::npos) unclosed(i);
            // For "CA" with its quotes at 0, `end` is 4: the text is the 2 characters from 1,
            // while `at` and `size` (0 and 4) cover the quotes, so that an error marks the whole
            // word.
            out.push_back({s.substr(i + 1, end - i - 2), i, end - i, true});
            i = end;
        } else {
            std::size_t j = i;
            while (j < s.size() && !separator(s[j])) ++j;
            out.push_back({s.substr(i, j - i), i, j - i});
            i = j;
        }
    }
    return out;
}

// "12" or "3-8" (each end may be negative: "-5--1").
bool parse_range(std::string_view w, std::pair<long, long>& out) {
    // The search starts at 1 so that a leading minus is taken as a sign. In "-5--1" the dash found
    // is at 2, which leaves "-5" and "-1"; in "12" there is none, and both ends are 12.
    const std::size_t dash = w.find('-', 1);
    const auto lo = to_long(w.substr(0, dash));
    const auto hi = dash == std::string_view::npos ? lo : to_long(w.substr(dash + 1));
    // `out` is written only after these checks, so a refused word leaves it as it was.
    if (!lo || !hi || trim(w) != w || *lo > *hi) return false;
    out = {*lo, *hi};
    return true;
}

constexpr std::array<std::pair<std::string_view, Node::Op>, 6> kComparisons = {{
    {"<", Node::Less}, {"<=", Node::AtMost}, {">", Node::More}, {">=", Node::AtLeast}, {"==", Node::Equal},
    {"!=", Node::Unequal},
}};

// Fields the language knows a number of, beyond a file's own columns.
constexpr std::array<std::string_view, 9> kNumberFields = {"x",         "y",      "z",      "index",         "resid",
                                                           "bfactor",   "occupancy", "charge", "partial_charge"};

// A word that may name a numeric column of the file: a letter or '_' first.
bool field_word(const Token& t) {
    // The test for empty text has to come before `text[0]` is read.
    if (t.quoted || t.text.empty()) return false;
    const unsigned char c = static_cast<unsigned char>(t.text[0]);
    return std::isalpha(c) || c == '_';
}

// Parentheses, `not`, `within`, `byres` and `bychain` nest at most this
// deep: the parser recurses once per level.
constexpr std::size_t kMostNesting = 1000;

// Recursive descent, loosest first: `any` joins by `or`, `every` by `and`, `unary` takes the
// prefixes, and `primary` takes a bracket or hands over to `atom_set`. A prefix applies to a
// `unary`, so `not water and protein` means (not water) and protein, and `within 5 of ligand and
// protein` means (within 5 of ligand) and protein.
class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text), tokens_(tokens(text)) {}

    std::unique_ptr<Node> whole() {
        auto n = any();
        // A tree may be complete before the words run out: in `chain A B` the values stop at A for
        // want of a comma, and B is reported here.
        if (pos_ < tokens_.size()) {
            const Token& t = tokens_[pos_];
            if (t.text == ")" && !t.quoted) fail("')' without its '('", t);
            fail("expected 'and', 'or' or the end, found " + quoted(t.text), t);
        }
        return n;
    }

  private:
    [[noreturn]] void fail(const std::string& what, const Token& t) const {
        throw SelectionError(what, t.at, t.size);
    }
    // The position is one past the last character, so there is no token to mark; `point_at` allows
    // for that.
    [[noreturn]] void fail_at_end(const std::string& what) const { throw SelectionError(what, text_.size(), 1); }

    // One level deeper for the token at pos_, for as long as it lives.
    class Deeper {
      public:
        explicit Deeper(Parser& p) : p_(p) {
            // Both users make a `Deeper` before they move `pos_`, so `too_deep` finds a real token
            // there to report. When it throws, the destructor does not run and the count stays
            // raised, which is harmless as the parse is over.
            if (++p_.depth_ > kMostNesting) p_.too_deep();
        }
        // Levels are counted while open, not in total: `(water) or (protein)` reaches a depth of
        // 1, not 2.
        ~Deeper() { --p_.depth_; }
        Deeper(const Deeper&) = delete;
        Deeper& operator=(const Deeper&) = delete;

      private:
        Parser& p_;
    };

    // The functions that call each other once per level (any, every, unary,
    // primary) hold no strings of their own: their messages are made in the
    // functions below, which are never inlined, so that a level costs a few
    // words of stack even where every local has a frame slot of its own (as
    // in a sanitizer's build).
    [[noreturn, gnu::noinline]] void too_deep() const {
        fail("the selection nests deeper than " + std::to_string(kMostNesting) + " levels", tokens_[pos_]);
    }

    // Whether the token `ahead` of pos_ is this word (never a quoted one);
    // `word` is in lower case.
    bool is(std::string_view word, std::size_t ahead = 0) const {
        const std::size_t k = pos_ + ahead;
        // Past the last token the answer is simply no, so callers can look ahead without checking
        // the bounds first.
        if (k >= tokens_.size() || tokens_[k].quoted || tokens_[k].text.size() != word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(tokens_[k].text[i])) != word[i]) return false;
        return true;
    }
    // The comparison at pos_, if that token is one.
    std::optional<Node::Op> comparison() const {
        // This looks without taking: `pos_` stays on the operator, and the caller steps past it.
        const std::size_t k = pos_;
        if (k >= tokens_.size() || tokens_[k].quoted) return std::nullopt;
        for (const auto& [word, op] : kComparisons)
            if (tokens_[k].text == word) return op;
        return std::nullopt;
    }

    // The prefix kinds have one operand: they pass null for `b`, so a walk over the tree must
    // expect null children.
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
            // Joins to the left: `a or b or c` becomes Or(Or(a, b), c). The loop adds a node per
            // term without adding to `depth_`.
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

    // What a word before an atom set makes of it: not, byres, bychain,
    // same residue as, same chain as, within D of.
    struct Prefix {
        // `distance` has a meaning for Within alone; the other kinds leave it at 0.
        Node::Kind kind;
        double distance = 0.0;
    };

    // These words must match the ones `prefix` handles: it takes whatever is not one of the first
    // four to be `within`, without looking again.
    bool at_prefix() const {
        return is("not") || is("byres") || is("bychain") || is("same") || is("within");
    }

    std::unique_ptr<Node> unary() {
        if (!at_prefix()) return primary();
        const Deeper deeper(*this);
        const Prefix p = prefix();
        // The operand is read by `unary` itself, so prefixes stack: `byres within 4 of ligand` is
        // ByResidue over Within over Ligand.
        auto n = join(p.kind, unary(), nullptr);
        n->distance = p.distance;
        return n;
    }

    std::unique_ptr<Node> primary() {
        // A quoted "(" is no bracket; it goes to `atom_set`, which reports it as an unknown word.
        if (pos_ == tokens_.size() || tokens_[pos_].text != "(" || tokens_[pos_].quoted) return atom_set();
        const Deeper deeper(*this);
        // The index of the opening bracket is kept so that a missing ')' is reported where the
        // bracket opened, not where the text ran out.
        const std::size_t open = pos_++;
        auto n = any();
        if (pos_ == tokens_.size() || tokens_[pos_].text != ")" || tokens_[pos_].quoted) unclosed(open);
        ++pos_;
        return n;
    }

    [[gnu::noinline]] Prefix prefix();
    [[noreturn, gnu::noinline]] void unclosed(std::size_t open) const { fail("'(' without its ')'", tokens_[open]); }
    [[gnu::noinline]] std::unique_ptr<Node> atom_set();
    std::unique_ptr<Node> compare(const Token& field);
    double number(const Token& after);
    void values(Node& n, const Token& key);
    void value(Node& n, const Token& t);

    std::string_view text_;
    // Filled once and not changed afterwards, so references to tokens stay good while `pos_` moves
    // on.
    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;
};

Parser::Prefix Parser::prefix() {
    for (const auto& [word, kind] : {std::pair{"not", Node::Not}, std::pair{"byres", Node::ByResidue},
                                     std::pair{"bychain", Node::ByChain}})
        if (is(word)) {
            ++pos_;
            return {kind};
        }
    if (is("same")) {
        const Token& same = tokens_[pos_++];
        const bool chain = is("chain");
        if (!(is("residue") || chain) || !is("as", 1)) {
            const std::string wanted = "expected 'residue as' or 'chain as' after " + quoted(same.text);
            if (pos_ == tokens_.size()) fail_at_end(wanted);
            fail(wanted + ", found " + quoted(tokens_[pos_].text), tokens_[pos_]);
        }
        pos_ += 2;
        // `same residue as` and `byres` give the same node, as do `same chain as` and `bychain`;
        // nothing later can tell which was written.
        return {chain ? Node::ByChain : Node::ByResidue};
    }
    // within D of
    const Token& w = tokens_[pos_++];
    if (pos_ == tokens_.size()) fail_at_end("'within' wants a distance in angstroms, then 'of'");
    const Token& d = tokens_[pos_++];
    const auto distance = d.quoted ? std::nullopt : to_double(d.text);
    // Zero is accepted; a quoted number was already turned into no value above.
    if (!distance || *distance < 0.0 || trim(d.text) != d.text)
        fail("'within' wants a distance in angstroms, 0 or more, not " + quoted(d.text), d);
    if (!is("of")) {
        if (pos_ == tokens_.size()) fail_at_end("expected 'of' after " + quoted(w.text) + " " + std::string(d.text));
        fail("expected 'of', found " + quoted(tokens_[pos_].text), tokens_[pos_]);
    }
    ++pos_;
    return {Node::Within, *distance};
}

std::unique_ptr<Node> Parser::atom_set() {
    if (pos_ == tokens_.size()) fail_at_end("the selection ends where an atom set is wanted");
    const Token& t = tokens_[pos_++];
    // A quoted word becomes an empty one here, which matches no keyword or field, so it falls
    // through to the unknown word error at the end.
    const std::string word = t.quoted ? std::string() : lowercase(t.text);
    // index and resid compare too: resid > 10 (index 5 to 9 is a range)
    if ((word == "index" || word == "resid") && comparison()) return compare(t);
    static constexpr std::array<std::pair<std::string_view, Node::Kind>, 15> kWords = {{
        {"all", Node::All}, {"none", Node::None}, {"hydrogen", Node::Hydrogen}, {"water", Node::Water},
        {"protein", Node::Protein}, {"backbone", Node::Backbone}, {"sidechain", Node::Sidechain},
        {"nucleic", Node::Nucleic}, {"ligand", Node::Ligand},
        {"index", Node::Index}, {"element", Node::Element}, {"name", Node::Name}, {"resname", Node::Resname},
        {"resid", Node::Resid}, {"chain", Node::Chain},
    }};
    for (const auto& [name, kind] : kWords) {
        if (word != name) continue;
        auto n = std::make_unique<Node>();
        n->kind = kind;
        // This leans on the order of the enum: the kinds from Index on take values, those before
        // it stand alone. A new kind has to go on the right side of Index.
        if (kind >= Node::Index) values(*n, t);
        return n;
    }
    // Any unquoted name will do here, known to `kNumberFields` or not, since the file may have a
    // column of that name. `is("to", 1)` looks past the number: in `bfactor 10 to 20`, `pos_` is
    // at 10.
    if (field_word(t) && (comparison() || is("to", 1))) return compare(t);
    if (field_word(t) && is("=")) fail("'=' compares nothing here: write '=='", tokens_[pos_]);
    if (std::find(kNumberFields.begin(), kNumberFields.end(), word) != kNumberFields.end())
        fail(quoted(t.text) + " wants a comparison such as '" + word + " > 1' or a range such as '" + word +
                 " 1 to 2'",
             t);
    if (!t.quoted && comparison_char(t.text[0]))
        fail("a comparison wants a field before it, such as 'bfactor > 50'", t);
    if (t.text == ")" && !t.quoted) fail("')' where an atom set is wanted", t);
    fail("unknown word " + quoted(t.text), t);
}

// FIELD OP NUMBER, or FIELD LO to HI; pos_ is past the field.
std::unique_ptr<Node> Parser::compare(const Token& field) {
    auto n = std::make_unique<Node>();
    n->kind = Node::Compare;
    const std::string word = lowercase(field.text);
    const bool known = std::find(kNumberFields.begin(), kNumberFields.end(), word) != kNumberFields.end();
    // Known fields are stored in lower case, so `BFactor` becomes `bfactor`; any other name keeps
    // its case as written.
    n->field = known ? word : std::string(field.text);
    if (const auto op = comparison()) {
        n->op = *op;
        const Token& t = tokens_[pos_++];
        n->lo = number(t);
        return n;
    }
    n->op = Node::Between;
    n->lo = number(field);
    // `atom_set` comes here without an operator only after it has seen `to` behind the number, so
    // this token exists and needs no check.
    const Token& to = tokens_[pos_++];
    n->hi = number(to);
    if (n->lo > n->hi) fail("a range wants LO to HI with LO <= HI", to);
    return n;
}

// The number after `after`.
double Parser::number(const Token& after) {
    // `after` serves the messages only: the word or operator that the number was to follow.
    if (pos_ == tokens_.size()) fail_at_end(quoted(after.text) + " wants a number after it");
    const Token& t = tokens_[pos_++];
    const auto v = t.quoted ? std::nullopt : to_double(t.text);
    if (!v) fail(quoted(after.text) + " wants a number after it, not " + quoted(t.text), t);
    return *v;
}

// One or more values, separated by commas.
void Parser::values(Node& n, const Token& key) {
    for (;;) {
        if (pos_ == tokens_.size()) fail_at_end(quoted(key.text) + " wants a value");
        const Token& t = tokens_[pos_];
        // Without this a bracket, comma or operator would be taken as a name. A quoted one passes,
        // so a name may consist of such characters.
        if (!t.quoted && (t.text == "," || t.text == "(" || t.text == ")" || comparison()))
            fail(quoted(key.text) + " wants a value here", t);
        ++pos_;
        value(n, t);
        // Only a comma leads to another round, and then a value must follow: `chain A,` fails at
        // the top of the loop.
        if (pos_ == tokens_.size() || tokens_[pos_].text != "," || tokens_[pos_].quoted) return;
        ++pos_;
    }
}

void Parser::value(Node& n, const Token& t) {
    switch (n.kind) {
        case Node::Index:
        case Node::Resid: {
            std::pair<long, long> r;
            // `pos_` is already past `t`, so the `to` looked for next is the word right after it.
            // `resid 10 to 20` starts as the pair 10, 10 and ends as 10, 20.
            bool good = !t.quoted && parse_range(t.text, r);
            if (good && is("to")) {  // resid 10 to 20
                const Token& to = tokens_[pos_++];
                std::pair<long, long> hi;
                if (pos_ == tokens_.size()) fail_at_end("'to' wants a number after it");
                const Token& end = tokens_[pos_++];
                // Both ends must be single numbers: `1-3 to 5` is refused with the mark on 1-3,
                // and `1 to 3-5` with it on 3-5.
                if (r.first != r.second || !parse_range(end.text, hi) || hi.first != hi.second || end.quoted)
                    fail("a range wants A to B, two whole numbers", r.first != r.second ? t : end);
                if (hi.first < r.first) fail("a range wants A to B with A <= B", to);
                r.second = hi.first;
            }
            // Atom indices count from 1, so `index 0` is refused, while residue numbers may be
            // zero or negative.
            if (!good || (n.kind == Node::Index && r.first < 1))
                fail(std::string(n.kind == Node::Index ? "an index range wants N, A-B or A to B with 1 <= A <= B, not "
                                                       : "a residue range wants N, A-B or A to B with A <= B, not ") +
                         quoted(t.text),
                     t);
            n.ranges.push_back(r);
            return;
        }
        case Node::Element: {
            int z = t.quoted ? 0 : elements::atomic_number(t.text);
            if (z == 0 && !t.quoted) {
                const auto number = to_long(t.text);
                // The range is checked before the number is narrowed to `int`. `element 6` thus
                // sets the same kind of flag as a symbol does, and naming an element twice changes
                // nothing.
                if (number && *number >= 1 && *number <= elements::kCount) z = static_cast<int>(*number);
            }
            if (z == 0) fail("unknown element " + quoted(t.text), t);
            n.element[z] = true;
            return;
        }
        default: {
            NamePattern p{std::string(t.text), false};
            // Quoting turns wildcards off: C* unquoted matches names that start with C, while in
            // quotes it matches just the two characters C*.
            p.wild = !t.quoted && p.text.find_first_of("*?") != std::string::npos;
            n.words.push_back(std::move(p));
        }
    }
}

}  // namespace

bool NamePattern::matches(std::string_view name) const {
    if (!wild) return name == text;
    // `*` matches any run: on a mismatch, the last `*` takes one more
    // character.  Linear in practice, never recursive.
    std::size_t p = 0, s = 0, star = std::string::npos, resume = 0;
    // Text C*1 against C11: C matches, `*` is noted with `resume` 1, and the pattern's 1 takes the
    // first 1. The pattern is then used up with a character left, so `resume` becomes 2, the `*`
    // takes the first 1, and the last 1 matches.
    while (s < name.size()) {
        if (p < text.size() && (text[p] == '?' || text[p] == name[s])) {
            ++p;
            ++s;
        } else if (p < text.size() && text[p] == '*') {
            star = p++;
            resume = s;
        } else if (star != std::string::npos) {
            // Going back to the latest `*` is enough: a longer run for an earlier one could not
            // make more of the name match.
            p = star + 1;
            s = ++resume;
        } else {
            return false;
        }
    }
    while (p < text.size() && text[p] == '*') ++p;
    // The name is used up; the pattern must be too, apart from trailing `*`, which may match
    // nothing.
    return p == text.size();
}

// The parser reads the caller's `text`, not the copy in `text_`, and is gone once the tree is
// built. A SelectionError passes out of the constructor, so no Selection exists without having
// parsed.
Selection::Selection(std::string_view text) : text_(text), root_(Parser(text).whole()) {}
// Defined here, where Node is a complete type, as `std::unique_ptr` needs to delete one.
Selection::~Selection() = default;
Selection::Selection(Selection&&) noexcept = default;
Selection& Selection::operator=(Selection&&) noexcept = default;

bool Selection::reads_bonds() const {
    // A list of nodes to visit in place of recursion: a long row of `or` makes a tree as deep as
    // it has terms, which `kMostNesting` does not bound.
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

// The position of the last `=` outside quotes, or npos if there is none. The last one counts
// because the selection may hold comparisons: in `resid == 5=red` the signs are at 6, 7 and 10,
// and the result is 10.
std::size_t selection_end(std::string_view rule) {
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < rule.size(); ++i) {
        if (rule[i] == '=') last = i;
        if (quote_char(rule[i]) && (i == 0 || separator(rule[i - 1]))) {
            const std::size_t end = quote_end(rule, i);
            // One short of the end, as the loop's `++i` then steps past the closing quote. A quote
            // without an end is passed over as a plain character, and any `=` after it still
            // counts.
            if (end != std::string_view::npos) i = end - 1;
        }
    }
    return last;
}

std::string point_at(std::string_view text, const SelectionError& e) {
    // A long text is shown from a little before the word to a little after.
    constexpr std::size_t kAround = 60;
    // An error at the end of the text has `at` equal to its size, which `substr` accepts and
    // answers with nothing.
    const std::size_t at = std::min(e.at, text.size());
    const std::size_t length = std::clamp<std::size_t>(e.length, 1, kAround);
    const std::size_t from = at > kAround ? at - kAround : 0;
    // With `at` 100, length 4 and a text of 300, `from` is 40 and `to` 164, with dots on both
    // sides.
    const std::size_t to = std::min(text.size(), at + length + kAround);
    const std::string before = from > 0 ? "..." : "";
    // Escaped as a quoted field is: the pointer counts what is shown.
    const std::string lead = escaped(text.substr(from, at - from));
    const std::string word = escaped(text.substr(at, length));
    // At the end of the text `at + length` lies past it, and `substr` would throw; the smaller
    // value gives an empty rest.
    const std::size_t rest = std::min(at + length, to);
    std::string line = "  " + before + lead + word + escaped(text.substr(rest, to - rest)) +
                       (to < text.size() ? "..." : "");
    line += "\n  ";
    line.append(before.size() + lead.size(), ' ');
    // At least one caret, as the word is empty when the error is at the end of the text.
    line.append(std::max<std::size_t>(word.size(), 1), '^');
    return line;
}

}  // namespace vexil::molecule
