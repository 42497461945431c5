// Formatted text input with the conversions the input files are read with:
// a whole number, a decimal floating-point number, a word, one character and
// a run of white space.  A conversion that meets text which is no number
// stops the record and leaves that text unread for the next one.  The
// classic command's input files are read so (the molecule readers have
// their own, molecule/text.h): what a record takes is part of its behaviour.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

namespace vexil {

class FormattedInput {
  public:
    explicit FormattedInput(std::FILE* file) : file_(file) {}
    explicit FormattedInput(std::string text) : text_(std::move(text)) {}

    // Where a value goes: a whole number, a floating-point number or a
    // character.
    struct Target {
        enum Kind { Whole, Real, Character } kind;
        void* value;
        Target(long* v) : kind(Whole), value(v) {}
        Target(double* v) : kind(Real), value(v) {}
        Target(char* v) : kind(Character), value(v) {}
    };

    // Reads one record.  The format is a string of directives: 'd' a whole
    // number, 'f' a floating-point number, 'c' one character (white space
    // included), 's' a word that is read and dropped, ' ' any white space.
    // The numbers and characters go to `targets` in order.  Returns how many
    // were stored, or -1 when the input ended before the first was.
    int scan(const char* format, std::initializer_list<Target> targets);

  private:
    int get();
    void unget(int c);
    void unget_all(const std::string& chars);
    bool skip_space();  // false at the end of the input
    bool whole(long* out);
    bool real(double* out);
    bool word();
    bool match_word(const char* lower, std::string& taken);

    std::FILE* file_ = nullptr;
    std::string text_;
    std::size_t pos_ = 0;
    char back_[64];
    int backs_ = 0;
};

}  // namespace vexil
