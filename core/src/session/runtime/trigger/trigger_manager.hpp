#pragma once
// A session's aliases and triggers with one combined pattern set per kind of matching, and the matching
// itself: commands through the aliases, received lines through the triggers. Every effect is a runtime action
// queued on the session's internal channel; plain-text entries are expanded and run through the aliases at
// once.
//
// Used by the session thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/channel.hpp"
#include "base/error.hpp"
#include "core/src/session/runtime/trigger/trigger_entry.hpp"
#include "core/src/session/runtime_action.hpp"
#include "core/src/session/shared_text.hpp"
#include "core/src/session/styled_line.hpp"

namespace quorle::core {

// The pieces of a command text cut at every ";" and line feed; empty pieces are kept, nothing else is trimmed
// than a carriage return right before a line feed, and an empty text gives one empty piece.
[[nodiscard]] std::vector<std::string_view> split_command_text(std::string_view text);

// The text with every key of the match list replaced by its value, pair after pair in list order.
[[nodiscard]] std::string expand_matches(std::string_view text, const Matches& matches);

class TriggerManager {
  public:
    // Where the text of a command came from. Text from the server (a trigger's, by any route) is never
    // allowed to add commands: its aliases split before they substitute.
    enum class CommandOrigin { User, Server };

    // Deeper passes fail: a chain of entries that keep firing each other ends here.
    static constexpr std::uint32_t kMaxDepth = 100;
    // No typed command or received line may make more commands than this, however shallow the chain: a few
    // self-expanding aliases otherwise double their work at every level.
    static constexpr std::size_t kMaxCommandsPerInput = 1000;
    // Nor expand to more text than this: an alias that repeats its capture doubles the text at every level.
    static constexpr std::size_t kMaxBytesPerInput = 1 << 20;

    struct AddTriggerRequest {
        TriggerAction action;
        SharedText name;
        SharedTexts patterns;
        SharedTexts raw_patterns;
        SharedTexts anti_patterns;
        bool prompt = false;
        bool enabled = true;
    };

    explicit TriggerManager(base::Sender<RuntimeAction> action_tx);

    // The alias set, like the trigger sets, is rebuilt before the next command that needs it.
    base::Result<void> add_alias(const SharedText& name, const SharedTexts& patterns, SharedText text);
    base::Result<void> add_script_alias(const SharedText& name, const SharedTexts& patterns,
                                        std::size_t script_index);
    base::Result<void> add_javascript_function_alias(const SharedText& name, const SharedTexts& patterns,
                                                     std::size_t callback_index);
    // The trigger sets are rebuilt at the next line pass, so a burst of additions costs one rebuild.
    base::Result<void> add_trigger(const AddTriggerRequest& request);

    // Unknown names are ignored.
    void set_alias_enabled(std::string_view name, bool enabled);
    void set_trigger_enabled(std::string_view name, bool enabled);

    // One command about to be sent: its alias pass, then `RuntimeAction::OutgoingLine`. Every line the pass
    // sends, an alias's expansion included, carries `local_echo` (off for the profile's login text).
    base::Result<void> process_outgoing(std::string_view command, std::uint32_t depth, bool local_echo = true,
                                        CommandOrigin origin = CommandOrigin::User);
    // A complete line: raw pass, text pass, then `RuntimeAction::LineProcessed`.
    base::Result<void> process_incoming_line(const SharedStyledLine& line);
    // A partial (prompt) line through the prompt triggers, then `RuntimeAction::PartialLineProcessed`.
    base::Result<void> process_partial_line(const SharedStyledLine& line);

    // What a line pass left to do.
    enum class LinePass {
        // Its actions and then the line's own end are queued.
        Queued,
        // No trigger fired and nothing is queued, not even the line's end: the caller ends the line.
        Unmatched,
    };
    // The same two passes for a caller that ends a line no trigger fires on itself, which saves the queue
    // a round.
    base::Result<LinePass> pass_incoming_line(const SharedStyledLine& line);
    base::Result<LinePass> pass_partial_line(const SharedStyledLine& line);
    // Queues the end of a line that a pass left `Unmatched`, as the pass would have.
    base::Result<void> queue_line_end(const SharedStyledLine& line, bool partial);

    void rebuild_trigger_sets();
    void rebuild_alias_set();

    [[nodiscard]] const std::vector<TriggerEntry>& aliases() const noexcept { return aliases_; }
    [[nodiscard]] const std::vector<TriggerEntry>& triggers() const noexcept { return triggers_; }
    [[nodiscard]] const PatternSetIndex& alias_patterns() const noexcept { return alias_patterns_; }
    [[nodiscard]] const PatternSetIndex& trigger_patterns() const noexcept { return trigger_patterns_; }
    [[nodiscard]] const PatternSetIndex& trigger_raw_patterns() const noexcept {
        return trigger_raw_patterns_;
    }
    [[nodiscard]] const PatternSetIndex& prompt_patterns() const noexcept { return prompt_patterns_; }
    [[nodiscard]] const PatternSetIndex& prompt_raw_patterns() const noexcept { return prompt_raw_patterns_; }
    [[nodiscard]] bool trigger_sets_stale() const noexcept { return trigger_sets_stale_; }
    [[nodiscard]] bool alias_set_stale() const noexcept { return alias_set_stale_; }

  private:
    enum class PatternChoice { Patterns, RawPatterns };
    using Origin = CommandOrigin;
    // The work of one typed command or one received line. Its actions are held back until the whole input
    // has expanded, so an input that hits a limit sends nothing at all.
    struct Budget {
        std::size_t commands = 0;
        std::size_t bytes = 0;
        bool local_echo = true;
        std::vector<RuntimeAction> actions;
    };
    struct Pass {
        std::string_view text;
        std::uint32_t depth = 0;
        const PatternSetIndex* index = nullptr;
        const std::vector<TriggerEntry>* list = nullptr;
        PatternChoice choice = PatternChoice::Patterns;
        const SharedFlag* captured = nullptr;
        Origin origin = Origin::User;
    };

    base::Result<void> add_alias_entry(const SharedText& name, const SharedTexts& patterns,
                                       TriggerAction action);

    base::Result<void> process_outgoing_in(std::string_view command, std::uint32_t depth, Origin origin,
                                           Budget& budget);
    base::Result<LinePass> process_line(const SharedStyledLine& line, const PatternSetIndex& raw_index,
                                        const PatternSetIndex& text_index, bool partial,
                                        bool queue_unmatched);
    base::Result<void> process_matches(const Pass& pass, Budget& budget);
    base::Result<void> run_commands(const TriggerEntry& entry, const Matches& matches, const Pass& pass,
                                    std::uint32_t depth, Budget& budget);
    // The budget's actions, then the line's end.
    base::Result<void> queue_line_end(const SharedStyledLine& line, bool partial, Budget& budget);
    base::Result<void> send_all(Budget& budget);

    std::vector<TriggerEntry> triggers_;
    std::vector<TriggerEntry> aliases_;
    std::map<std::string, std::size_t, std::less<>> trigger_names_;
    std::map<std::string, std::size_t, std::less<>> alias_names_;
    base::Sender<RuntimeAction> action_tx_;
    PatternSetIndex trigger_patterns_;
    PatternSetIndex trigger_raw_patterns_;
    PatternSetIndex prompt_patterns_;
    PatternSetIndex prompt_raw_patterns_;
    PatternSetIndex alias_patterns_;
    bool trigger_sets_stale_ = true;
    bool alias_set_stale_ = true;
};

}  // namespace quorle::core
