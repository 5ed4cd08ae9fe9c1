/*
 * Drives the connect dialog with messages and checks its state, its storage calls and the tasks it
 * queues. A message goes through the harness to the modal, which changes its state at once and may
 * queue a task; running the task uses the storage and brings back a result message that changes
 * the state again. Queued tasks wait until the test runs the executor, so a test can look at the
 * state between request and result, or let results arrive out of order. Port parsing, the wrapping
 * of tasks for a parent and the real home storage are tested without the fixture.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "core/tests/support/temp_home.hpp"
#include "ui/src/modal/connect/connect_state.hpp"
#include "ui/src/modal/connect/form_text.hpp"
#include "ui/tests/support/connect_harness.hpp"
#include "ui/tests/support/fake_connect_storage.hpp"

namespace quorle::ui::connect {
namespace {

namespace fs = std::filesystem;
using testing::ConnectHarness;
using testing::FakeConnectStorage;
using Op = FakeConnectStorage::Op;

std::vector<std::string> names_of(const std::vector<core::Server>& servers) {
    std::vector<std::string> names;
    for (const auto& s : servers) names.push_back(s.name);
    return names;
}
std::vector<std::string> names_of(const std::vector<core::Profile>& profiles) {
    std::vector<std::string> names;
    for (const auto& p : profiles) names.push_back(p.name);
    return names;
}

// harness stays null until open() is called, so m() and send() must come after it. Servers that
// the dialog should list at the start go into the storage before opening. harness is declared last
// and so destroyed first, while the executor it was given still exists.
class ConnectUpdateTest : public ::testing::Test {
  protected:
    // A dialog whose server list and first profile list have arrived.
    void open_loaded() {
        open();
        // Also runs the tasks that results queue, here the first server's profile fetch that
        // follows the server list.
        executor.run_all();
    }
    void open() { harness = std::make_unique<ConnectHarness>(storage, executor); }
    ConnectModal& m() { return harness->modal(); }
    void send(Message message) { harness->dispatch(std::move(message)); }
    // Needs an open create or edit form, because field messages are dropped otherwise. The text
    // goes in raw; trimming and parsing wait for the submit.
    void type_server(const std::string& name, const std::string& host, const std::string& port) {
        send(UpdateServerFormField{ServerFormField::Name, name});
        send(UpdateServerFormField{ServerFormField::Host, host});
        send(UpdateServerFormField{ServerFormField::Port, port});
    }

    std::shared_ptr<FakeConnectStorage> storage = std::make_shared<FakeConnectStorage>();
    ManualTaskExecutor executor;
    std::unique_ptr<ConnectHarness> harness;
};

TEST_F(ConnectUpdateTest, OpensLoadingAndAnEmptyHomeEndsWithNoSelectionAndNoTask) {
    open();
    EXPECT_TRUE(m().loading_servers);
    EXPECT_TRUE(m().servers.empty());
    ASSERT_EQ(executor.pending(), 1u);
    executor.run_next();
    EXPECT_FALSE(m().loading_servers);
    EXPECT_FALSE(m().selected_server);
    EXPECT_FALSE(m().loading_profiles_for);
    EXPECT_EQ(executor.pending(), 0u);
    EXPECT_EQ(storage->calls(), (std::vector<std::string>{"list_servers"}));
}

TEST_F(ConnectUpdateTest, SelectsTheFirstListedServerFetchesItsProfilesAndReusesStoredLists) {
    storage->add_server("zeta", "z.example", 23);
    storage->add_server("alpha", "a.example", 4000);
    storage->add_server("Zeta", "z.example", 23);
    storage->add_profile("Zeta", "hero", "The hero");
    open();
    // Runs the server list alone, so the profile fetch it triggers can still be seen as loading.
    executor.run_next();
    // Sorted by bytes whatever order the folders were listed in, as after creating a server.
    EXPECT_EQ(names_of(m().servers), (std::vector<std::string>{"Zeta", "alpha", "zeta"}));
    // Uppercase ASCII letters have lower byte values than lowercase ones, so Zeta, though added
    // last, is listed first and becomes the default selection.
    EXPECT_EQ(m().selected_server, "Zeta");
    EXPECT_EQ(m().loading_profiles_for, "Zeta");
    executor.run_all();
    EXPECT_FALSE(m().loading_profiles_for);
    EXPECT_EQ(names_of(m().profiles.at("Zeta")), (std::vector<std::string>{"hero"}));

    // Zeta's profiles are already stored, so selecting it needs no task, while alpha's have to be
    // fetched. The call list at the end shows that neither was asked for twice.
    send(SelectServer{"Zeta"});
    EXPECT_EQ(executor.pending(), 0u);
    send(SelectServer{"alpha"});
    EXPECT_EQ(m().loading_profiles_for, "alpha");
    EXPECT_EQ(executor.pending(), 1u);
    executor.run_all();
    send(SelectServer{"Zeta"});
    EXPECT_EQ(executor.pending(), 0u);
    EXPECT_EQ(storage->calls(),
              (std::vector<std::string>{"list_servers", "list_profiles Zeta", "list_profiles alpha"}));
}

TEST_F(ConnectUpdateTest, ResultsApplyToTheStateAsItIsWhenTheyArrive) {
    storage->add_server("a", "h", 1);
    storage->add_server("b", "h", 1);
    storage->add_server("c", "h", 1);
    open();
    executor.run_next();
    send(SelectServer{"b"});
    send(SelectServer{"c"});
    // The fetches wait in the order they were queued: a from the opening, then b, then c. run(2)
    // therefore takes c, the selected server, which ends the loading state.
    ASSERT_EQ(executor.pending(), 3u);
    executor.run(2);  // c first
    EXPECT_FALSE(m().loading_profiles_for);
    executor.run_all();  // then a and b: both stored, the selection stays on c
    EXPECT_EQ(m().selected_server, "c");
    EXPECT_EQ(m().profiles.size(), 3u);

    // A failed fetch stores no entry, so selecting the server again fetches again.
    storage->add_server("d", "h", 1);
    storage->fail(Op::ListProfiles, "disk on fire");
    m().servers.push_back({"d", "/fake/d", {"h", 1}});
    send(SelectServer{"d"});
    executor.run_all();
    EXPECT_EQ(m().profile_error, "Error loading profiles for 'd': disk on fire");
    EXPECT_FALSE(m().profiles.contains("d"));
    storage->clear_failures();
    // a has a stored list and adds no task, so the one pending task is d's second fetch.
    send(SelectServer{"a"});
    send(SelectServer{"d"});
    EXPECT_EQ(executor.pending(), 1u);
}

TEST_F(ConnectUpdateTest, SortsByNameByteWiseAndStably) {
    open_loaded();
    std::vector<core::Profile> list = {{"b", "/1", {}}, {"ab", "/2", {}}, {"\xc3\xa9", "/3", {}},
                                       {"a", "/4", {}}, {"Z", "/5", {}},  {"a", "/6", {}}};
    // The result is sent by hand, without a fetch, and is stored under s although no such server
    // is listed.
    send(ProfilesLoaded{"s", list});
    const auto& sorted = m().profiles.at("s");
    // Z is byte 0x5A, a is 0x61 and the last name starts with 0xC3, hence the order. The two
    // profiles named a keep their incoming order, /4 before /6.
    EXPECT_EQ(names_of(sorted), (std::vector<std::string>{"Z", "a", "a", "ab", "b", "\xc3\xa9"}));
    EXPECT_EQ(sorted[1].path, "/4");
    EXPECT_EQ(sorted[2].path, "/6");
}

// Parsing only settles whether the text is a number that fits 16 bits: 65535 passes, 65536 does
// not. 0 passes too and is refused later, by the configuration check on submit.
TEST(ConnectPortText, ParsesTrimmedDecimalWithAnOptionalPlus) {
    struct Case {
        const char* text;
        std::optional<std::uint16_t> port;
    };
    // One entry has a Unicode em space before its digit and a no-break space after it, so trimming
    // goes beyond ASCII. Its literal is split because a hex escape takes in every hex digit that
    // follows, and the 7 would otherwise become part of it.
    const Case cases[] = {
        {"4000", 4000},
        {"  23\t", 23},
        {"+23", 23},
        {"\xe2\x80\x83"
         "7\xc2\xa0",
         7},
        {"65535", 65535},
        {"0", 0},
        {"", {}},
        {"   ", {}},
        {"-1", {}},
        {"65536", {}},
        {"4 000", {}},
        {"4a", {}},
        {"+", {}},
        {"++1", {}},
        {"0x10", {}},
        {"99999999999999999999", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_port(c.text), c.port) << "'" << c.text << "'";
}

// Rows with several faults show the order of the checks: with no name, no host and port x the port
// is reported, and with port 23 the blank host comes before the empty name. Port 0 parses, so it
// gets the configuration's message. The last row is trimmed to mud, h and 23 and goes through.
TEST_F(ConnectUpdateTest, SubmitChecksPortThenConfigurationThenName) {
    open_loaded();
    struct Case {
        const char* name;
        const char* host;
        const char* port;
        const char* error;  // nullptr: submitted
    };
    const Case cases[] = {
        {"mud", "h", "", "Invalid port number. Must be between 1 and 65535."},
        {"mud", "h", "-5", "Invalid port number. Must be between 1 and 65535."},
        {"mud", "h", "70000", "Invalid port number. Must be between 1 and 65535."},
        {"mud", "h", "40 00", "Invalid port number. Must be between 1 and 65535."},
        {"mud", "h", "4x", "Invalid port number. Must be between 1 and 65535."},
        {"", "", "x", "Invalid port number. Must be between 1 and 65535."},
        {"mud", "h", "0", "Configuration error: port: Port must be between 1 and 65535"},
        {"", "  ", "23", "Configuration error: host: Host cannot be empty"},
        {"  ", "h", "23", "Server name cannot be empty."},
        {" mud ", " h ", " +23 ", nullptr},
    };
    for (const Case& c : cases) {
        // A refused row leaves its text in the form, so each row asks for a form again and
        // type_server overwrites all three fields.
        send(RequestCreateServer{});
        type_server(c.name, c.host, c.port);
        send(SubmitServerForm{});
        if (c.error) {
            EXPECT_EQ(m().error, c.error) << c.name << "/" << c.host << "/" << c.port;
            EXPECT_EQ(executor.pending(), 0u);
            EXPECT_EQ(m().server_form.port, c.port);
        } else {
            EXPECT_FALSE(m().error);
            ASSERT_EQ(executor.pending(), 1u);
            executor.run_next();
            EXPECT_EQ(storage->calls().back(), "create_server mud");
            EXPECT_EQ(m().servers.at(0).config, (core::ServerConfig{"h", 23}));
        }
    }
}

// Two states have no form to fill: no action at all, and a delete waiting for confirmation. In
// both, typed text is dropped and a submit gives that state's own error without queuing a task.
TEST_F(ConnectUpdateTest, SubmitWithoutAFormIsRefusedAndTypingOutsideAFormIsDropped) {
    storage->add_server("s", "h", 1);
    open_loaded();
    send(UpdateServerFormField{ServerFormField::Host, "typed"});
    EXPECT_EQ(m().server_form.host, "");
    send(SubmitServerForm{});
    EXPECT_EQ(m().error, "Unexpected error: No action in progress.");
    send(RequestConfirmDeleteServer{"s"});
    send(UpdateServerFormField{ServerFormField::Host, "typed"});
    EXPECT_EQ(m().server_form.host, "");
    send(SubmitServerForm{});
    EXPECT_EQ(m().error, "Unexpected error: Cannot submit while confirming delete.");
    EXPECT_EQ(executor.pending(), 0u);
}

TEST_F(ConnectUpdateTest, CreatingAServerSortsTheListSelectsItAndFetchesItsProfiles) {
    storage->add_server("mid", "h", 1);
    storage->add_server("zed", "h", 1);
    open_loaded();
    send(RequestCreateServer{});
    // Opening the create form clears the selection; the new server is selected once the result
    // arrives.
    EXPECT_FALSE(m().selected_server);
    type_server("Alpha", "a.example", "4000");
    send(SubmitServerForm{});
    EXPECT_TRUE(std::holds_alternative<crud::Create>(*m().server_action));
    // Runs only the create task. Its result closes the form, puts the server in sorted place,
    // selects it and queues the profile fetch, which is still pending at the checks below.
    executor.run_next();
    EXPECT_FALSE(m().server_action);
    EXPECT_EQ(m().server_form, ServerForm{});
    EXPECT_EQ(names_of(m().servers), (std::vector<std::string>{"Alpha", "mid", "zed"}));
    EXPECT_EQ(m().selected_server, "Alpha");
    EXPECT_EQ(m().loading_profiles_for, "Alpha");
    executor.run_all();
    EXPECT_TRUE(m().profiles.at("Alpha").empty());

    storage->fail(Op::CreateServer, "Server 'Alpha' already exists");
    send(RequestCreateServer{});
    type_server("Alpha", "h", "1");
    send(SubmitServerForm{});
    // After a failure the create action and the typed name stay, so the form can be corrected and
    // submitted again.
    executor.run_all();
    EXPECT_EQ(m().error, "Failed to create server: Server 'Alpha' already exists");
    EXPECT_TRUE(std::holds_alternative<crud::Create>(*m().server_action));
    EXPECT_EQ(m().server_form.name, "Alpha");
}

// A name typed into the edit form is ignored: the write goes to zed, the server the edit was
// opened for, and only its configuration changes. A failed update leaves the edit open.
TEST_F(ConnectUpdateTest, EditingAServerNeverRenamesItAndKeepsItsPlace) {
    storage->add_server("zed", "old.example", 23);
    storage->add_server("abc", "h", 1);
    open_loaded();
    send(RequestEditServer{"nowhere"});
    EXPECT_FALSE(m().server_action);
    send(RequestEditServer{"zed"});
    EXPECT_EQ(m().server_form, (ServerForm{"zed", "old.example", "23"}));
    send(UpdateServerFormField{ServerFormField::Name, "renamed"});
    send(UpdateServerFormField{ServerFormField::Host, "new.example"});
    send(SubmitServerForm{});
    executor.run_all();
    EXPECT_EQ(storage->calls().back(), "update_server zed");
    EXPECT_EQ(names_of(m().servers), (std::vector<std::string>{"abc", "zed"}));
    EXPECT_EQ(m().servers[1].config.host, "new.example");
    EXPECT_EQ(m().selected_server, "zed");
    EXPECT_FALSE(m().server_action);
    EXPECT_EQ(executor.pending(), 0u);

    storage->fail(Op::UpdateServer, "Server 'zed' not found for update");
    send(RequestEditServer{"zed"});
    send(SubmitServerForm{});
    executor.run_all();
    EXPECT_EQ(m().error, "Failed to update server: Server 'zed' not found for update");
    EXPECT_EQ(m().server_action, ServerCrudAction(crud::Edit{"zed"}));
}

TEST_F(ConnectUpdateTest, DeletingTheSelectedServerSelectsTheFirstLeftAndTheLastLeavesNoSelection) {
    storage->add_server("one", "h", 1);
    storage->add_server("two", "h", 1);
    open_loaded();
    send(SelectServer{"two"});
    executor.run_all();
    // Deleting a server that is not selected keeps the selection.
    send(RequestConfirmDeleteServer{"one"});
    send(ConfirmDeleteServer{"one"});
    // The confirmation stays up until the storage has answered; the result removes it.
    EXPECT_EQ(m().server_action, ServerCrudAction(crud::ConfirmDelete{"one"}));
    executor.run_all();
    EXPECT_EQ(m().selected_server, "two");
    EXPECT_FALSE(m().profiles.contains("one"));
    EXPECT_EQ(executor.pending(), 0u);

    storage->add_server("three", "h", 1);
    // Added by hand to the list as well as the storage, which leaves two and three. Once two is
    // deleted, three is the first one left.
    m().servers.push_back({"three", "/fake/three", {"h", 1}});
    send(RequestConfirmDeleteServer{"two"});
    send(ConfirmDeleteServer{"two"});
    // Runs only the deletion. The profiles of three were never fetched, so selecting it queues a
    // fetch that can be seen here before it runs.
    executor.run_next();
    EXPECT_EQ(m().selected_server, "three");
    EXPECT_EQ(m().loading_profiles_for, "three");
    executor.run_all();

    send(RequestConfirmDeleteServer{"three"});
    send(ConfirmDeleteServer{"three"});
    executor.run_all();
    EXPECT_TRUE(m().servers.empty());
    EXPECT_FALSE(m().selected_server);
    EXPECT_FALSE(m().loading_profiles_for);
    EXPECT_FALSE(m().server_action);
}

TEST_F(ConnectUpdateTest, FailedDeletionsKeepTheRecordsAndSayWhy) {
    storage->add_server("keep", "h", 1);
    storage->add_profile("keep", "hero", "c", "login");
    open_loaded();
    base::log::LogCapture log(base::log::Level::Warn);
    storage->fail(Op::DeleteServer, "Failed to delete directory for server 'keep'");
    send(RequestConfirmDeleteServer{"keep"});
    send(ConfirmDeleteServer{"keep"});
    executor.run_all();
    EXPECT_FALSE(m().server_action);
    EXPECT_EQ(m().error, "Failed to delete server: Failed to delete directory for server 'keep'");
    EXPECT_TRUE(log.contains("Failed to delete server: Failed to delete directory for server 'keep'"));
    EXPECT_EQ(names_of(m().servers), (std::vector<std::string>{"keep"}));
    EXPECT_EQ(m().selected_server, "keep");

    storage->fail(Op::DeleteProfile, "Failed to delete directory for profile 'hero'");
    // This deletion starts from an open edit form, so its failure goes back to that form with the
    // text still in the editor. The server deletion above started without a form and falls back to
    // no action.
    send(RequestEditProfile{"hero"});
    send(RequestConfirmDeleteProfile{"hero"});
    send(ConfirmDeleteProfile{"hero"});
    executor.run_all();
    EXPECT_EQ(m().profile_action, ProfileCrudAction(crud::Edit{"hero"}));
    EXPECT_EQ(m().profile_error, "Failed to delete profile: Failed to delete directory for profile 'hero'");
    EXPECT_EQ(m().send_on_connect_editor.text(), "login");
    EXPECT_EQ(names_of(m().profiles.at("keep")), (std::vector<std::string>{"hero"}));

    storage->clear_failures();
    send(RequestConfirmDeleteProfile{"hero"});
    send(ConfirmDeleteProfile{"hero"});
    executor.run_all();
    EXPECT_FALSE(m().profile_action);
    EXPECT_TRUE(m().profiles.at("keep").empty());
}

// A load failure is kept in two places: error is shared with the server actions and gets cleared
// by later messages, while server_list_error goes on explaining why the list is empty.
TEST_F(ConnectUpdateTest, AFailedServerListLoadIsKeptForTheServerColumn) {
    storage->fail(Op::ListServers, "Failed to read quorle directory entries at /x");
    open();
    executor.run_all();
    EXPECT_FALSE(m().loading_servers);
    EXPECT_EQ(m().error, "Error loading servers: Failed to read quorle directory entries at /x");
    // The column keeps saying so when other messages clear the server side's error.
    send(RequestCreateServer{});
    send(CancelServerForm{});
    EXPECT_FALSE(m().error);
    EXPECT_EQ(m().server_list_error, "Error loading servers: Failed to read quorle directory entries at /x");
}

// The send-on-connect text lives in its own editor, outside profile_form, so resetting the form
// alone would leave it behind. Saving, creating, cancelling and deleting must each empty the
// editor, or the next profile's form would open with another profile's login text.
TEST_F(ConnectUpdateTest, ProfileFormsOpenEmptyAfterASavedOrDiscardedProfile) {
    storage->add_server("s", "h", 1);
    storage->add_profile("s", "hero", "Hero", "connect hero secret");
    open_loaded();

    send(RequestEditProfile{"hero"});
    EXPECT_EQ(m().send_on_connect_editor.text(), "connect hero secret");
    EXPECT_EQ(m().profile_form, (ProfileForm{"hero", "Hero"}));
    send(SubmitProfileForm{});
    executor.run_all();
    EXPECT_FALSE(m().profile_action);
    send(RequestCreateProfile{});
    EXPECT_EQ(m().send_on_connect_editor.text(), "");

    send(UpdateProfileFormField{ProfileFormField::Name, "alt"});
    send(UpdateProfileFormSendOnConnect{{"connect alt pw\nlook"}});
    send(SubmitProfileForm{});
    executor.run_all();
    EXPECT_EQ(names_of(m().profiles.at("s")), (std::vector<std::string>{"alt", "hero"}));
    // alt sorts before hero, so index 0 is the new profile. The line break in its text is kept.
    EXPECT_EQ(m().profiles.at("s")[0].config.send_on_connect, "connect alt pw\nlook");
    EXPECT_EQ(m().send_on_connect_editor.text(), "");
    send(RequestCreateProfile{});
    EXPECT_EQ(m().send_on_connect_editor.text(), "");

    send(RequestEditProfile{"hero"});
    send(CancelProfileForm{});
    EXPECT_EQ(m().send_on_connect_editor.text(), "");
    send(RequestEditProfile{"hero"});
    send(RequestConfirmDeleteProfile{"hero"});
    send(ConfirmDeleteProfile{"hero"});
    executor.run_all();
    EXPECT_EQ(m().send_on_connect_editor.text(), "");
    EXPECT_EQ(m().profile_form, ProfileForm{});
}

TEST_F(ConnectUpdateTest, ProfileResultsGoToTheServerTheyWereWrittenTo) {
    storage->add_server("first", "h", 1);
    storage->add_server("second", "h", 1);
    storage->add_profile("first", "hero", "Hero");
    open_loaded();
    send(SelectServer{"second"});
    executor.run_all();
    // Both profile lists are stored by now, so going back to first queues nothing and the two
    // writes are the only tasks pending below.
    send(SelectServer{"first"});

    send(RequestCreateProfile{});
    send(UpdateProfileFormField{ProfileFormField::Name, " newbie "});
    // Both submits are made while first is selected, and the second comes before the first has
    // run. Each write keeps the server it was submitted for, so moving the selection does not
    // redirect the result.
    send(SubmitProfileForm{});
    send(RequestEditProfile{"hero"});
    // As with servers, a typed name does not rename an edited profile: the update still goes to
    // hero. The caption is trimmed, like the name of the new profile.
    send(UpdateProfileFormField{ProfileFormField::Name, "renamed"});
    send(UpdateProfileFormField{ProfileFormField::Caption, " Brave hero "});
    send(SubmitProfileForm{});
    ASSERT_EQ(executor.pending(), 2u);
    // The selection moves on before the results arrive.
    send(SelectServer{"second"});
    executor.run_all();
    EXPECT_EQ(storage->calls().at(storage->calls().size() - 2), "create_profile first newbie");
    EXPECT_EQ(storage->calls().back(), "update_profile first hero");
    EXPECT_EQ(names_of(m().profiles.at("first")), (std::vector<std::string>{"hero", "newbie"}));
    EXPECT_EQ(m().profiles.at("first")[0].config.caption, "Brave hero");
    EXPECT_TRUE(m().profiles.at("second").empty());
}

TEST_F(ConnectUpdateTest, ProfileSubmitsNeedAServerAnActionAndAName) {
    storage->add_server("s", "h", 1);
    open_loaded();
    send(SubmitProfileForm{});
    EXPECT_EQ(m().profile_error, "Unexpected error: No action in progress.");
    send(RequestCreateProfile{});
    send(UpdateProfileFormField{ProfileFormField::Name, " \t"});
    send(SubmitProfileForm{});
    EXPECT_EQ(m().profile_error, "Profile name cannot be empty.");
    send(RequestConfirmDeleteProfile{"x"});
    send(SubmitProfileForm{});
    EXPECT_EQ(m().profile_error, "Unexpected error: Cannot submit while confirming delete.");
    // Opening the server form clears the selected server, so the profile side has none for the
    // remaining steps. From here a submit reports the missing server, a confirmed delete does the
    // same, and a create request opens no form.
    send(RequestCreateServer{});
    send(SubmitProfileForm{});
    EXPECT_EQ(m().profile_error, "Error: No server selected.");
    send(ConfirmDeleteProfile{"x"});
    EXPECT_EQ(m().profile_error, "Error: No server selected for deletion confirmation.");
    EXPECT_FALSE(m().profile_action);
    send(RequestCreateProfile{});
    EXPECT_FALSE(m().profile_action);
    EXPECT_EQ(executor.pending(), 0u);
}

TEST_F(ConnectUpdateTest, ConnectAndCloseRaiseEventsWithoutTasks) {
    storage->add_server("s", "h", 1);
    open_loaded();
    send(RequestEditServer{"s"});
    // The dialog does no connecting itself: it passes the two names on in an event, even though
    // the storage holds no profile hero. Events are kept in the order sent, and the open edit form
    // is gone at the end.
    send(ConnectProfile{"s", "hero"});
    send(CloseRequested{});
    EXPECT_FALSE(m().server_action);
    EXPECT_EQ(harness->events(), (std::vector<Event>{Connect{"s", "hero"}, CloseModalRequested{}}));
    EXPECT_EQ(executor.pending(), 0u);
}

// A parent's message type with a number that only the wrapper adds, so finding 7 shows that a
// message went through it.
struct ParentMessage {
    int window;
    Message inner;
};

TEST(ConnectModalDispatch, WrapsTheTasksMessagesIntoTheParentsType) {
    auto storage = std::make_shared<FakeConnectStorage>();
    storage->add_server("s", "h", 1);
    // There is no harness or executor here: open() returns the modal with its first task, and the
    // test runs each job by hand.
    auto [modal, opening] = ConnectModal::open(storage);
    auto wrap = [](Message m) { return ParentMessage{7, std::move(m)}; };
    auto wrapped = std::move(opening).map<ParentMessage>(wrap);
    auto* job = std::get_if<Task<ParentMessage>::Async>(&wrapped.kind());
    ASSERT_NE(job, nullptr);
    ParentMessage loaded = job->job();
    EXPECT_EQ(loaded.window, 7);
    // Dispatching the loaded server list selects s and returns its profile fetch, already in the
    // parent's message type.
    auto [task, event] = connect_modal_dispatch<ParentMessage>(modal, std::move(loaded.inner), wrap);
    EXPECT_FALSE(event);
    auto* fetch = std::get_if<Task<ParentMessage>::Async>(&task.kind());
    ASSERT_NE(fetch, nullptr);
    ParentMessage profiles = fetch->job();
    EXPECT_EQ(profiles.window, 7);
    EXPECT_TRUE(std::holds_alternative<ProfilesLoaded>(profiles.inner));

    auto [none, connect] = connect_modal_dispatch<ParentMessage>(modal, ConnectProfile{"s", "p"}, wrap);
    EXPECT_TRUE(none.is_none());
    EXPECT_EQ(connect, Event(Connect{"s", "p"}));
}

// The real storage: names outside the storage's rule come back as its error, with the form still open, and
// nothing is written outside the home folder.
TEST(ConnectWithHomeStorage, NamesOutsideTheRuleGetTheStoragesErrorInTheForm) {
    core::testing::TempHome temp;
    ManualTaskExecutor executor;
    ConnectHarness harness(home_connect_storage(), executor);
    executor.run_all();
    for (const char* name : {"my mud", "my.mud", "../escape", "a/b"}) {
        harness.dispatch(RequestCreateServer{});
        harness.dispatch(UpdateServerFormField{ServerFormField::Name, name});
        harness.dispatch(UpdateServerFormField{ServerFormField::Host, "h"});
        harness.dispatch(UpdateServerFormField{ServerFormField::Port, "23"});
        harness.dispatch(SubmitServerForm{});
        executor.run_all();
        EXPECT_EQ(harness.modal().error, std::string("Failed to create server: Invalid server name: '") +
                                             name + "'. Use only alphanumeric, underscore, or hyphen.");
        EXPECT_TRUE(std::holds_alternative<crud::Create>(*harness.modal().server_action));
    }
    // Names such as ../escape could end up beside the home folder as well as in it, so both
    // folders are checked.
    EXPECT_EQ(core::testing::entry_names(temp.documents()), (std::vector<std::string>{"quorle"}));
    EXPECT_TRUE(core::testing::entry_names(temp.home()).empty());

    // Only the name is retyped. Host h and port 23 are still in the form that the last failure
    // kept open.
    harness.dispatch(UpdateServerFormField{ServerFormField::Name, "Mud"});
    harness.dispatch(SubmitServerForm{});
    executor.run_all();
    // Creating Mud also selected it, which gives the profile form its server.
    harness.dispatch(RequestCreateProfile{});
    harness.dispatch(UpdateProfileFormField{ProfileFormField::Name, "a.b"});
    harness.dispatch(SubmitProfileForm{});
    executor.run_all();
    EXPECT_EQ(harness.modal().profile_error,
              "Failed to create profile: Invalid profile name: 'a.b'. Use only alphanumeric, underscore, or "
              "hyphen.");
    EXPECT_TRUE(core::testing::entry_names(temp.home() / "Mud" / "profiles").empty());
}

}  // namespace
}  // namespace quorle::ui::connect
