/*
 * Implements the script ops on map areas as V8 callbacks: listing, looking up, creating and
 * renaming areas, and reading their names, properties and rooms. Some ops go through the session's
 * mapper and its current atlas; others take an area handle from the script and read the area it
 * holds without asking for the mapper. The two listings made from the atlas give an empty array
 * when the session has no mapper, while the other mapper ops do not go on without one. Creating an
 * area is the one asynchronous op: it returns a promise at once, and a coroutine settles it later.
 */
#include "core/src/session/runtime/script_engine/mapper/area_ops.hpp"

#include <v8-container.h>
#include <v8-primitive.h>
#include <v8-promise.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <utility>
#include <vector>

#include "core/src/session/runtime/script_engine/mapper/map_op_support.hpp"
#include "core/src/session/runtime/script_engine/mapper/script_area_id.hpp"
#include "script_runtime/js_runtime.hpp"

namespace quorle::core {
namespace {

// Rejects with the service's error when the creation failed, rejects with AreaNotFound when the
// atlas does not hold the new area, and otherwise completes with a handle to it.
void settle_created_area(const map::Mapper& mapper, const map::MapResult<map::Area>& created,
                         script::AsyncOp& op) {
    if (!created) {
        op.reject_with_error(ScriptMapperError{ScriptMapperError::FailedToCreate{created.error()}}.message());
        return;
    }
    // The creation's result is used only for its id. A handle needs the shared pointer, which the
    // atlas gives.
    map::AreaPtr area = mapper.atlas()->area(created->id);
    if (!area) {
        op.reject_with_error(ScriptMapperError{ScriptMapperError::AreaNotFound{}}.message());
        return;
    }
    // The handle can be made only with an isolate and a context at hand, so that step is left to
    // the callback. The captured pointer keeps the area alive until then.
    op.complete([area = std::move(area)](v8::Isolate* isolate, v8::Local<v8::Context> context,
                                         v8::Local<v8::Promise::Resolver> resolver) {
        v8::Local<v8::Object> handle;
        if (map_handles(isolate).make_area(isolate, context, area).ToLocal(&handle)) {
            script::ignore_result(resolver->Resolve(context, handle));
        }
    });
}

// Settles `op` with the created area. Written without early co_return and with the request built before the
// co_await: GCC 12 destroys locals twice on some of those paths.
asio::awaitable<void> create_area(std::shared_ptr<map::Mapper> mapper, std::string name, script::AsyncOp op) {
    map::NewArea request{.name = std::move(name), .atlas_id = mapper->atlas_id()};
    // The coroutine holds the mapper, the name and the op by value, as the script call that
    // started it does not wait for this result.
    const map::MapResult<map::Area> created = co_await mapper->create_area(std::move(request));
    settle_created_area(*mapper, created, op);
}

}  // namespace

void op_quorle_mapper_list_area_ids(const v8::FunctionCallbackInfo<v8::Value>& args) {
    v8::Isolate* isolate = args.GetIsolate();
    const auto mapper = session_mapper(isolate);
    std::vector<v8::Local<v8::Value>> ids;
    // A session without a map is no error here: the script gets an array of length 0.
    if (mapper) {
        // One atlas is fetched for both the reservation and the loop, so the two work on the same
        // areas.
        const auto atlas = mapper->atlas();
        ids.reserve(atlas->areas().size());
        for (const auto& [id, area] : atlas->areas()) ids.push_back(uuid_to_js(isolate, area->id.uuid()));
    }
    args.GetReturnValue().Set(v8::Array::New(isolate, ids.data(), ids.size()));
}

void op_quorle_mapper_create_area(const v8::FunctionCallbackInfo<v8::Value>& args) {
    v8::Isolate* isolate = args.GetIsolate();
    std::string name = script::plain_string_arg(args, 0);
    script::JsRuntime& runtime = script::JsRuntime::from(isolate);
    auto [promise, op] = runtime.start_async_op();
    // Set before any check, so that the failures below reach the script as a rejected promise and
    // not as a thrown exception.
    args.GetReturnValue().Set(promise);
    auto mapper = session_mapper(isolate);
    if (!mapper) {
        op.reject_with_error(ScriptMapperError{ScriptMapperError::MapperNotEnabled{}}.message());
        return;
    }
    // An area of the service that is missing here might be the one asked for: making it again would give
    // the map two of it.
    if (auto problem = mapper->load_problem()) {
        op.reject_with_error(
            ScriptMapperError{ScriptMapperError::MapNotFullyLoaded{std::move(*problem)}}.message());
        return;
    }
    // Mapper, name and op are all moved into the coroutine, so nothing it uses lives in this
    // call's frame. Its completion can be detached because `create_area` settles the promise
    // itself.
    asio::co_spawn(runtime.io_context(), create_area(std::move(mapper), std::move(name), std::move(op)),
                   asio::detached);
}

void op_quorle_mapper_get_area_by_id(const v8::FunctionCallbackInfo<v8::Value>& args) {
    v8::Isolate* isolate = args.GetIsolate();
    // The id is checked before the mapper, so a bad id ends the call whether or not the session
    // has a map.
    const auto id = area_id_arg(args, 0);
    if (!id) return;
    const auto mapper = required_mapper(isolate);
    if (!mapper) return;
    map::AreaPtr area = mapper->atlas()->area(*id);
    if (!area) {
        // An unknown id throws, unlike an unknown room number in
        // `op_quorle_mapper_get_area_room_by_number`, which gives null.
        throw_mapper_error(isolate, ScriptMapperError{ScriptMapperError::AreaNotFound{}});
        return;
    }
    v8::Local<v8::Object> handle;
    // `ToLocal` returns false when no handle could be made; the return value is then left unset.
    if (map_handles(isolate)
            .make_area(isolate, isolate->GetCurrentContext(), std::move(area))
            .ToLocal(&handle)) {
        args.GetReturnValue().Set(handle);
    }
}

void op_quorle_mapper_get_area_name(const v8::FunctionCallbackInfo<v8::Value>& args) {
    const AreaHandle* handle = area_handle_arg(args, 0);
    if (handle == nullptr) return;
    // The name comes from the area held by the handle, with no look-up in the atlas.
    args.GetReturnValue().Set(area_name_to_js(args.GetIsolate(), handle->area->name));
}

void op_quorle_mapper_get_area_id(const v8::FunctionCallbackInfo<v8::Value>& args) {
    const AreaHandle* handle = area_handle_arg(args, 0);
    if (handle == nullptr) return;
    // Gives the id in the same form as `op_quorle_mapper_list_area_ids` does.
    args.GetReturnValue().Set(uuid_to_js(args.GetIsolate(), handle->area->id.uuid()));
}

void op_quorle_mapper_rename_area(const v8::FunctionCallbackInfo<v8::Value>& args) {
    v8::Isolate* isolate = args.GetIsolate();
    const auto id = area_id_arg(args, 0);
    if (!id) return;
    // Both arguments are read before the mapper is asked for, and the name is then moved into the
    // request.
    std::string name = script::plain_string_arg(args, 1);
    const auto mapper = required_mapper(isolate);
    if (!mapper) return;
    // No look-up is made first, so an id that names no area is left to the mapper. The null set
    // below says only that the mapper was asked.
    mapper->rename_area(*id, std::move(name));
    args.GetReturnValue().SetNull();
}

void op_quorle_mapper_list_area_room_numbers(const v8::FunctionCallbackInfo<v8::Value>& args) {
    v8::Isolate* isolate = args.GetIsolate();
    const AreaHandle* handle = area_handle_arg(args, 0);
    if (handle == nullptr) return;
    const auto& rooms = handle->area->rooms;
    std::vector<v8::Local<v8::Value>> list;
    list.reserve(rooms.size());
    // Gives bare numbers in the order of the area's room list, without making a handle for each:
    // rooms 4, 7 and 9 give [4, 7, 9]. A script gets at one of them through
    // `op_quorle_mapper_get_area_room_by_number`.
    for (const map::RoomPtr& room : rooms) list.push_back(v8::Integer::New(isolate, room->room_number.value));
    const v8::Local<v8::Array> numbers = v8::Array::New(isolate, list.data(), list.size());
    args.GetReturnValue().Set(numbers);
}

void op_quorle_mapper_list_rooms_by_title_and_description(const v8::FunctionCallbackInfo<v8::Value>& args) {
    v8::Isolate* isolate = args.GetIsolate();
    const auto title = script::coerced_string_arg(args, 0);
    if (!title) return;
    // Read only once the title has been obtained; if either text is missing, the call ends without
    // a result.
    const auto description = script::coerced_string_arg(args, 1);
    if (!description) return;
    std::vector<v8::Local<v8::Value>> pairs;
    if (const auto mapper = session_mapper(isolate)) {
        const auto atlas = mapper->atlas();
        for (const map::RoomEntry& entry : atlas->rooms_by_title_and_description(*title, *description)) {
            // A room number is looked up within one area, so each match carries its area's id as
            // well. Room 3 in one area and room 3 in another come out as two pairs, [first id, 3]
            // and [second id, 3].
            v8::Local<v8::Value> pair[] = {uuid_to_js(isolate, entry.area_id.uuid()),
                                           v8::Integer::New(isolate, entry.room->room_number.value)};
            pairs.push_back(v8::Array::New(isolate, pair, 2));
        }
    }
    args.GetReturnValue().Set(v8::Array::New(isolate, pairs.data(), pairs.size()));
}

void op_quorle_mapper_get_area_room_by_number(const v8::FunctionCallbackInfo<v8::Value>& args) {
    v8::Isolate* isolate = args.GetIsolate();
    const AreaHandle* handle = area_handle_arg(args, 0);
    if (handle == nullptr) return;
    const auto number = room_number_arg(args, 1);
    if (!number) return;
    map::RoomPtr room = handle->area->room(*number);
    // A missing room is an ordinary answer, null, which a script can test for without catching
    // anything.
    if (!room) {
        args.GetReturnValue().SetNull();
        return;
    }
    v8::Local<v8::Object> room_handle;
    // The area's id is passed along with the room, so that the room handle is made with the area
    // it belongs to.
    if (map_handles(isolate)
            .make_room(isolate, isolate->GetCurrentContext(), std::move(room), handle->area->id)
            .ToLocal(&room_handle)) {
        args.GetReturnValue().Set(room_handle);
    }
}

void op_quorle_mapper_get_area_property(const v8::FunctionCallbackInfo<v8::Value>& args) {
    const AreaHandle* handle = area_handle_arg(args, 0);
    if (handle == nullptr) return;
    const std::string name = script::plain_string_arg(args, 1);
    const auto value = handle->area->property(name);
    // A property that is not set leaves the return value undefined, which a script can tell from
    // one set to an empty text.
    if (!value) return;
    args.GetReturnValue().Set(script::js_string(args.GetIsolate(), *value));
}

void op_quorle_mapper_get_area_next_room_number(const v8::FunctionCallbackInfo<v8::Value>& args) {
    const AreaHandle* handle = area_handle_arg(args, 0);
    if (handle == nullptr) return;
    const auto next = handle->area->next_room_number();
    // An area can run out of numbers, and the script is then given an exception, not a number that
    // it might use for a room.
    if (!next) {
        throw_mapper_error(args.GetIsolate(), ScriptMapperError{ScriptMapperError::NoRoomNumberLeft{}});
        return;
    }
    args.GetReturnValue().Set(next->value);
}

}  // namespace quorle::core
