#pragma once
// Regular expressions of aliases and triggers on RE2: single patterns with capture groups, and pattern sets
// that test a text against many patterns in one search. Patterns are written in the syntax users know from
// scripts; they are rewritten for RE2 where the two differ in ways that can be bridged (see pattern.cpp).
//
// Compiled patterns and sets are immutable and may be shared between threads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace re2 {
class RE2;
}

namespace quorle::core {

// One group of a match: the text it matched, or nothing when the group took no part in the match.
using MatchGroup = std::optional<std::string_view>;

class Pattern {
  public:
    // Compiles with the engine's defaults (case-sensitive, default size limit). Fails with the engine's
    // message.
    static base::Result<Pattern> compile(std::string_view source);

    Pattern(Pattern&&) noexcept;
    Pattern& operator=(Pattern&&) noexcept;
    ~Pattern();

    // The text as the user wrote it.
    [[nodiscard]] const std::string& source() const noexcept { return source_; }
    // The text as handed to RE2.
    [[nodiscard]] const std::string& engine_source() const noexcept { return engine_source_; }
    // The text that sets search for: a loose form (see pattern.cpp), which matches wherever the pattern does
    // and perhaps elsewhere (on ASCII text only where case folding widens a class), when the pattern's own
    // is slow to build; then `loose` holds and a set confirms its hits with `is_match`.
    [[nodiscard]] const std::string& set_source() const noexcept;
    [[nodiscard]] bool loose() const noexcept { return exact_ != nullptr; }

    // Whether the pattern matches anywhere in the text.
    [[nodiscard]] bool is_match(std::string_view text) const;

    // The leftmost match: group 0 (the whole match) first, then every group in order. Nothing when no match.
    [[nodiscard]] std::optional<std::vector<MatchGroup>> find(std::string_view text) const;

    // Groups, group 0 included.
    [[nodiscard]] std::size_t group_count() const noexcept { return group_names_.size(); }
    // The name of a group, empty when it has none.
    [[nodiscard]] const std::string& group_name(std::size_t group) const { return group_names_.at(group); }

  private:
    struct Exact;

    Pattern(std::string source, std::string engine_source, std::unique_ptr<re2::RE2> re, bool loose);
    // The pattern itself, compiled at the first call when `re_` is its loose form.
    [[nodiscard]] const re2::RE2& exact() const;
    // What searches `text`: the loose form where it gives the pattern's answer (ASCII text), else the
    // pattern itself.
    [[nodiscard]] const re2::RE2& engine_for(std::string_view text) const;

    std::string source_;
    std::string engine_source_;
    std::unique_ptr<re2::RE2> re_;
    std::unique_ptr<Exact> exact_;
    // Loose, and its loose form answers as the pattern itself does on ASCII text.
    bool ascii_loose_ = false;
    std::vector<std::string> group_names_;
};

using SharedPattern = std::shared_ptr<const Pattern>;

// Compiles the texts in order; the first failure is the result.
base::Result<std::vector<SharedPattern>> compile_patterns(std::span<const std::string> sources);

// Many patterns searched for at once. Reports every pattern that matches anywhere in a text, in ascending
// order.
class PatternSet {
  public:
    // RE2's own default: the limit of single patterns and of small sets such as a trigger's anti-patterns.
    static constexpr std::int64_t kDefaultMaxMem = std::int64_t{8} << 20;
    // The limit of the combined sets of a session, so that many patterns fit into one set.
    static constexpr std::int64_t kCombinedMaxMem = std::int64_t{512} << 20;

    // The empty set: matches nothing.
    PatternSet();
    PatternSet(PatternSet&&) noexcept;
    PatternSet& operator=(PatternSet&&) noexcept;
    ~PatternSet();

    // A set over patterns that are already compiled, sharing them. It cannot fail: a set that RE2 cannot
    // build (too large for `max_mem`) tests its patterns one by one instead, which is slower but gives the
    // same answer.
    static PatternSet build(std::vector<SharedPattern> patterns, std::int64_t max_mem);

    // Compiles the texts as single patterns, then the set, with the engine's defaults.
    static base::Result<PatternSet> compile(std::span<const std::string> sources);

    // Every matching pattern's number, ascending, into `out` (cleared first). The buffer is reused by hot
    // callers.
    void matches(std::string_view text, std::vector<int>& out) const;
    [[nodiscard]] std::vector<int> matches(std::string_view text) const;
    // The same, except that a hit of a pattern that the set holds in its loose form is not confirmed: it
    // may be a pattern that does not match, and the caller confirms it (with `Pattern::find`, say, which
    // it would run anyway). Every pattern that matches is among them.
    void candidates(std::string_view text, std::vector<int>& out) const;

    // Whether any pattern matches anywhere in the text.
    [[nodiscard]] bool is_match(std::string_view text) const;

    [[nodiscard]] std::size_t size() const noexcept { return patterns_.size(); }
    [[nodiscard]] bool empty() const noexcept { return patterns_.empty(); }
    [[nodiscard]] const Pattern& pattern(std::size_t index) const { return *patterns_.at(index); }

    // True when RE2 could not build the combined set and the patterns are tested one by one.
    [[nodiscard]] bool tests_one_by_one() const noexcept { return !patterns_.empty() && set_ == nullptr; }

  private:
    class Compiled;

    // The set's hits, ascending; false when the DFA gave up and `out` holds nothing useful.
    [[nodiscard]] bool set_hits(std::string_view text, std::vector<int>& out) const;

    std::vector<SharedPattern> patterns_;
    std::unique_ptr<const Compiled> set_;
    // Some patterns are in the set in their loose form.
    bool confirms_ = false;
};

}  // namespace quorle::core
