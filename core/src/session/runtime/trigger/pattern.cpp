#include "core/src/session/runtime/trigger/pattern.hpp"

#include <fmt/format.h>
#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "base/utf8.hpp"

// How the patterns users write map onto RE2.
//
// Bridged by rewriting (to_engine_syntax):
// - `(?<name>...)` becomes RE2's `(?P<name>...)`; `(?<=` and `(?<!` stay, and RE2 rejects them (no
// lookbehind).
// - `\d \w \s` and their negations are ASCII in RE2; they become Unicode classes, outside and inside
// brackets:
//   \d is \p{Nd}; \w is letters, marks, decimal digits, letter numbers, connector punctuation and the two
//   joiners; \s is White_Space (tab to carriage return, space, U+0085 and \p{Z}). A bracket holding \W or \S
//   becomes an alternation, since RE2 cannot put a negated class inside another class.
//   Sets search a loose form of such a pattern and confirm its hits (see ClassItems below).
//
// Still different, and left as RE2 has them:
// - `\W` and `\S` inside a negated bracket (`[^\W\d]`) keep RE2's ASCII meaning: a complement of a union
//   cannot be written as one RE2 class.
// - `\b` and `\B` are ASCII word boundaries; POSIX classes such as `[[:alpha:]]` are ASCII.
// - Lookaround, backreferences, atomic groups and possessive quantifiers are rejected by RE2 with an error.
// - JavaScript's `\uXXXX` and `\u{...}` escapes are rejected; RE2 writes `\x{XXXX}`.
// - `\Z` is unsupported; `\z` (end of text) works. `^` and `$` match at the ends of the text unless `(?m)`.

namespace quorle::core {
namespace {

// The class items that stand for \w, \s, \d and \D inside a bracket.
struct ClassItems {
    std::string_view word;
    std::string_view space;
    std::string_view digit;
    std::string_view non_digit;
};

// The Unicode classes are large, and RE2 compiles every use of one again: 5,000 patterns with \w take
// seconds. So each pattern also gets a loose form, in which every class becomes a cheap one that agrees
// with it on ASCII and takes more, never less, elsewhere: under a negated bracket a class takes less, so
// that the bracket takes more. A loose form matches wherever its pattern does; sets search the loose forms
// and confirm their hits with the pattern itself, compiled when first needed.
constexpr ClassItems kExactItems{
    .word = R"(\p{L}\p{M}\p{Nd}\p{Nl}\p{Pc}\x{200C}\x{200D})",
    .space = R"(\x{9}-\x{D} \x{85}\p{Z})",
    .digit = R"(\p{Nd})",
    .non_digit = R"(\P{Nd})",
};
constexpr ClassItems kWiderItems{
    .word = R"(0-9A-Z_a-z\x{80}-\x{10FFFF})",
    .space = R"(\x{9}-\x{D} \x{80}-\x{10FFFF})",
    .digit = R"(0-9\x{80}-\x{10FFFF})",
    .non_digit = R"(\x{0}-/:-\x{10FFFF})",
};
constexpr ClassItems kNarrowerItems{
    .word = R"(0-9A-Z_a-z)",
    .space = R"(\x{9}-\x{D} )",
    .digit = R"(0-9)",
    .non_digit = R"(\x{0}-/:-\x{7F})",
};

enum class Form { Exact, Loose };

// The items for a bracket, negated or not.
const ClassItems& items_for(Form form, bool negated) {
    if (form == Form::Exact) return kExactItems;
    return negated ? kNarrowerItems : kWiderItems;
}

// The class items standing for a Perl class letter, for use inside a bracket; nothing for other letters.
std::optional<std::string> perl_class_items(char letter, const ClassItems& items) {
    switch (letter) {
        case 'd':
            return std::string(items.digit);
        case 'D':
            return std::string(items.non_digit);
        case 'w':
            return std::string(items.word);
        case 's':
            return std::string(items.space);
        default:
            return std::nullopt;
    }
}

// A negated Perl class as a whole RE2 class.
std::optional<std::string> negated_perl_class(char letter, Form form) {
    const ClassItems& items = items_for(form, true);
    switch (letter) {
        case 'W':
            return fmt::format("[^{}]", items.word);
        case 'S':
            return fmt::format("[^{}]", items.space);
        default:
            return std::nullopt;
    }
}

// A Perl class letter outside brackets, as a whole RE2 item.
std::optional<std::string> perl_class_outside(char letter, Form form) {
    const ClassItems& items = items_for(form, false);
    switch (letter) {
        case 'd':
        case 'D':
            if (form == Form::Exact) return std::string(letter == 'd' ? items.digit : items.non_digit);
            [[fallthrough]];
        case 'w':
        case 's':
            return fmt::format("[{}]", *perl_class_items(letter, items));
        default:
            return negated_perl_class(letter, form);
    }
}

bool is_perl_class(char c) { return c == 'd' || c == 'D' || c == 'w' || c == 'W' || c == 's' || c == 'S'; }

class Rewriter {
  public:
    Rewriter(std::string_view source, Form form) : in_(source), form_(form) {
        out_.reserve(source.size() + 16);
    }

