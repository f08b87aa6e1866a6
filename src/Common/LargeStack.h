#pragma once
// Runs a function on a thread of its own whose stack is large enough for the deepest nesting that
// the system accepts, and waits for it: the run stays one straight line of control. Exceptions
// thrown by the function are rethrown to the caller.

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

#include "Common/Limits.h"

namespace corvane {

// Runs `body` on a stack of `bytes` bytes (reserved, not committed up front) and returns when it
// has ended. Throws std::runtime_error when no such thread can be made.
void runOnStack(std::size_t bytes, const std::function<void()>& body);

template <class F>
auto runOnLargeStack(F&& f) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  std::exception_ptr failure;
  if constexpr (std::is_void_v<R>) {
    runOnStack(kLargeStackBytes, [&] {
      try { f(); } catch (...) { failure = std::current_exception(); }
    });
    if (failure) std::rethrow_exception(failure);
  } else {
    std::optional<R> result;
    runOnStack(kLargeStackBytes, [&] {
      try { result.emplace(f()); } catch (...) { failure = std::current_exception(); }
    });
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
  }
}

}  // namespace corvane
