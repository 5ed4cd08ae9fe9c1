#pragma once
// What the program owns for all its sessions: the session registry, the session threads and the map worker.
// Made once by main and handed by reference to whatever starts sessions or maps.

#include <chrono>
#include <cstddef>

#include "core/src/session/registry.hpp"
#include "core/src/session/runtime/runtime_threads.hpp"
#include "map/src/mapper/map_worker.hpp"

namespace quorle::ui {

struct ProgramServices {
    core::SessionRegistry registry;
    core::RuntimeThreads threads{registry};
    map::MapWorker map_worker;

    // The program's end, once its windows are gone: joins the session threads, which write out their logs
    // and queue their last map writes, then lets the map queue drain for at most `drain_timeout`. The map
    // jobs left undone.
    std::size_t finish(std::chrono::milliseconds drain_timeout) {
        threads.join_all();
        return map_worker.drain(drain_timeout);
    }
};

}  // namespace quorle::ui
