/*
 * Keeps the handles of a tracker in a doubly linked list threaded through the handles themselves,
 * so linking and unlinking need no allocation and cannot fail. A null tracker_ means the handle is
 * on no list.
 */
#include "script_runtime/tracked_global.hpp"

namespace quorle::script {

TrackedHandleBase::TrackedHandleBase(HandleTracker* tracker) noexcept { link(tracker); }

TrackedHandleBase::TrackedHandleBase(TrackedHandleBase&& other) noexcept { take_place_of(other); }

TrackedHandleBase& TrackedHandleBase::operator=(TrackedHandleBase&& other) noexcept {
    if (this != &other) {
        untrack();
        take_place_of(other);
    }
    return *this;
}

TrackedHandleBase::~TrackedHandleBase() { untrack(); }

void TrackedHandleBase::link(HandleTracker* tracker) noexcept {
    tracker_ = tracker;
    prev_ = nullptr;
    next_ = tracker->head_;
    if (next_ != nullptr) next_->prev_ = this;
    tracker->head_ = this;
}

// Takes over the other handle's exact position, so its neighbours, or head_ when it was first,
// must be redirected before its links are cleared.
void TrackedHandleBase::take_place_of(TrackedHandleBase& other) noexcept {
    tracker_ = other.tracker_;
    prev_ = other.prev_;
    next_ = other.next_;
    if (tracker_ != nullptr) {
        if (prev_ != nullptr) {
            prev_->next_ = this;
        } else {
            tracker_->head_ = this;
        }
        if (next_ != nullptr) next_->prev_ = this;
    }
    other.tracker_ = nullptr;
    other.prev_ = nullptr;
    other.next_ = nullptr;
}

void TrackedHandleBase::untrack() noexcept {
    // Makes a second call harmless, as when a handle is reset and later destroyed.
    if (tracker_ == nullptr) return;
    if (prev_ != nullptr) {
        prev_->next_ = next_;
    } else {
        tracker_->head_ = next_;
    }
    if (next_ != nullptr) next_->prev_ = prev_;
    tracker_ = nullptr;
    prev_ = nullptr;
    next_ = nullptr;
}

// Each pass unlinks the first handle, which moves head_ on and ends the loop.
void HandleTracker::release_all() noexcept {
    while (head_ != nullptr) {
        TrackedHandleBase* handle = head_;
        handle->release_handle();
        handle->untrack();
    }
}

}  // namespace quorle::script