    std::string run() {
        while (pos_ < in_.size()) {
            const char c = in_[pos_];
            if (c == '\\') {
                outside_escape();
            } else if (c == '[') {
                bracket();
            } else if (c == '(' && in_.substr(pos_, 3) == "(?<" && pos_ + 3 < in_.size() &&
                       in_[pos_ + 3] != '=' && in_[pos_ + 3] != '!') {
                out_ += "(?P<";
                pos_ += 3;
            } else {
                out_ += c;
                ++pos_;
            }
        }
        return std::move(out_);
    }

  private:
    void outside_escape() {
        if (pos_ + 1 >= in_.size()) {
            out_ += in_.substr(pos_);  // a trailing backslash: RE2 reports it
            pos_ = in_.size();
            return;
        }
        const char letter = in_[pos_ + 1];
        if (letter == 'Q') {
            // Literal text up to \E: copied as it is.
            const auto end = in_.find("\\E", pos_ + 2);
            const auto stop = end == std::string_view::npos ? in_.size() : end + 2;
            out_ += in_.substr(pos_, stop - pos_);
            pos_ = stop;
            return;
        }
        if (auto whole = perl_class_outside(letter, form_)) {
            out_ += *whole;
        } else {
            out_ += in_.substr(pos_, 2);
        }
        pos_ += 2;
    }

    // From an opening bracket to its closing one (or the end of the text, which RE2 then rejects).
    void bracket() {
        std::size_t p = pos_ + 1;
        const bool negated = p < in_.size() && in_[p] == '^';
        if (negated) ++p;
        std::string body;
        std::vector<std::string> alternatives;
        // A ']' right after the opening (and its '^') is a literal.
        if (p < in_.size() && in_[p] == ']') {
            body += ']';
            ++p;
        }
        bool closed = false;
        while (p < in_.size()) {
            const char c = in_[p];
            if (c == ']') {
                closed = true;
                ++p;
                break;
            }
            if (c == '[' && p + 1 < in_.size() && in_[p + 1] == ':') {
                const auto end = in_.find(":]", p + 2);
                const auto stop = end == std::string_view::npos ? in_.size() : end + 2;
                body += in_.substr(p, stop - p);
                p = stop;
                continue;
            }
            if (c == '\\' && p + 1 < in_.size()) {
                const char letter = in_[p + 1];
                if (auto items = perl_class_items(letter, items_for(form_, negated))) {
                    body += *items;
                } else if (auto whole = negated_perl_class(letter, form_); whole && !negated) {
                    alternatives.push_back(std::move(*whole));
                } else {
                    body += in_.substr(p, 2);
                }
                p += 2;
                continue;
            }
            body += c;
            ++p;
        }
        if (!closed) {
            // Unterminated: hand the rest over unchanged so that RE2 gives its own message.
            out_ += in_.substr(pos_);
            pos_ = in_.size();
            return;
        }
        pos_ = p;
        if (alternatives.empty()) {
            out_ += negated ? "[^" : "[";
            out_ += body;
            out_ += ']';
            return;
        }
        out_ += "(?:";
        if (!body.empty()) {
            out_ += '[';
            out_ += body;
            out_ += "]|";
        }
        for (std::size_t i = 0; i < alternatives.size(); ++i) {
            if (i > 0) out_ += '|';
            out_ += alternatives[i];
        }
        out_ += ')';
    }

