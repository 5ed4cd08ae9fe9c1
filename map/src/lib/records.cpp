/*
 * Builds the JSON bodies of the request records and works out what an exit becomes under an
 * update. Each body is filled key by key through body_value, which takes plain values and
 * optionals alike. For exits, labels and shapes the new record and its updates go through one
 * shared template, so both forms always write the same keys.
 */
#include "map/src/lib/records.hpp"

#include <utility>

namespace quorle::map {

Exit Exit::apply_updates(ExitUpdates updates, const Exit& existing) {
    Exit exit;
    // ExitUpdates has no id, so the identity can only come from `existing`.
    exit.id = existing.id;
    exit.from_direction = updates.from_direction.value_or(existing.from_direction);
    exit.to_area_id = updates.to_area_id;
    exit.to_room_number = updates.to_room_number;
    exit.to_direction = updates.to_direction;
    exit.path = std::move(updates.path);
    exit.is_hidden = updates.is_hidden.value_or(existing.is_hidden);
    exit.is_closed = updates.is_closed.value_or(existing.is_closed);
    exit.is_locked = updates.is_locked.value_or(existing.is_locked);
    exit.weight = updates.weight.value_or(existing.weight);
    exit.command = std::move(updates.command);
    return exit;
}

BodyJson NewArea::to_body() const {
    BodyJson body = BodyJson::object();
    body["name"] = body_value(name);
    body["atlas_id"] = body_value(atlas_id);
    return body;
}

BodyJson AreaUpdates::to_body() const {
    BodyJson body = BodyJson::object();
    body["name"] = body_value(name);
    // The outer optional is tested before it is opened; body_value then deals with the inner one.
    body["atlas_id"] = atlas_id ? body_value(*atlas_id) : BodyJson(nullptr);
    return body;
}

// The copy is a temporary, so the call picks the && overload. Calling to_body() on *this would
// choose this overload again and recurse without end.
BodyJson RoomUpdates::to_body() const& { return RoomUpdates(*this).to_body(); }

// Title, description and color are left moved-from, so the record must not be used for its texts
// afterwards.
BodyJson RoomUpdates::to_body() && {
    BodyJson body = BodyJson::object();
    body["title"] = body_value(std::move(title));
    body["description"] = body_value(std::move(description));
    body["level"] = body_value(level);
    body["x"] = body_value(x);
    body["y"] = body_value(y);
    body["color"] = body_value(std::move(color));
    return body;
}

namespace {

// A new record and its updates share member names and order; only the field types differ (values or
// optionals, which body_value writes as null when absent).
template <class E>
BodyJson exit_body(const E& e) {
    // A member missing from either record type fails to compile here, but one added to both stays
    // out of the body until it gets a line. An ExitUpdates with nothing set writes ten nulls.
    BodyJson body = BodyJson::object();
    body["from_direction"] = body_value(e.from_direction);
    body["to_area_id"] = body_value(e.to_area_id);
    body["to_room_number"] = body_value(e.to_room_number);
    body["to_direction"] = body_value(e.to_direction);
    body["path"] = body_value(e.path);
    body["is_hidden"] = body_value(e.is_hidden);
    body["is_closed"] = body_value(e.is_closed);
    body["is_locked"] = body_value(e.is_locked);
    body["weight"] = body_value(e.weight);
    body["command"] = body_value(e.command);
    return body;
}

// Serves NewLabel, where only background_color can be absent, and LabelUpdates, where every member
// can.
template <class L>
BodyJson label_body(const L& l) {
    BodyJson body = BodyJson::object();
    body["level"] = body_value(l.level);
    body["x"] = body_value(l.x);
    body["y"] = body_value(l.y);
    body["width"] = body_value(l.width);
    body["height"] = body_value(l.height);
    body["horizontal_alignment"] = body_value(l.horizontal_alignment);
    body["vertical_alignment"] = body_value(l.vertical_alignment);
    body["text"] = body_value(l.text);
    body["color"] = body_value(l.color);
    body["background_color"] = body_value(l.background_color);
    body["font_size"] = body_value(l.font_size);
    body["font_weight"] = body_value(l.font_weight);
    return body;
}

// Even a NewShape may write nulls here: both colors and stroke_width are optional in it.
template <class S>
BodyJson shape_body(const S& s) {
    BodyJson body = BodyJson::object();
    body["level"] = body_value(s.level);
    body["x"] = body_value(s.x);
    body["y"] = body_value(s.y);
    body["width"] = body_value(s.width);
    body["height"] = body_value(s.height);
    body["background_color"] = body_value(s.background_color);
    body["stroke_color"] = body_value(s.stroke_color);
    body["shape_type"] = body_value(s.shape_type);
    body["border_radius"] = body_value(s.border_radius);
    body["stroke_width"] = body_value(s.stroke_width);
    return body;
}

}  // namespace

BodyJson NewExit::to_body() const { return exit_body(*this); }
BodyJson ExitUpdates::to_body() const { return exit_body(*this); }
BodyJson NewLabel::to_body() const { return label_body(*this); }
BodyJson LabelUpdates::to_body() const { return label_body(*this); }
BodyJson NewShape::to_body() const { return shape_body(*this); }
BodyJson ShapeUpdates::to_body() const { return shape_body(*this); }

}  // namespace quorle::map
