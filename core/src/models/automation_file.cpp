/*
 * Takes one automation file of a server from path to text and back, with the folder, file name and
 * message label supplied by an AutomationFileKind value instead of being fixed here. Reading
 * yields unparsed text, so the caller parses it and passes a failure through
 * automation_parse_error to get the server and file into the message. Writing checks the folder
 * first, then builds the document, then replaces the file.
 */
#include "core/src/models/automation_file.hpp"

#include <fmt/format.h>

#include "base/atomic_file.hpp"
#include "base/path_text.hpp"
#include "core/src/models/config_files.hpp"
#include "core/src/models/server.hpp"

namespace quorle::core {

namespace fs = std::filesystem;

base::Result<std::optional<std::string>> read_automation_text(const AutomationFileKind& kind,
                                                              std::string_view server) {
    auto folder = server_folder(server);
    if (!folder) return std::unexpected(std::move(folder.error()));
    // A missing file comes back as a success holding no text, so a caller has to test the result
    // and then the optional inside it.
    auto text = read_utf8_file(*folder / kind.folder / kind.file);
    if (!text) {
        return base::fail(fmt::format("Failed to read {} for server '{}'", kind.file, server),
                          std::move(text.error()));
    }
    return text;
}

base::Result<void> write_automation_json(const AutomationFileKind& kind, std::string_view server,
                                         const std::function<nlohmann::ordered_json()>& build) {
    auto server_path = server_folder(server);
    if (!server_path) return std::unexpected(std::move(server_path.error()));
    const fs::path folder = *server_path / kind.folder;
    // Checked before build() runs, so no document is built when there is nowhere to put it. A
    // missing folder and a plain file in its place give the same message.
    if (path_kind(folder) != PathKind::Directory) {
        return base::fail(fmt::format("{} directory not found for server '{}': {}", kind.folder_label, server,
                                      base::quoted_path(folder)));
    }
    const std::string bytes = base::write_json_pretty(build());
    const fs::path file = folder / kind.file;
    if (auto written = base::write_file_atomically(file, bytes); !written) {
        const std::string shown = kind.plain_write_path ? base::plain_path(file) : base::quoted_path(file);
        return base::fail(fmt::format("Failed to write {} for server '{}' at {}", kind.file, server, shown),
                          std::move(written.error()));
    }
    return {};
}

base::Error automation_parse_error(const AutomationFileKind& kind, std::string_view server,
                                   base::Error cause) {
    return base::Error(fmt::format("Failed to parse {} for server '{}'", kind.file, server),
                       std::move(cause));
}

}  // namespace quorle::core
