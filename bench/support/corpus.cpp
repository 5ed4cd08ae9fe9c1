/*
 * Produces seeded, synthetic game text and cuts it into read-sized views. Each call makes its own
 * Generator, whose helpers share one random engine, so the text depends on the order of the draws
 * as much as on the seed: a draw added, dropped or moved changes what follows it. The two makers
 * append to a single string until it reaches the wanted size, and split_reads hands out views into
 * such a string without copying.
 */
#include "support/corpus.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <random>

namespace quorle::bench {

namespace {

// ASCII only, because `line` takes an entry's size() in bytes as its width in characters.
constexpr std::array<std::string_view, 40> kWords = {
    "the",    "goblin", "attacks",  "you",    "with",   "a",        "rusty",   "dagger", "and",     "misses",
    "north",  "south",  "gate",     "tavern", "guard",  "shouts",   "gold",    "coins",  "are",     "here",
    "your",   "sword",  "glows",    "softly", "dragon", "breathes", "fire",    "on",     "ancient", "stone",
    "market", "square", "merchant", "sells",  "potion", "of",       "healing", "mana",   "exits:",  "west",
};

// Accents, CJK and emoji, each counted as one word of several bytes.
constexpr std::array<std::string_view, 10> kUnicodeWords = {
    "caf\xC3\xA9",
    "na\xC3\xAFve",
    "\xC3\x86r\xC3\xB8sk\xC3\xB8"
    "bing",
    "\xE6\x9D\xB1\xE4\xBA\xAC",
    "\xE9\xAD\x94\xE6\xB3\x95\xE4\xBD\xBF\xE3\x81\x84",
    "\xF0\x9F\x90\x89",
    "\xE2\x9A\x94\xEF\xB8\x8F",
    "\xF0\x9F\x92\xB0",
    "Stra\xC3\x9F"
    "e",
    "\xED\x95\x9C\xEA\xB8\x80",
};

enum class Colours { Plain, Ansi16, Palette256, TrueColour };
// `heavy_block` deals out the last three kinds; Prompt is added by `make_heavy_output` as the
// tenth line.
enum class HeavyKind { Prompt, Combat, Speech, Room };

class Generator {
  public:
    explicit Generator(std::uint32_t seed) : rng_(seed) {}

    // Adds words until the counted width reaches the target, so the last word may overshoot it:
    // with a target of 40 and 39 counted, a space and "breathes" end the line at 48. Escape
    // sequences are not counted.
    void line(std::string& out, Colours colours) {
        const std::size_t target = uniform(40, 120);
        std::size_t chars = 0;
        bool coloured = false;
        while (chars < target) {
            // A plain line makes no draw here. Otherwise each word has one chance in four of a new
            // colour, so a coloured line can end up without any; `coloured` then stays false and
            // no reset is written.
            if (colours != Colours::Plain && uniform(0, 3) == 0) {
                sgr(out, colours);
                coloured = true;
            }
            std::string_view word;
            std::size_t width;
            if (uniform(0, 9) == 0) {
                word = kUnicodeWords[uniform(0, kUnicodeWords.size() - 1)];
                // A flat width, since size() would count bytes: an entry of 12 bytes would use up
                // 12 characters of the target.
                width = 3;
            } else {
                word = kWords[uniform(0, kWords.size() - 1)];
                width = word.size();
            }
            if (chars > 0) {
                out += ' ';
                ++chars;
            }
            out += word;
            chars += width;
        }
        if (coloured) out += "\x1b[0m";
    }

    // Leaves out the line end, so the next line's text follows straight after the trailing space.
    void prompt(std::string& out) {
        fmt::format_to(std::back_inserter(out), "\x1b[1;32m<{}hp {}m {}mv>\x1b[0m ", uniform(1, 999),
                       uniform(1, 999), uniform(1, 999));
    }

    Colours pick_colours() {
        // Out of six: two plain, two 16-colour, one 256-colour, one 24-bit.
        switch (uniform(0, 5)) {
            case 0:
            case 1:
                return Colours::Plain;
            case 2:
            case 3:
                return Colours::Ansi16;
            case 4:
                return Colours::Palette256;
            default:
                return Colours::TrueColour;
        }
    }

    // One line of the trigger-heavy output, of the given kind, without its line end.
    void heavy_line(std::string& out, HeavyKind kind) {
        static constexpr std::array<std::string_view, 8> kFoes = {"goblin", "orc",   "troll",  "rat",
                                                                  "dragon", "guard", "bandit", "wolf"};
        static constexpr std::array<std::string_view, 6> kWeapons = {"rusty dagger", "club",  "claw",
                                                                     "longsword",    "spear", "bite"};
        static constexpr std::array<std::string_view, 6> kSpeakers = {"Kaelin", "Morwen", "Tibbs",
                                                                      "Oswin",  "Rhea",   "Garrick"};
        // One line in six is plain and the three colour kinds share the rest evenly, 5/18 of the
        // lines each.
        const Colours colours = uniform(0, 5) == 0 ? Colours::Plain : heavy_colours();
        const auto pick = [&](const auto& list) { return list[uniform(0, list.size() - 1)]; };
        // The inserter holds only the string and appends at its current end, so it can be mixed
        // with += and `sgr` without upsetting the order.
        auto it = std::back_inserter(out);
        switch (kind) {
            case HeavyKind::Prompt:
                sgr(out, colours);
                fmt::format_to(it, "<{}hp {}m {}mv>", uniform(100, 999), uniform(100, 999),
                               uniform(100, 999));
                break;
            case HeavyKind::Combat:
                // The foe's name is coloured on its own, as games do, and the rest of the line goes on in the
                // second colour.
                out += "The ";
                sgr(out, colours);
                out += pick(kFoes);
                sgr(out, colours);
                fmt::format_to(it, " {} you with its {}", uniform(0, 2) == 0 ? "misses" : "hits",
                               pick(kWeapons));
                if (uniform(0, 1) == 0) out += ", drawing blood";
                out += '.';
                break;
            case HeavyKind::Speech:
                sgr(out, colours);
                fmt::format_to(it, "{} says '", pick(kSpeakers));
                words(out, uniform(4, 12));
                out += "'";
                break;
            case HeavyKind::Room:
                sgr(out, colours);
                words(out, uniform(8, 20));
                break;
        }
        if (colours != Colours::Plain) out += "\x1b[0m";
    }

