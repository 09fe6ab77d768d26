// A multicast event: an ordered list of handlers, each identified by a (target, operation) pair.
//
//   ev.Subscribe(this, &Foo::OnBar);        ev.Unsubscribe(this, &Foo::OnBar);
//   ev.Subscribe(&FreeFunction);            ev.Unsubscribe(&FreeFunction);
//   ev.Subscribe(this, kMyId, [](int) {});  ev.Unsubscribe(this, kMyId);
//
// The list is immutable: Subscribe and Unsubscribe install a new one, and Raise keeps a reference
// to the list it started with. So a raise calls exactly the handlers present when it began, even
// ones removed meanwhile, and never one added meanwhile; re-entrant raises take their own snapshot.
// Raise itself never allocates. Everything runs on the game's one update thread, so there is no
// locking.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace bf {

template <class... Args>
class Event {
 public:
  using Callback = std::function<void(Args...)>;

  // Member functions: the key is the object and the member function.
  template <class T, class M>
  requires std::is_member_function_pointer_v<M> && std::is_invocable_v<M, T*, Args...>
  void Subscribe(T* target, M method) {
    Add({target, KeyOf(method), [target, method](Args... args) { (target->*method)(args...); }});
  }
  template <class T, class M>
  requires std::is_member_function_pointer_v<M>
  void Unsubscribe(T* target, M method) { Remove(target, KeyOf(method)); }

  // Free and static functions: the key is the function itself.
  template <class F>
  requires std::is_function_v<F> && std::is_invocable_v<F*, Args...>
  void Subscribe(F* function) {
    Add({nullptr, KeyOf(function), [function](Args... args) { function(args...); }});
  }
  template <class F>
  requires std::is_function_v<F>
  void Unsubscribe(F* function) { Remove(nullptr, KeyOf(function)); }

  // Any callable under an explicit key: (target, id) plays the part of (object, method).
  void Subscribe(const void* target, std::uintptr_t id, Callback callback) {
    Add({target, KeyOf(id), std::move(callback)});
  }
  void Unsubscribe(const void* target, std::uintptr_t id) { Remove(target, KeyOf(id)); }

  void Raise(Args... args) const {
    if (!list_) return;
    const std::shared_ptr<const List> snapshot = list_;
    for (const Handler& h : *snapshot) h.callback(args...);
  }

  int Count() const { return list_ ? static_cast<int>(list_->size()) : 0; }
  void Clear() { list_.reset(); }

 private:
  // An operation's identity: the bytes of the function or member pointer, tagged by its type so
  // pointers of different types never compare equal.
  struct Key {
    const void* type = nullptr;
    unsigned char bytes[2 * sizeof(void*)] = {};
    bool operator==(const Key& o) const { return type == o.type && std::memcmp(bytes, o.bytes, sizeof bytes) == 0; }
  };
  struct Handler {
    const void* target;
    Key key;
    Callback callback;
  };
  using List = std::vector<Handler>;

  template <class P>
  static inline const char kTypeTag = 0;

  template <class P>
  static Key KeyOf(P pointer) {
    static_assert(sizeof(P) <= sizeof(Key::bytes), "operation pointer too large for a handler key");
    Key key;
    key.type = &kTypeTag<P>;
    std::memcpy(key.bytes, &pointer, sizeof(P));
    return key;
  }

  void Add(Handler handler) {
    auto next = list_ ? std::make_shared<List>(*list_) : std::make_shared<List>();
    next->push_back(std::move(handler));
    list_ = std::move(next);
  }

  void Remove(const void* target, const Key& key) {
    if (!list_) return;
    for (auto i = list_->size(); i-- > 0;) {
      const Handler& h = (*list_)[i];
      if (h.target != target || !(h.key == key)) continue;
      if (list_->size() == 1) {
        list_.reset();
        return;
      }
      auto next = std::make_shared<List>(*list_);
      next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
      list_ = std::move(next);
      return;
    }
  }

  std::shared_ptr<const List> list_;
};

}  // namespace bf
