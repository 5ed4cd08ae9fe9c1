#pragma once
// What the program owns for all its sessions: the session registry, the session threads, the map worker and
// the servers' mappers. Made once by main and handed by reference to whatever starts sessions or maps.

#include <chrono>
#include <cstddef>

#include "core/src/session/registry.hpp"
#include "core/src/session/runtime/runtime_threads.hpp"
#include "map/src/mapper/map_worker.hpp"
#include "map/src/mapper/mapper_registry.hpp"

namespace quorle::ui {

struct ProgramServices {
    core::SessionRegistry registry;
    core::RuntimeThreads threads{registry};
    map::MapWorker map_worker;
    map::MapperRegistry mappers{map_worker};

    // The program's end, once its windows are gone: joins the session threads, which write out their logs
    // and queue their last map writes, lets the map queue drain for at most `drain_timeout`, then saves the
    // writes still unsent for each server's next session. The map jobs left undone by the drain.
    std::size_t finish(std::chrono::milliseconds drain_timeout) {
        threads.join_all();
        const std::size_t left = map_worker.drain(drain_timeout);
        (void)mappers.save_unsent();
        return left;
    }
};

}  // namespace quorle::ui
