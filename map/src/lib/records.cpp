#include "map/src/lib/records.hpp"

#include <utility>

namespace quorle::map {

Exit Exit::apply_updates(ExitUpdates updates, const Exit& existing) {
    Exit exit;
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
    body["atlas_id"] = atlas_id ? body_value(*atlas_id) : BodyJson(nullptr);
    return body;
}

BodyJson RoomUpdates::to_body() const {
    BodyJson body = BodyJson::object();
    body["title"] = body_value(title);
    body["description"] = body_value(description);
    body["level"] = body_value(level);
    body["x"] = body_value(x);
    body["y"] = body_value(y);
    body["color"] = body_value(color);
    return body;
}

BodyJson NewExit::to_body() const {
    BodyJson body = BodyJson::object();
    body["from_direction"] = body_value(from_direction);
    body["to_area_id"] = body_value(to_area_id);
    body["to_room_number"] = body_value(to_room_number);
    body["to_direction"] = body_value(to_direction);
    body["path"] = body_value(path);
    body["is_hidden"] = body_value(is_hidden);
    body["is_closed"] = body_value(is_closed);
    body["is_locked"] = body_value(is_locked);
    body["weight"] = body_value(weight);
    body["command"] = body_value(command);
    return body;
}

BodyJson ExitUpdates::to_body() const {
    BodyJson body = BodyJson::object();
    body["from_direction"] = body_value(from_direction);
    body["to_area_id"] = body_value(to_area_id);
    body["to_room_number"] = body_value(to_room_number);
    body["to_direction"] = body_value(to_direction);
    body["path"] = body_value(path);
    body["is_hidden"] = body_value(is_hidden);
    body["is_closed"] = body_value(is_closed);
    body["is_locked"] = body_value(is_locked);
    body["weight"] = body_value(weight);
    body["command"] = body_value(command);
    return body;
}

BodyJson NewLabel::to_body() const {
    BodyJson body = BodyJson::object();
    body["level"] = body_value(level);
    body["x"] = body_value(x);
    body["y"] = body_value(y);
    body["width"] = body_value(width);
    body["height"] = body_value(height);
    body["horizontal_alignment"] = body_value(horizontal_alignment);
    body["vertical_alignment"] = body_value(vertical_alignment);
    body["text"] = body_value(text);
    body["color"] = body_value(color);
    body["background_color"] = body_value(background_color);
    body["font_size"] = body_value(font_size);
    body["font_weight"] = body_value(font_weight);
    return body;
}

BodyJson LabelUpdates::to_body() const {
    BodyJson body = BodyJson::object();
    body["level"] = body_value(level);
    body["x"] = body_value(x);
    body["y"] = body_value(y);
    body["width"] = body_value(width);
    body["height"] = body_value(height);
    body["horizontal_alignment"] = body_value(horizontal_alignment);
    body["vertical_alignment"] = body_value(vertical_alignment);
    body["text"] = body_value(text);
    body["color"] = body_value(color);
    body["background_color"] = body_value(background_color);
    body["font_size"] = body_value(font_size);
    body["font_weight"] = body_value(font_weight);
    return body;
}

BodyJson NewShape::to_body() const {
    BodyJson body = BodyJson::object();
    body["level"] = body_value(level);
    body["x"] = body_value(x);
    body["y"] = body_value(y);
    body["width"] = body_value(width);
    body["height"] = body_value(height);
    body["background_color"] = body_value(background_color);
    body["stroke_color"] = body_value(stroke_color);
    body["shape_type"] = body_value(shape_type);
    body["border_radius"] = body_value(border_radius);
    body["stroke_width"] = body_value(stroke_width);
    return body;
}

BodyJson ShapeUpdates::to_body() const {
    BodyJson body = BodyJson::object();
    body["level"] = body_value(level);
    body["x"] = body_value(x);
    body["y"] = body_value(y);
    body["width"] = body_value(width);
    body["height"] = body_value(height);
    body["background_color"] = body_value(background_color);
    body["stroke_color"] = body_value(stroke_color);
    body["shape_type"] = body_value(shape_type);
    body["border_radius"] = body_value(border_radius);
    body["stroke_width"] = body_value(stroke_width);
    return body;
}

}  // namespace quorle::map