    std::string_view in_;
    Form form_;
    std::size_t pos_ = 0;
    std::string out_;
};

std::string to_engine_syntax(std::string_view source, Form form) {
    // Most patterns hold nothing to rewrite.
    bool may_differ = false;
    for (std::size_t i = 0; i + 1 < source.size() && !may_differ; ++i) {
        may_differ = (source[i] == '\\' && is_perl_class(source[i + 1])) || source.substr(i, 3) == "(?<";
    }
    if (!may_differ) return std::string(source);
    return Rewriter(source, form).run();
}

RE2::Options engine_options(std::int64_t max_mem) {
    RE2::Options options;
    options.set_log_errors(false);
    options.set_max_mem(max_mem);
    return options;
}

// Quotes what the user wrote, not its rewritten form, shortened and made valid UTF-8; RE2's own text ends in
// a quote of the rewritten pattern, so only its description of the fault is kept.
std::string invalid_pattern_message(std::string_view source, std::string_view engine_error) {
    constexpr std::size_t kQuotedCharacters = 200;
    const std::string text = base::lossy_utf8(source);
    std::size_t end = 0;
    for (std::size_t count = 0; end < text.size() && count < kQuotedCharacters; ++count) {
        (void)base::decode_utf8(text, end);
    }
    const std::string_view fault = engine_error.substr(0, engine_error.find(": "));
    return fmt::format("Invalid regular expression \"{}{}\": {}", std::string_view(text).substr(0, end),
                       end < text.size() ? "..." : "", fault);
}

// A class next to a dash may form a range with its neighbour, which the loose and the exact items would
// do differently (one valid, the other not); such a pattern is compiled as it is at once.
bool class_next_to_dash(std::string_view source) {
    for (std::size_t i = 0; i + 1 < source.size(); ++i) {
        if (source[i] != '\\' || !is_perl_class(source[i + 1])) continue;
        if ((i > 0 && source[i - 1] == '-') || (i + 2 < source.size() && source[i + 2] == '-')) return true;
    }
    return false;
}

// The single-pattern limit holds some 400,000 instructions, and an exact class is at most about 200 times
// the size of its loose one: a larger loose program might not fit when written exactly. Such a pattern is
// compiled as it is at once, so that it fails when it is added, as it always did.
constexpr int kLargestLazyProgram = 2000;

// Whether the pattern may switch on case folding: a flag group such as `(?i)` or `(?mi:`. Folding lets a
// character above ASCII in a loose class take ASCII letters (U+017F folds to `s`, U+212A to `k`).
bool may_fold_case(std::string_view source) noexcept {
    for (std::size_t at = source.find("(?"); at != std::string_view::npos; at = source.find("(?", at + 2)) {
        for (std::size_t i = at + 2; i < source.size(); ++i) {
            const char c = source[i];
            if (c == 'i') return true;
            if (c != 'm' && c != 's' && c != 'U' && c != '-') break;
        }
    }
    return false;
}

}  // namespace

struct Pattern::Exact {
    std::once_flag once;
    std::unique_ptr<re2::RE2> re;
};

Pattern::Pattern(std::string source, std::string engine_source, std::unique_ptr<re2::RE2> re, bool loose)
    : source_(std::move(source)),
      engine_source_(std::move(engine_source)),
      re_(std::move(re)),
      exact_(loose ? std::make_unique<Exact>() : nullptr),
      ascii_loose_(loose && !may_fold_case(source_)) {
    // The loose form has the pattern's groups.
    group_names_.resize(static_cast<std::size_t>(re_->NumberOfCapturingGroups()) + 1);
    for (const auto& [index, name] : re_->CapturingGroupNames())
        group_names_[static_cast<std::size_t>(index)] = name;
}

Pattern::Pattern(Pattern&&) noexcept = default;
Pattern& Pattern::operator=(Pattern&&) noexcept = default;
Pattern::~Pattern() = default;

base::Result<Pattern> Pattern::compile(std::string_view source) {
    std::string exact = to_engine_syntax(source, Form::Exact);
    const auto compile_exact = [&]() -> base::Result<Pattern> {
        auto re = std::make_unique<re2::RE2>(exact, engine_options(PatternSet::kDefaultMaxMem));
        if (!re->ok()) return base::fail(invalid_pattern_message(source, re->error()));
        return Pattern(std::string(source), std::move(exact), std::move(re), false);
    };
    std::string loose = to_engine_syntax(source, Form::Loose);
    if (loose == exact || class_next_to_dash(source)) return compile_exact();
    auto re = std::make_unique<re2::RE2>(loose, engine_options(PatternSet::kDefaultMaxMem));
    // Both forms have the same syntax; a fault is reported as the exact form has it.
    if (!re->ok() || re->ProgramSize() > kLargestLazyProgram) return compile_exact();
    return Pattern(std::string(source), std::move(exact), std::move(re), true);
}

const std::string& Pattern::set_source() const noexcept { return re_->pattern(); }

namespace {

// Whether every byte is below 0x80, eight at a time.
bool is_ascii(std::string_view text) noexcept {
    std::size_t pos = 0;
    std::uint64_t high = 0;
    for (; pos + sizeof high <= text.size(); pos += sizeof high) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + pos, sizeof word);
        high |= word;
    }
    for (; pos < text.size(); ++pos) high |= static_cast<unsigned char>(text[pos]);
    return (high & 0x8080808080808080ULL) == 0;
}

}  // namespace