    // Of every ten heavy lines, the order of the nine before the prompt.
    std::array<HeavyKind, 9> heavy_block() {
        std::array<HeavyKind, 9> kinds = {HeavyKind::Combat, HeavyKind::Combat, HeavyKind::Combat,
                                          HeavyKind::Combat, HeavyKind::Speech, HeavyKind::Speech,
                                          HeavyKind::Room,   HeavyKind::Room,   HeavyKind::Room};
        // Shuffling a fixed set, rather than drawing each kind, keeps the four, two and three of
        // every block exact and varies only their order.
        std::shuffle(kinds.begin(), kinds.end(), rng_);
        return kinds;
    }

  private:
    Colours heavy_colours() {
        switch (uniform(0, 2)) {
            case 0:
                return Colours::Ansi16;
            case 1:
                return Colours::Palette256;
            default:
                return Colours::TrueColour;
        }
    }

    // `count` words of the plain vocabulary, space-separated.
    void words(std::string& out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) out += ' ';
            out += kWords[uniform(0, kWords.size() - 1)];
        }
    }

    // Writes nothing for Plain, so `heavy_line` can call it without a check.
    void sgr(std::string& out, Colours colours) {
        auto it = std::back_inserter(out);
        switch (colours) {
            case Colours::Plain:
                break;
            case Colours::Ansi16:
                // Half the sequences are bold with codes 30 to 37; the other half are split evenly
                // between 30 to 37 and 90 to 97 without bold.
                if (uniform(0, 1) == 0) {
                    fmt::format_to(it, "\x1b[1;{}m", uniform(30, 37));
                } else {
                    fmt::format_to(it, "\x1b[{}m", uniform(0, 1) == 0 ? uniform(30, 37) : uniform(90, 97));
                }
                break;
            case Colours::Palette256:
                fmt::format_to(it, "\x1b[38;5;{}m", uniform(0, 255));
                break;
            case Colours::TrueColour:
                fmt::format_to(it, "\x1b[38;2;{};{};{}m", uniform(0, 255), uniform(0, 255), uniform(0, 255));
                break;
        }
    }

    // Both ends are included, so a caller picking an index passes size() - 1. The list must not be
    // empty, or that would wrap round to the largest std::size_t.
    std::size_t uniform(std::size_t lo, std::size_t hi) {
        return std::uniform_int_distribution<std::size_t>(lo, hi)(rng_);
    }

    std::mt19937 rng_;
};

}  // namespace

std::string make_game_output(std::size_t target_bytes, std::uint32_t seed) {
    Generator generator(seed);
    std::string out;
    out.reserve(target_bytes + 512);
    for (std::size_t n = 1; out.size() < target_bytes; ++n) {
        // Counting from 1 puts the prompts at 20, 40 and so on, each in place of a line, with 19
        // lines between them. The `continue` skips the CRLF but still advances n.
        if (n % 20 == 0) {
            generator.prompt(out);
            continue;
        }
        generator.line(out, generator.pick_colours());
        out += "\r\n";
    }
    return out;
}

std::string make_heavy_output(std::size_t target_bytes, std::uint32_t seed) {
    Generator generator(seed);
    std::string out;
    out.reserve(target_bytes + 512);
    // The size is checked once per block, so the text ends with a whole block and its prompt, and
    // may pass the target by almost ten lines.
    while (out.size() < target_bytes) {
        for (const HeavyKind kind : generator.heavy_block()) {
            generator.heavy_line(out, kind);
            out += "\r\n";
        }
        generator.heavy_line(out, HeavyKind::Prompt);
        out += "\r\n";
    }
    return out;
}

// The views point into `text`, which must outlive them, and `read_size` must not be zero. Cuts
// fall at fixed offsets, even inside a line, an escape sequence or a UTF-8 character: 150,000
// bytes at 65,536 give reads of 65,536, 65,536 and 18,928.
std::vector<std::string_view> split_reads(std::string_view text, std::size_t read_size) {
    std::vector<std::string_view> reads;
    reads.reserve(text.size() / read_size + 1);
    for (std::size_t at = 0; at < text.size(); at += read_size) reads.push_back(text.substr(at, read_size));
    return reads;
}

}  // namespace quorle::bench
