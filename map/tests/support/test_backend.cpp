/*
 * Answers map backend calls from memory. Each operation first constructs a Call, which goes
 * through enter to be recorded, held at the gate and checked for a set failure, and whose
 * destructor marks it as finished. If enter gave a failure the operation returns it, otherwise a
 * simple result. Calls run on their callers' threads and share the state under mutex_. Writes are
 * recorded but leave areas_ and listing_ alone, so what can be listed or fetched comes only from
 * add_area and add_unfetchable_area.
 */
#include "map/tests/support/test_backend.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quorle::map::testing {
namespace {

std::string key_text(const RoomKey& key) { return fmt::format("{} {}", key.area_id, key.room_number); }

}  // namespace

void TestBackend::close_gate() {
    const std::lock_guard lock(mutex_);
    // Nobody needs waking, since closing the gate cannot let a waiter go on.
    gate_closed_ = true;
}

void TestBackend::open_gate() {
    const std::lock_guard lock(mutex_);
    gate_closed_ = false;
    // Wakes all, because held calls and wait_for_calls wait on the same condition variable; waking
    // just one might pick a waiter that still cannot go on.
    changed_.notify_all();
}

void TestBackend::fail(const std::string& operation, MapError error) {
    const std::lock_guard lock(mutex_);
    // A second failure for the same operation replaces the first, and it stays set for all later
    // calls.
    failures_.insert_or_assign(operation, std::move(error));
}

void TestBackend::add_area(AreaWithDetails details) {
    const std::lock_guard lock(mutex_);
    // Copies the area into the listing before details is moved away below.
    listing_.emplace_back(details.area, true);
    areas_.push_back(std::move(details));
}

void TestBackend::add_unfetchable_area(Area area) {
    const std::lock_guard lock(mutex_);
    // With no entry in areas_, get_area runs through its search and answers with the HTTP 404
    // error.
    listing_.emplace_back(std::move(area), false);
}

std::vector<std::string> TestBackend::calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
}

bool TestBackend::wait_for_calls(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // calls_ is never cleared, so count is the total since the backend was made, not the number of
    // new calls.
    return changed_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
}

std::size_t TestBackend::most_at_once() const {
    const std::lock_guard lock(mutex_);
    return most_at_once_;
}

MapResult<void> TestBackend::enter(const std::string& operation, std::string details) {
    std::unique_lock lock(mutex_);
    // Without details the line is the bare operation name, as for "list_areas", with no trailing
    // blank.
    calls_.push_back(details.empty() ? operation : operation + " " + details);
    // Counted before the wait at the gate, so three calls held there together already make
    // most_at_once 3.
    ++in_progress_;
    most_at_once_ = std::max(most_at_once_, in_progress_);
    changed_.notify_all();
    // Releases mutex_ while waiting, so further calls can enter and the test can open the gate.
    changed_.wait(lock, [&] { return !gate_closed_; });
    // Looked up only after the gate, so a failure set while a call is held there still applies to
    // it. The key is the operation name alone, whatever the details.
    const auto failure = failures_.find(operation);
    if (failure != failures_.end()) return std::unexpected(failure->second);
    return {};
}

// Blocks for as long as the gate is closed, because entered is initialised by enter. A failed call
// is still a constructed one, so the destructor runs for it too and the count of calls in progress
// stays balanced.
TestBackend::Call::Call(TestBackend& backend, const std::string& operation, std::string details)
    : backend(backend), entered(backend.enter(operation, std::move(details))) {}

TestBackend::Call::~Call() { backend.leave(); }

void TestBackend::leave() {
    const std::lock_guard lock(mutex_);
    --in_progress_;
}

MapResult<Area> TestBackend::create_area(NewArea area) {
    // The name is copied into the call's details, so it is still there to be moved into the result
    // below.
    const Call call(*this, "create_area", area.name);
    if (!call.entered) return std::unexpected(call.entered.error());
    // Has to come after the Call. Locals are destroyed in reverse order, so this lock is released
    // before the Call's destructor locks mutex_ again in leave; the other way round the thread
    // would block on itself.
    const std::lock_guard lock(mutex_);
    Area created;
    // next_id is not advanced, so two creations give the same id unless the test changes it in
    // between.
    created.id = AreaId(next_id);
    created.name = std::move(area.name);
    created.atlas_id = area.atlas_id;
    return created;
}

MapResult<std::vector<Area>> TestBackend::list_areas() {
    const Call call(*this, "list_areas", "");
    if (!call.entered) return std::unexpected(call.entered.error());
    const std::lock_guard lock(mutex_);
    std::vector<Area> listed;
    // The flag is ignored here: areas that cannot be fetched are listed along with the others.
    for (const auto& [area, fetchable] : listing_) listed.push_back(area);
    return listed;
}

MapResult<AreaWithDetails> TestBackend::get_area(const AreaId& id) {
    const Call call(*this, "get_area", id.to_string());
    if (!call.entered) return std::unexpected(call.entered.error());
    const std::lock_guard lock(mutex_);
    for (const auto& details : areas_) {
        // Returns a copy, made while the lock is held, so the caller can change it without
        // touching the table.
        if (details.area.id == id) return details;
    }
    return std::unexpected(MapError(map_error::NetworkError{"HTTP 404"}));
}

MapResult<void> TestBackend::update_area(const AreaId& id, AreaUpdates updates) {
    // Records the body as compact JSON, so a test can check from calls() which values were passed.
    const Call call(*this, "update_area", fmt::format("{} {}", id, compact_json(updates.to_body())));
    if (!call.entered) return std::unexpected(call.entered.error());
    return {};
}

