#pragma once
// Helpers that several groups of session ops share: keeping the first script exception of a series of
// conversions, and the two colour arguments of an edit.

#include <v8-exception.h>
#include <v8-function-callback.h>
#include <v8-isolate.h>
#include <v8-persistent-handle.h>

#include <optional>
#include <utility>

#include "core/src/session/styled_line.hpp"

namespace quorle::core {

// Script code must not run while an exception is pending, yet an exception that a getter or a toString
// method raises must reach the op's caller. Each step runs under its own catcher; the first exception is
// raised again when this object goes, that is when the op returns.
class FirstException {
  public:
    explicit FirstException(v8::Isolate* isolate) : isolate_(isolate) {}
    FirstException(const FirstException&) = delete;
    FirstException& operator=(const FirstException&) = delete;
    ~FirstException() {
        if (!kept_.IsEmpty()) isolate_->ThrowException(kept_.Get(isolate_));
    }

    template <class Step>
    auto run(Step&& step) {
        v8::TryCatch try_catch(isolate_);
        auto result = std::forward<Step>(step)();
        if (try_catch.HasCaught() && kept_.IsEmpty()) kept_.Reset(isolate_, try_catch.Exception());
        return result;
    }

    [[nodiscard]] bool raised() const noexcept { return !kept_.IsEmpty(); }

  private:
    v8::Isolate* isolate_;
    v8::Global<v8::Value> kept_;
};

// The style {fg, bg} of the arguments at these positions: null or undefined selects the colour of unstyled
// server text. Nothing when the colour parser rejects either; bg is not read after a rejected fg.
[[nodiscard]] std::optional<Style> style_args(const v8::FunctionCallbackInfo<v8::Value>& args, int fg_index,
                                              int bg_index, FirstException& exceptions);

}  // namespace quorle::core
