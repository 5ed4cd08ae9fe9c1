/*
 * Checks how key presses turn into the hotkey chord that the recorder shows and reports. A click
 * starts listening, each modifier press extends the chord and keeps listening, and the first other
 * key completes it and ends listening. on_click and on_key_press return a RecorderStep with the
 * next listening flag, the capture flag and an optional new chord; the caller passes the listening
 * flag back in, so the steps need no widget here.
 */
#include "ui/src/widgets/hotkey_input/chord_recorder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorle::ui::hotkey_input {
namespace {

using hotkeys::Character;
using hotkeys::HotkeyKey;
using hotkeys::KeyCode;
using hotkeys::KeyFacts;
using hotkeys::LogicalKey;
using hotkeys::Modifier;
using hotkeys::NamedKey;
using hotkeys::NativeKeyCode;
using hotkeys::NativePlatform;
using hotkeys::PhysicalKey;

// An unidentified physical key keeps its platform and number in the text, as in Windows(30), when
// it has them. The label of an empty chord depends on whether the recorder is listening.
TEST(ChordRecorder, FormatsKeysInTheirDebugForm) {
    struct Case {
        HotkeyKey key;
        std::string text;
    };
    const Case cases[] = {
        {LogicalKey(NamedKey::Control), "Named(Control)"},
        {LogicalKey(Character{"a"}), "Character(\"a\")"},
        {LogicalKey(hotkeys::Unidentified{}), "Unidentified"},
        {PhysicalKey(KeyCode::KeyA), "Code(KeyA)"},
        {PhysicalKey(NativeKeyCode{NativePlatform::Windows, 30}), "Unidentified(Windows(30))"},
        {PhysicalKey(NativeKeyCode{}), "Unidentified(Unidentified)"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_key(c.key), c.text);
    EXPECT_EQ(label_text({}, false), "click to record");
    EXPECT_EQ(label_text({}, true), "listening...");
    EXPECT_EQ(label_text({LogicalKey(NamedKey::Control), PhysicalKey(KeyCode::KeyA)}, true),
              "Named(Control) + Code(KeyA)");
}

// Presses as Qt reports them: the modifiers held before the key went down.
TEST(ChordRecorder, RecordsModifiersAsTheyArePressedThenTheKey) {
    RecorderStep step = on_click(true);
    EXPECT_TRUE(step.listening);
    EXPECT_TRUE(step.captured);
    // The change is present but holds an empty chord, which is what clears the old one. An absent
    // change would fail this comparison.
    EXPECT_EQ(step.change, std::vector<HotkeyKey>{}) << "a click clears the chord";

    const std::vector<HotkeyKey> ctrl{LogicalKey(NamedKey::Control)};
    const std::vector<HotkeyKey> ctrl_shift{LogicalKey(NamedKey::Control), LogicalKey(NamedKey::Shift)};
    // The modifier list is empty because Control was not yet down when its own press was reported,
    // so the step has to add the pressed modifier itself.
    step = on_key_press(true, {NamedKey::Control, KeyCode::ControlLeft, {}}, true, true);
    EXPECT_EQ(step.change, ctrl);
    EXPECT_TRUE(step.listening);
    EXPECT_TRUE(step.captured);
    step = on_key_press(true, {NamedKey::Shift, KeyCode::ShiftLeft, {Modifier::Ctrl}}, true, true);
    EXPECT_EQ(step.change, ctrl_shift);

    // Shift is listed before Ctrl here, yet the expected chord starts with Control.
    const KeyFacts a{Character{"a"}, KeyCode::KeyA, {Modifier::Shift, Modifier::Ctrl}};
    step = on_key_press(true, a, true, true);
    std::vector<HotkeyKey> expected = ctrl_shift;
    expected.emplace_back(PhysicalKey(KeyCode::KeyA));
    EXPECT_EQ(step.change, expected);
    EXPECT_FALSE(step.listening);
    EXPECT_FALSE(step.captured);

    // The same press can be repeated because listening comes in as an argument and not from
    // earlier calls.
    step = on_key_press(true, a, false, true);
    expected.back() = LogicalKey(Character{"a"});
    EXPECT_EQ(step.change, expected) << "without use_physical the logical key is recorded";

    // Without a key code from the platform the key is recorded as what it means, so the hotkey can fire;
    // a key that is unknown both ways stays as the platform gave it.
    const KeyFacts no_code{Character{"g"}, NativeKeyCode{}, {Modifier::Ctrl}};
    EXPECT_EQ(on_key_press(true, no_code, true, true).change,
              (std::vector<HotkeyKey>{LogicalKey(NamedKey::Control), LogicalKey(Character{"g"})}));
    const KeyFacts unknown{hotkeys::Unidentified{}, NativeKeyCode{NativePlatform::Xkb, 300}, {}};
    EXPECT_EQ(on_key_press(true, unknown, true, true).change,
              std::vector<HotkeyKey>{PhysicalKey(NativeKeyCode{NativePlatform::Xkb, 300})});

    // Modifiers come out in the order Control, Alt, Shift, Super whatever the order pressed.
    step = on_key_press(true, {NamedKey::F1, KeyCode::F1, {Modifier::Super, Modifier::Shift, Modifier::Alt}},
                        false, true);
    // use_physical is false, so F1 comes out as its logical key.
    EXPECT_EQ(step.change, (std::vector<HotkeyKey>{LogicalKey(NamedKey::Alt), LogicalKey(NamedKey::Shift),
                                                   LogicalKey(NamedKey::Super), LogicalKey(NamedKey::F1)}));
}

TEST(ChordRecorder, IgnoresPressesWhileNotListeningAndReportsNothingWithoutAnOwner) {
    const KeyFacts a{Character{"a"}, KeyCode::KeyA, {}};
    const RecorderStep idle = on_key_press(false, a, true, true);
    EXPECT_FALSE(idle.listening);
    EXPECT_FALSE(idle.change);
    EXPECT_FALSE(idle.captured);

    EXPECT_FALSE(on_click(false).change);
    EXPECT_TRUE(on_click(false).captured);
    // The last argument says whether there is an owner to report to. Without one a modifier still
    // keeps listening and a key still ends it, but the change stays absent.
    const RecorderStep modifier = on_key_press(true, {NamedKey::Alt, KeyCode::AltLeft, {}}, true, false);
    EXPECT_TRUE(modifier.captured);
    EXPECT_TRUE(modifier.listening);
    EXPECT_FALSE(modifier.change);
    const RecorderStep key = on_key_press(true, a, true, false);
    EXPECT_FALSE(key.listening);
    EXPECT_FALSE(key.change);
}

}  // namespace
}  // namespace quorle::ui::hotkey_input