MapResult<void> TestBackend::delete_area(const AreaId& id) {
    const Call call(*this, "delete_area", id.to_string());
    if (!call.entered) return std::unexpected(call.entered.error());
    return {};
}

MapResult<void> TestBackend::set_area_property(const AreaId& id, const std::string& name,
                                               const std::string& value) {
    const Call call(*this, "set_area_property", fmt::format("{} {}={}", id, name, value));
    if (!call.entered) return std::unexpected(call.entered.error());
    return {};
}

MapResult<void> TestBackend::delete_area_property(const AreaId& id, const std::string& name) {
    const Call call(*this, "delete_area_property", fmt::format("{} {}", id, name));
    if (!call.entered) return std::unexpected(call.entered.error());
    return {};
}

MapResult<Room> TestBackend::upsert_room(const RoomKey& key, RoomUpdates updates) {
    const Call call(*this, "upsert_room",
                    fmt::format("{} {}", key_text(key), compact_json(updates.to_body())));
    if (!call.entered) return std::unexpected(call.entered.error());
    // Only the key comes from the request. The fixed title lets a test tell the answer from the
    // updates it sent.
    Room room;
    room.area_id = key.area_id;
    room.room_number = key.room_number;
    room.title = "as the service stored it";
    return room;
}

MapResult<void> TestBackend::delete_room(const RoomKey& key) {
    const Call call(*this, "delete_room", key_text(key));
    if (!call.entered) return std::unexpected(call.entered.error());
    return {};
}

MapResult<void> TestBackend::set_room_property(const RoomKey& key, const std::string& name,
                                               const std::string& value) {
    const Call call(*this, "set_room_property", fmt::format("{} {}={}", key_text(key), name, value));
    if (!call.entered) return std::unexpected(call.entered.error());
    return {};
}

MapResult<void> TestBackend::delete_room_property(const RoomKey& key, const std::string& name) {
    const Call call(*this, "delete_room_property", fmt::format("{} {}", key_text(key), name));
    if (!call.entered) return std::unexpected(call.entered.error());
    return {};
}

MapResult<Exit> TestBackend::create_exit(const RoomKey& from, NewExit exit) {
    // Records only the source room and the direction; the target and weight show up in the
    // returned exit instead.
    const Call call(*this, "create_exit", fmt::format("{} {}", key_text(from), exit.from_direction));
    if (!call.entered) return std::unexpected(call.entered.error());
    const std::lock_guard lock(mutex_);
    Exit created;
    created.id = ExitId(next_id);
    created.from_direction = exit.from_direction;
    created.to_area_id = exit.to_area_id;
    created.to_room_number = exit.to_room_number;
    created.to_direction = exit.to_direction;
    created.weight = exit.weight;
    return created;
}

MapResult<void> TestBackend::update_exit(const AreaId& area_id, const ExitId& exit_id, ExitUpdates updates) {
    const Call call(*this, "update_exit",
                    fmt::format("{} {} {}", area_id, exit_id, compact_json(updates.to_body())));
    if (!call.entered) return std::unexpected(call.entered.error());
    return {};
}

MapResult<void> TestBackend::delete_exit(const AreaId& area_id, const ExitId& exit_id) {
    const Call call(*this, "delete_exit", fmt::format("{} {}", area_id, exit_id));
    if (!call.entered) return std::unexpected(call.entered.error());
    return {};
}

// The label's content is neither recorded nor returned: the answer is a default Label, and next_id
// is not used.
MapResult<Label> TestBackend::create_label(const AreaId& area_id, NewLabel) {
    const Call call(*this, "create_label", area_id.to_string());
    if (!call.entered) return std::unexpected(call.entered.error());
    return Label{};
}

MapResult<void> TestBackend::update_label(const AreaId& area_id, const LabelId& label_id, LabelUpdates) {
    // Records the ids alone, so calls() shows that a label was updated but not how.
    const Call call(*this, "update_label", fmt::format("{} {}", area_id, label_id));
    if (!call.entered) return std::unexpected(call.entered.error());
    return {};
}

MapResult<void> TestBackend::delete_label(const AreaId& area_id, const LabelId& label_id) {
    const Call call(*this, "delete_label", fmt::format("{} {}", area_id, label_id));
    if (!call.entered) return std::unexpected(call.entered.error());
    return {};
}

MapResult<Shape> TestBackend::create_shape(const AreaId& area_id, NewShape) {
    // As with labels, only the area is recorded and the answer is a default Shape.
    const Call call(*this, "create_shape", area_id.to_string());
    if (!call.entered) return std::unexpected(call.entered.error());
    return Shape{};
}

MapResult<void> TestBackend::update_shape(const AreaId& area_id, const ShapeId& shape_id, ShapeUpdates) {
    const Call call(*this, "update_shape", fmt::format("{} {}", area_id, shape_id));
    if (!call.entered) return std::unexpected(call.entered.error());
    return {};
}

MapResult<void> TestBackend::delete_shape(const AreaId& area_id, const ShapeId& shape_id) {
    // Succeeds for any id, known or not, unless a failure is set for "delete_shape".
    const Call call(*this, "delete_shape", fmt::format("{} {}", area_id, shape_id));
    if (!call.entered) return std::unexpected(call.entered.error());
    return {};
}

}  // namespace quorle::map::testing
