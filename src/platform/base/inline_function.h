// A move-only callable holder that keeps small callables inside itself: a routine's step or a
// delayed call made every shot then costs no heap allocation. Callables larger than Size bytes (or
// that may throw when moved) are kept on the heap, as std::function would keep them.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace bf {

template <class Sig, std::size_t Size = 64>
class InlineFunction;

template <class R, class... A, std::size_t Size>
class InlineFunction<R(A...), Size> {
 public:
  InlineFunction() = default;
  InlineFunction(std::nullptr_t) {}
  template <class F, class D = std::decay_t<F>,
            class = std::enable_if_t<!std::is_same_v<D, InlineFunction> && std::is_invocable_r_v<R, D&, A...>>>
  InlineFunction(F&& f) {
    if constexpr (kInline<D>) {
      new (buffer_) D(std::forward<F>(f));
      ops_ = &kInlineOps<D>;
    } else {
      *reinterpret_cast<D**>(buffer_) = new D(std::forward<F>(f));
      ops_ = &kHeapOps<D>;
    }
  }
  InlineFunction(InlineFunction&& o) noexcept { Take(o); }
  InlineFunction& operator=(InlineFunction&& o) noexcept {
    if (this != &o) {
      Reset();
      Take(o);
    }
    return *this;
  }
  InlineFunction(const InlineFunction&) = delete;
  InlineFunction& operator=(const InlineFunction&) = delete;
  ~InlineFunction() { Reset(); }

  explicit operator bool() const { return ops_ != nullptr; }
  R operator()(A... args) { return ops_->call(buffer_, std::forward<A>(args)...); }

 private:
  struct Ops {
    R (*call)(void* self, A&&... args);
    void (*move)(void* to, void* from);  // leaves from destroyed
    void (*destroy)(void* self);
  };
  template <class D>
  static constexpr bool kInline = sizeof(D) <= Size &&
                                  alignof(D) <= alignof(std::max_align_t) && std::is_nothrow_move_constructible_v<D>;
  template <class D>
  static constexpr Ops kInlineOps = {
      [](void* self, A&&... args) -> R { return (*static_cast<D*>(self))(std::forward<A>(args)...); },
      [](void* to, void* from) {
        new (to) D(std::move(*static_cast<D*>(from)));
        static_cast<D*>(from)->~D();
      },
      [](void* self) { static_cast<D*>(self)->~D(); }};
  template <class D>
  static constexpr Ops kHeapOps = {
      [](void* self, A&&... args) -> R { return (**static_cast<D**>(self))(std::forward<A>(args)...); },
      [](void* to, void* from) { *static_cast<D**>(to) = *static_cast<D**>(from); },
      [](void* self) { delete *static_cast<D**>(self); }};

  void Take(InlineFunction& o) {
    if (!o.ops_) return;
    o.ops_->move(buffer_, o.buffer_);
    ops_ = o.ops_;
    o.ops_ = nullptr;
  }
  void Reset() {
    if (!ops_) return;
    ops_->destroy(buffer_);
    ops_ = nullptr;
  }

  alignas(std::max_align_t) unsigned char buffer_[Size];
  const Ops* ops_ = nullptr;
};

}  // namespace bf