const re2::RE2& Pattern::engine_for(std::string_view text) const {
    // The loose form's classes agree with the exact ones on every ASCII character, so on ASCII text it
    // matches, and captures, exactly where the pattern does, unless case folding widens a class; it is far
    // smaller to run.
    if (ascii_loose_ && is_ascii(text)) return *re_;
    return exact();
}

const re2::RE2& Pattern::exact() const {
    if (exact_ == nullptr) return *re_;
    std::call_once(exact_->once, [&] {
        exact_->re = std::make_unique<re2::RE2>(engine_source_, engine_options(PatternSet::kDefaultMaxMem));
    });
    return *exact_->re;
}

bool Pattern::is_match(std::string_view text) const {
    return engine_for(text).Match(text, 0, text.size(), RE2::UNANCHORED, nullptr, 0);
}

std::optional<std::vector<MatchGroup>> Pattern::find(std::string_view text) const {
    const auto count = group_names_.size();
    std::vector<re2::StringPiece> pieces(count);
    if (!engine_for(text).Match(text, 0, text.size(), RE2::UNANCHORED, pieces.data(),
                                static_cast<int>(count))) {
        return std::nullopt;
    }
    std::vector<MatchGroup> groups;
    groups.reserve(count);
    for (const auto& piece : pieces) {
        // A group that took no part has no data at all; an empty match points into the text.
        if (piece.data() == nullptr) {
            groups.emplace_back(std::nullopt);
        } else {
            groups.emplace_back(std::string_view(piece.data(), piece.size()));
        }
    }
    return groups;
}

