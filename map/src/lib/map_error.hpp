#pragma once
// The error of every map operation: one of fourteen variants, each owning its payload, with the message that
// users and the program log see and the diagnostic form that the session start logs.

#include <fmt/format.h>

#include <expected>
#include <string>
#include <variant>

#include "base/error.hpp"
#include "map/src/lib/ids.hpp"

namespace quorle::map {

namespace map_error {
struct AreaNotFound {
    AreaId id;
    friend bool operator==(const AreaNotFound&, const AreaNotFound&) = default;
};
struct RoomNotFound {
    RoomKey key;
    friend bool operator==(const RoomNotFound&, const RoomNotFound&) = default;
};
struct ExitNotFound {
    ExitId id;
    friend bool operator==(const ExitNotFound&, const ExitNotFound&) = default;
};
struct LabelNotFound {
    LabelId id;
    friend bool operator==(const LabelNotFound&, const LabelNotFound&) = default;
};
struct ShapeNotFound {
    ShapeId id;
    friend bool operator==(const ShapeNotFound&, const ShapeNotFound&) = default;
};
struct PropertyNotFound {
    std::string entity_type;
    std::string entity_id;
    std::string property_name;
    friend bool operator==(const PropertyNotFound&, const PropertyNotFound&) = default;
};
struct InvalidInput {
    std::string text;
    friend bool operator==(const InvalidInput&, const InvalidInput&) = default;
};
struct DatabaseError {
    std::string text;
    friend bool operator==(const DatabaseError&, const DatabaseError&) = default;
};
struct NetworkError {
    std::string text;
    friend bool operator==(const NetworkError&, const NetworkError&) = default;
};
struct SerializationError {
    std::string text;
    friend bool operator==(const SerializationError&, const SerializationError&) = default;
};
struct AuthenticationError {
    std::string text;
    friend bool operator==(const AuthenticationError&, const AuthenticationError&) = default;
};
struct PermissionDenied {
    std::string text;
    friend bool operator==(const PermissionDenied&, const PermissionDenied&) = default;
};
struct InternalError {
    std::string text;
    friend bool operator==(const InternalError&, const InternalError&) = default;
};
struct PendingOperations {
    std::string text;
    friend bool operator==(const PendingOperations&, const PendingOperations&) = default;
};
}  // namespace map_error

using MapErrorVariant =
    std::variant<map_error::AreaNotFound, map_error::RoomNotFound, map_error::ExitNotFound,
                 map_error::LabelNotFound, map_error::ShapeNotFound, map_error::PropertyNotFound,
                 map_error::InvalidInput, map_error::DatabaseError, map_error::NetworkError,
                 map_error::SerializationError, map_error::AuthenticationError, map_error::PermissionDenied,
                 map_error::InternalError, map_error::PendingOperations>;

// Visit it like the variant it is.
struct MapError : MapErrorVariant {
    using MapErrorVariant::MapErrorVariant;

    // A JSON reader's error as SerializationError with the reader's message.
    [[nodiscard]] static MapError from_json_error(const base::Error& error);
    // An HTTP client's error as NetworkError with the client's message.
    [[nodiscard]] static MapError from_http_error(const base::Error& error);

    // "Room 12 not found in area …" and so on.
    [[nodiscard]] std::string message() const;
    // `RoomNotFound(RoomKey { … })`, `NetworkError("…")`, `PropertyNotFound { entity_type: "…", … }`.
    [[nodiscard]] std::string debug_string() const;
};

template <class T>
using MapResult = std::expected<T, MapError>;

// Text in double quotes with quotation marks, backslashes and control characters escaped.

}  // namespace quorle::map

// The display form is the message.
template <>
struct fmt::formatter<quorle::map::MapError> : fmt::formatter<std::string_view> {
    auto format(const quorle::map::MapError& error, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(error.message(), ctx);
    }
};
