/*
 * Sorts failed map writes into those worth another try and those refused, and turns one queued
 * operation into its backend call. The verdict comes from the wording of the error alone, and the
 * dispatch goes by the operation's type. Neither function keeps state or retries by itself; that
 * is left to the caller.
 */
#include "map/src/mapper/sync_operation.hpp"

#include <utility>

#include "base/overloaded.hpp"

namespace quorle::map {

bool is_transient_failure(const MapError& error) {
    const auto* network = std::get_if<map_error::NetworkError>(&error);
    if (network == nullptr) return false;
    // A status answer reads "HTTP {code} {reason}: {body}"; every other network error had no answer.
    const std::string_view text = network->text;
    // The prefix and three status digits need eight characters; a text that is shorter or starts
    // otherwise carries no status.
    if (!text.starts_with("HTTP ") || text.size() < 8) return true;
    int code = 0;
    for (const char c : text.substr(5, 3)) {
        // A text such as "HTTP timeout" is no status answer either, so it counts as transient.
        if (c < '0' || c > '9') return true;
        code = code * 10 + (c - '0');
    }
    // "HTTP 503 ..." builds 5, 50, 503 and is transient, while 404 is final.
    return code == 429 || code >= 500;
}

MapResult<void> perform_sync_operation(MapBackend& backend, SyncOperation operation) {
    using namespace sync_operation;
    // The handlers move names and updates out of the operation, which is this function's own, so a
    // caller that may retry must keep a copy. A new kind without a handler does not compile.
    return std::visit(
        base::Overloaded{
            [&](UpdateArea& op) {
                return backend.update_area(op.area_id, AreaUpdates{std::move(op.name), {}});
            },
            [&](DeleteArea& op) { return backend.delete_area(op.area_id); },
            [&](SetAreaProperty& op) { return backend.set_area_property(op.area_id, op.name, op.value); },
            [&](DeleteAreaProperty& op) { return backend.delete_area_property(op.area_id, op.name); },
            [&](UpsertRoom& op) -> MapResult<void> {
                auto room = backend.upsert_room(op.room_key, std::move(op.updates));
                if (!room) return std::unexpected(std::move(room.error()));
                return {};
            },
            [&](DeleteRoom& op) { return backend.delete_room(op.room_key); },
            [&](SetRoomProperty& op) { return backend.set_room_property(op.room_key, op.name, op.value); },
            [&](DeleteRoomProperty& op) { return backend.delete_room_property(op.room_key, op.name); },
            [&](UpdateExit& op) {
                return backend.update_exit(op.area_id, op.exit_id, std::move(op.updates));
            },
            [&](DeleteExit& op) { return backend.delete_exit(op.area_id, op.exit_id); },
            [&](UpdateLabel& op) {
                return backend.update_label(op.area_id, op.label_id, std::move(op.updates));
            },
            [&](DeleteLabel& op) { return backend.delete_label(op.area_id, op.label_id); },
            [&](UpdateShape& op) {
                return backend.update_shape(op.area_id, op.shape_id, std::move(op.updates));
            },
            [&](DeleteShape& op) { return backend.delete_shape(op.area_id, op.shape_id); },
        },
        operation);
}

}  // namespace quorle::map