base::Result<std::vector<SharedPattern>> compile_patterns(std::span<const std::string> sources) {
    std::vector<SharedPattern> patterns;
    patterns.reserve(sources.size());
    for (const auto& source : sources) {
        auto pattern = Pattern::compile(source);
        if (!pattern) return std::unexpected(std::move(pattern.error()));
        patterns.push_back(std::make_shared<const Pattern>(std::move(*pattern)));
    }
    return patterns;
}

class PatternSet::Compiled {
  public:
    explicit Compiled(std::int64_t max_mem) : set(engine_options(max_mem), RE2::UNANCHORED) {}
    RE2::Set set;
};

PatternSet::PatternSet() = default;
PatternSet::PatternSet(PatternSet&&) noexcept = default;
PatternSet& PatternSet::operator=(PatternSet&&) noexcept = default;
PatternSet::~PatternSet() = default;

PatternSet PatternSet::build(std::vector<SharedPattern> patterns, std::int64_t max_mem) {
    PatternSet result;
    result.patterns_ = std::move(patterns);
    if (result.patterns_.empty()) return result;
    auto compiled = std::make_unique<Compiled>(max_mem);
    for (const auto& pattern : result.patterns_) {
        if (compiled->set.Add(pattern->set_source(), nullptr) < 0) return result;
        result.confirms_ = result.confirms_ || pattern->loose();
    }
    if (!compiled->set.Compile()) return result;
    result.set_ = std::move(compiled);
    return result;
}

base::Result<PatternSet> PatternSet::compile(std::span<const std::string> sources) {
    auto patterns = compile_patterns(sources);
    if (!patterns) return std::unexpected(std::move(patterns.error()));
    return build(std::move(*patterns), kDefaultMaxMem);
}

bool PatternSet::set_hits(std::string_view text, std::vector<int>& out) const {
    RE2::Set::ErrorInfo info{RE2::Set::kNoError};
    if (set_->set.Match(text, &out, &info)) {
        std::sort(out.begin(), out.end());
        return true;
    }
    out.clear();
    // No match, unless the DFA gave up (its memory budget ran out): then the caller asks each pattern.
    return info.kind == RE2::Set::kNoError;
}

void PatternSet::matches(std::string_view text, std::vector<int>& out) const {
    out.clear();
    if (patterns_.empty()) return;
    if (set_ != nullptr && set_hits(text, out)) {
        // A loose form's hit counts once the pattern itself agrees.
        if (confirms_) {
            std::erase_if(out, [&](int i) {
                const Pattern& pattern = *patterns_[static_cast<std::size_t>(i)];
                return pattern.loose() && !pattern.is_match(text);
            });
        }
        return;
    }
    for (std::size_t i = 0; i < patterns_.size(); ++i) {
        if (patterns_[i]->is_match(text)) out.push_back(static_cast<int>(i));
    }
}

void PatternSet::candidates(std::string_view text, std::vector<int>& out) const {
    out.clear();
    if (patterns_.empty()) return;
    if (set_ != nullptr && set_hits(text, out)) return;
    for (std::size_t i = 0; i < patterns_.size(); ++i) {
        if (patterns_[i]->is_match(text)) out.push_back(static_cast<int>(i));
    }
}

std::vector<int> PatternSet::matches(std::string_view text) const {
    std::vector<int> out;
    matches(text, out);
    return out;
}

bool PatternSet::is_match(std::string_view text) const {
    if (patterns_.empty()) return false;
    if (set_ != nullptr && confirms_) {
        std::vector<int> hits;
        matches(text, hits);
        return !hits.empty();
    }
    if (set_ != nullptr) {
        RE2::Set::ErrorInfo info{RE2::Set::kNoError};
        if (set_->set.Match(text, nullptr, &info)) return true;
        if (info.kind == RE2::Set::kNoError) return false;
    }
    return std::ranges::any_of(patterns_, [&](const SharedPattern& p) { return p->is_match(text); });
}

}  // namespace quorle::core
