#pragma once
// Persistent V8 handles that their runtime resets before it disposes its isolate, so a handle kept by the
// host (a compiled script, a callback) may outlive the runtime and is then released without touching the
// isolate. Handles and their tracker belong to the runtime's thread.

#include <v8-local-handle.h>
#include <v8-persistent-handle.h>

#include <utility>

namespace quorle::script {

class HandleTracker;

class TrackedHandleBase {
  public:
    TrackedHandleBase(const TrackedHandleBase&) = delete;
    TrackedHandleBase& operator=(const TrackedHandleBase&) = delete;

    [[nodiscard]] bool belongs_to(const HandleTracker& tracker) const noexcept {
        return tracker_ == &tracker;
    }

  protected:
    TrackedHandleBase() noexcept = default;
    explicit TrackedHandleBase(HandleTracker* tracker) noexcept;
    TrackedHandleBase(TrackedHandleBase&& other) noexcept;
    TrackedHandleBase& operator=(TrackedHandleBase&& other) noexcept;
    virtual ~TrackedHandleBase();

    [[nodiscard]] bool tracked() const noexcept { return tracker_ != nullptr; }
    void untrack() noexcept;

  private:
    friend class HandleTracker;
    virtual void release_handle() noexcept = 0;
    void link(HandleTracker* tracker) noexcept;
    void take_place_of(TrackedHandleBase& other) noexcept;

    HandleTracker* tracker_ = nullptr;
    TrackedHandleBase* prev_ = nullptr;
    TrackedHandleBase* next_ = nullptr;
};

// The list of a runtime's live tracked handles; releasing them all resets every one.
class HandleTracker {
  public:
    HandleTracker() = default;
    HandleTracker(const HandleTracker&) = delete;
    HandleTracker& operator=(const HandleTracker&) = delete;
    ~HandleTracker() { release_all(); }

    void release_all() noexcept;
    [[nodiscard]] bool empty() const noexcept { return head_ == nullptr; }

  private:
    friend class TrackedHandleBase;
    TrackedHandleBase* head_ = nullptr;
};

template <class T>
class TrackedGlobal final : public TrackedHandleBase {
  public:
    TrackedGlobal() noexcept = default;
    TrackedGlobal(HandleTracker& tracker, v8::Isolate* isolate, v8::Local<T> value)
        : TrackedHandleBase(&tracker), global_(isolate, value) {}
    TrackedGlobal(TrackedGlobal&& other) noexcept
        : TrackedHandleBase(std::move(other)), global_(std::move(other.global_)) {}
    TrackedGlobal& operator=(TrackedGlobal&& other) noexcept {
        if (this != &other) {
            global_.Reset();
            TrackedHandleBase::operator=(std::move(other));
            global_ = std::move(other.global_);
        }
        return *this;
    }
    ~TrackedGlobal() override { global_.Reset(); }

    // Empty when never set or when its runtime is gone.
    [[nodiscard]] bool empty() const noexcept { return global_.IsEmpty(); }
    [[nodiscard]] v8::Local<T> get(v8::Isolate* isolate) const { return global_.Get(isolate); }

    void reset() noexcept {
        global_.Reset();
        untrack();
    }

  private:
    void release_handle() noexcept override { global_.Reset(); }

    v8::Global<T> global_;
};

}  // namespace quorle::script
