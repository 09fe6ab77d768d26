// A multicast event: an ordered list of handlers, each identified by a (target, operation) pair.
//
//   ev.Subscribe(this, &Foo::OnBar);        ev.Unsubscribe(this, &Foo::OnBar);
//   ev.Subscribe(&FreeFunction);            ev.Unsubscribe(&FreeFunction);
//   ev.Subscribe(this, kMyId, [](int) {});  ev.Unsubscribe(this, kMyId);
//
// A raise calls exactly the handlers present when it began, even ones removed meanwhile, and never
// one added meanwhile; re-entrant raises take their own snapshot. The snapshot costs no copy: a
// raise walks the handlers that were in the list when it started (later ones are appended past
// them), and a handler unsubscribed while a raise runs is only marked with the moment it left, so
// raises begun earlier still call it; marked handlers are dropped when the outermost raise ends.
// Member and free functions are held without std::function, so subscribing allocates only when the
// list outgrows its capacity, and Raise never allocates. Everything runs on the game's one update
// thread, so there is no locking.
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

  Event() = default;
  // A copy holds the same handlers as the original holds now.
  Event(const Event& o) { CopyFrom(o); }
  Event& operator=(const Event& o) {
    if (this != &o) {
      Clear();
      CopyFrom(o);
    }
    return *this;
  }

  // Member functions: the key is the object and the member function.
  template <class T, class M>
  requires std::is_member_function_pointer_v<M> && std::is_invocable_v<M, T*, Args...>
  void Subscribe(T* target, M method) { Add(target, KeyOf(method), &CallMember<T, M>, nullptr); }
  template <class T, class M>
  requires std::is_member_function_pointer_v<M>
  void Unsubscribe(T* target, M method) { Remove(target, KeyOf(method)); }

  // Free and static functions: the key is the function itself.
  template <class F>
  requires std::is_function_v<F> && std::is_invocable_v<F*, Args...>
  void Subscribe(F* function) { Add(nullptr, KeyOf(function), &CallFree<F>, nullptr); }
  template <class F>
  requires std::is_function_v<F>
  void Unsubscribe(F* function) { Remove(nullptr, KeyOf(function)); }

  // Any callable under an explicit key: (target, id) plays the part of (object, method).
  void Subscribe(const void* target, std::uintptr_t id, Callback callback) {
    Add(target, KeyOf(id), &CallCallback, Hold(std::move(callback)));
  }
  void Unsubscribe(const void* target, std::uintptr_t id) { Remove(target, KeyOf(id)); }

  void Raise(Args... args) const {
    if (handlers_.size() == dead_) return;
    const uint64_t snapshot = clock_;
    const size_t n = handlers_.size();  // handlers added by the callbacks land past n
    Depth depth(*this);
    for (size_t i = 0; i < n; ++i) {
      const Handler& h = handlers_[i];
      if (h.removedAt <= snapshot) continue;
      // The callbacks may grow the list and move h: call through copies.
      const Thunk thunk = h.thunk;
      const void* target = h.target;
      const Key key = h.key;
      Callback* callback = h.callback.get();
      thunk(target, key, callback, args...);
    }
  }

  int Count() const { return static_cast<int>(handlers_.size() - dead_); }
  void Clear() {
    if (depth_ == 0) {
      handlers_.clear();
      dead_ = 0;
      return;
    }
    for (Handler& h : handlers_) MarkRemoved(h);
  }

 private:
  // An operation's identity: the bytes of the function or member pointer, tagged by its type so
  // pointers of different types never compare equal. The bytes are also what the handler calls.
  struct Key {
    const void* type = nullptr;
    unsigned char bytes[2 * sizeof(void*)] = {};
    bool operator==(const Key& o) const { return type == o.type && std::memcmp(bytes, o.bytes, sizeof bytes) == 0; }
  };
  using Thunk = void (*)(const void* target, const Key& key, Callback* callback, Args... args);
  static constexpr uint64_t kPresent = ~uint64_t{0};
  struct Handler {
    const void* target = nullptr;
    Key key;
    Thunk thunk = nullptr;
    std::unique_ptr<Callback> callback;  // only for callables under an explicit key
    uint64_t removedAt = kPresent;       // the clock when it was unsubscribed
  };

  // Counts nested raises; the last one out drops the handlers removed meanwhile.
  struct Depth {
    const Event& e;
    explicit Depth(const Event& ev) : e(ev) { ++e.depth_; }
    ~Depth() {
      if (--e.depth_ == 0 && e.dead_ > 0) e.DropRemoved();
    }
  };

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

  template <class T, class M>
  static void CallMember(const void* target, const Key& key, Callback*, Args... args) {
    M method;
    std::memcpy(&method, key.bytes, sizeof(M));
    (static_cast<T*>(const_cast<void*>(target))->*method)(args...);
  }
  template <class F>
  static void CallFree(const void*, const Key& key, Callback*, Args... args) {
    F* function;
    std::memcpy(&function, key.bytes, sizeof(F*));
    function(args...);
  }
  static void CallCallback(const void*, const Key&, Callback* callback, Args... args) { (*callback)(args...); }

  // Callables live on the heap, where a growing list never moves them while they run. Out of
  // line, so that GCC does not pair this new with a replaced delete it cannot see through.
  [[gnu::noinline]] static Callback* Hold(Callback&& callback) { return new Callback(std::move(callback)); }

  void Add(const void* target, const Key& key, Thunk thunk, Callback* callback) {
    Handler& h = handlers_.emplace_back();
    h.target = target;
    h.key = key;
    h.thunk = thunk;
    h.callback.reset(callback);
  }

  void Remove(const void* target, const Key& key) {
    for (size_t i = handlers_.size(); i-- > 0;) {
      Handler& h = handlers_[i];
      if (h.removedAt != kPresent || h.target != target || !(h.key == key)) continue;
      if (depth_ == 0) {
        handlers_.erase(handlers_.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        MarkRemoved(h);
      }
      return;
    }
  }

  void MarkRemoved(Handler& h) {
    if (h.removedAt != kPresent) return;
    h.removedAt = ++clock_;
    ++dead_;
  }

  void DropRemoved() const {
    size_t keep = 0;
    for (size_t i = 0; i < handlers_.size(); ++i) {
      if (handlers_[i].removedAt != kPresent) continue;
      if (keep != i) handlers_[keep] = std::move(handlers_[i]);
      ++keep;
    }
    handlers_.resize(keep);
    dead_ = 0;
  }

  void CopyFrom(const Event& o) {
    for (const Handler& h : o.handlers_) {
      if (h.removedAt != kPresent) continue;
      Add(h.target, h.key, h.thunk, h.callback ? Hold(Callback(*h.callback)) : nullptr);
    }
  }

  // Mutable: a raise that ends drops the handlers removed while it ran.
  mutable std::vector<Handler> handlers_;
  mutable size_t dead_ = 0;  // handlers marked removed, still held for running raises
  mutable int depth_ = 0;
  uint64_t clock_ = 0;  // counts removals made while raises run
};

}  // namespace bf
