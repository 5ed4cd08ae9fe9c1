#pragma once
// The program's mappers, one per server and API key, so that every session of a server shares one map and
// one write-behind queue. Mappers live until the program's end, when what they could not send is saved.
// Used on the GUI thread, where sessions are made; safe from any thread.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "map/src/mapper/mapper.hpp"

namespace quorle::map {

class MapperRegistry {
  public:
    explicit MapperRegistry(MapWorker& worker) : worker_(worker) {}

    // The server's mapper for this key; the first ask makes it over `make_backend()` with `options`, which
    // later asks do not change.
    [[nodiscard]] std::shared_ptr<Mapper> mapper_for(
        const std::string& server, const std::string& api_key,
        const std::function<std::shared_ptr<MapBackend>()>& make_backend, MapperOptions options);

    // For the program's end, once the worker has stopped: every mapper saves its unsent writes. The number of
    // writes that could not be saved, each mapper's failure logged.
    std::size_t save_unsent();

  private:
    MapWorker& worker_;
    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::shared_ptr<Mapper>> mappers_;
};

}  // namespace quorle::map
