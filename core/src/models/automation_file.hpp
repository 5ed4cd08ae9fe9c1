#pragma once
// The shape shared by aliases.json, hotkeys.json and triggers.json: one JSON object whose member names are
// automation names and whose values are their records, in a folder of the server's folder.

#include <fmt/format.h>

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/json.hpp"

namespace quorle::core {

struct AutomationFileKind {
    std::string_view folder;        // "aliases"
    std::string_view file;          // "aliases.json"
    std::string_view folder_label;  // "Aliases", as in "Aliases directory not found ..."
    bool plain_write_path = false;  // the write failure names the file in plain form instead of quoted
};

// The file's text; none when it (or a folder on its way) does not exist. Errors carry the kind's messages.
[[nodiscard]] base::Result<std::optional<std::string>> read_automation_text(const AutomationFileKind& kind,
                                                                            std::string_view server);

// Checks the kind's folder, builds the document and writes it pretty-printed over the file.
[[nodiscard]] base::Result<void> write_automation_json(const AutomationFileKind& kind,
                                                       std::string_view server,
                                                       const std::function<nlohmann::ordered_json()>& build);

// The parse error of the kind, wrapping `cause`.
[[nodiscard]] base::Error automation_parse_error(const AutomationFileKind& kind, std::string_view server,
                                                 base::Error cause);

template <class Record>
using NamedRecords = std::map<std::string, Record>;

// The whole document as named records; a later member of the same name replaces an earlier one, one invalid
// record fails the whole document. Errors name the member by position, never by its text.
template <class Record, class Reader>
[[nodiscard]] base::Result<NamedRecords<Record>> parse_named_records(std::string_view text,
                                                                     Reader&& read_record) {
    auto document = base::parse_json(text);
    if (!document) return std::unexpected(std::move(document.error()));
    if (!document->is_object()) {
        return base::fail(fmt::format("invalid type: {}, expected a map", document->kind_name()));
    }
    NamedRecords<Record> records;
    std::size_t index = 0;
    for (const auto& [name, value] : document->members) {
        ++index;
        base::Result<Record> record = read_record(value);
        if (!record) return base::fail(fmt::format("member {}: {}", index, record.error().message()));
        records.insert_or_assign(name, std::move(*record));
    }
    return records;
}

template <class Record, class Writer>
[[nodiscard]] nlohmann::ordered_json named_records_json(const NamedRecords<Record>& records,
                                                        Writer&& write_record) {
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    for (const auto& [name, record] : records) document[name] = write_record(record);
    return document;
}

}  // namespace quorle::core
