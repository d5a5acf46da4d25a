// A callable passed down for the length of one call: a step, a visitor, a
// hook. It refers to the caller's callable and owns nothing, so it is two
// pointers and needs no <functional>, which would cost each unit that passes
// a callback more to compile than the rest of the unit. Never keep one beyond
// the call that received it.
#pragma once

#include <type_traits>

namespace qlibc {

template <typename Signature>
class FunctionRef;

template <typename R, typename... Args>
class FunctionRef<R(Args...)> {
  public:
    // No callable: false, and not to be called (an optional hook's default).
    constexpr FunctionRef() noexcept = default;

    template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> &&
             std::is_invocable_r_v<R, F &, Args...>) FunctionRef(F &&f)
    noexcept
        : object_(const_cast<void *>(static_cast<const void *>(&f))),
          call_([](void *object, Args... args) -> R {
              return (*static_cast<std::remove_reference_t<F> *>(object))(
                  static_cast<Args &&>(args)...);
          }) {}

    R operator()(Args... args) const { return call_(object_, static_cast<Args &&>(args)...); }
    explicit operator bool() const noexcept { return call_ != nullptr; }

  private:
    void *object_ = nullptr;
    R (*call_)(void *, Args...) = nullptr;
};

}  // namespace qlibc
