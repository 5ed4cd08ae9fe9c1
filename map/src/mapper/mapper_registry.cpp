/*
 * Keeps the mappers in one table under a pair of server and API key, and at the end walks that
 * table to count what could not be saved. Both methods hold the mutex throughout, so the table
 * cannot change under either.
 */
#include "map/src/mapper/mapper_registry.hpp"

#include "base/log.hpp"
#include "map/src/mapper/log_target.hpp"

namespace quorle::map {

std::shared_ptr<Mapper> MapperRegistry::mapper_for(
    const std::string& server, const std::string& api_key,
    const std::function<std::shared_ptr<MapBackend>()>& make_backend, MapperOptions options) {
    const std::lock_guard lock(mutex_);
    // The subscript inserts a null pointer for a new pair, which marks a first ask. make_backend
    // runs under the lock and must not call back into the registry.
    auto& mapper = mappers_[{server, api_key}];
    if (!mapper) mapper = Mapper::create(make_backend(), worker_, std::move(options));
    return mapper;
}

std::size_t MapperRegistry::save_unsent() {
    const std::lock_guard lock(mutex_);
    std::size_t lost = 0;
    for (const auto& [key, mapper] : mappers_) {
        auto saved = mapper->save_unsent();
        if (!saved) {
            const std::size_t unsent = mapper->unsent_count();
            lost += unsent;
            base::log::error(kMapperLogTarget, "{} map writes of {} could not be saved and are lost: {}",
                             unsent, key.first, saved.error().full_description());
        } else if (*saved > 0) {
            base::log::info(kMapperLogTarget, "Saved {} unsent map writes of {} for its next session", *saved,
                            key.first);
        }
    }
    return lost;
}

}  // namespace quorle::map
