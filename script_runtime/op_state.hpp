#pragma once
// Per-runtime values that native ops share, looked up by their type. Used on the runtime's thread only.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

namespace quorle::script {

class OpState {
  public:
    OpState() = default;
    OpState(const OpState&) = delete;
    OpState& operator=(const OpState&) = delete;
    ~OpState() { clear(); }

    // Stores `value`, replacing an earlier value of the same type.
    template <class T>
    T& put(T value) {
        if (T* existing = try_get<T>()) {
            *existing = std::move(value);
            return *existing;
        }
        auto holder = std::make_unique<Holder<T>>(std::move(value));
        T& ref = holder->value;
        slots_.push_back(Slot{key<T>(), std::move(holder)});
        return ref;
    }

    template <class T>
    [[nodiscard]] T* try_get() noexcept {
        for (auto& slot : slots_) {
            if (slot.key == key<T>()) return &static_cast<Holder<T>*>(slot.holder.get())->value;
        }
        return nullptr;
    }

    template <class T>
    [[nodiscard]] bool has() noexcept {
        return try_get<T>() != nullptr;
    }

    // An op that needs a value its extension did not install is a programming error: it stops the program.
    template <class T>
    [[nodiscard]] T& get() noexcept {
        if (T* value = try_get<T>()) return *value;
        std::fprintf(stderr, "op state holds no value of type %s\n", typeid(T).name());
        std::abort();
    }

    // Destroys the values, the latest first (so a value may rely on the ones put before it).
    void clear() noexcept {
        while (!slots_.empty()) slots_.pop_back();
    }

  private:
    struct HolderBase {
        virtual ~HolderBase() = default;
    };
    template <class T>
    struct Holder final : HolderBase {
        explicit Holder(T v) : value(std::move(v)) {}
        T value;
    };
    struct Slot {
        const void* key;
        std::unique_ptr<HolderBase> holder;
    };

    template <class T>
    static const void* key() noexcept {
        static constexpr char tag = 0;
        return &tag;
    }

    std::vector<Slot> slots_;
};

}  // namespace quorle::script
