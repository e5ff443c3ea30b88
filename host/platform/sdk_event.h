#pragma once
// Events raised by the platform services, possibly on an SDK's own thread. The handler list is
// an immutable snapshot swapped with compare-and-swap, so adding or removing a handler never
// blocks a raise in progress and a raise always sees a whole list. Every event starts with one
// handler that does nothing.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Tarrow {

template <typename... A>
class SdkEvent {
 public:
  using Handler = std::function<void(const A&...)>;
  using Token = std::uint64_t;

  SdkEvent() : list_(std::make_shared<const List>(List{Entry{0, [](const A&...) {}}})) {}
  SdkEvent(const SdkEvent&) = delete;
  SdkEvent& operator=(const SdkEvent&) = delete;

  Token Add(Handler handler) {
    const Token token = next_.fetch_add(1, std::memory_order_relaxed);
    Swap([&](List& list) { list.push_back(Entry{token, std::move(handler)}); });
    return token;
  }
  void Remove(Token token) {
    if (token == 0) return;  // the empty handler stays
    Swap([&](List& list) { std::erase_if(list, [&](const Entry& e) { return e.token == token; }); });
  }
  void Invoke(const A&... args) const {
    const std::shared_ptr<const List> list = list_.load(std::memory_order_acquire);
    for (const Entry& e : *list) e.handler(args...);
  }
  std::size_t size() const { return list_.load(std::memory_order_acquire)->size(); }

 private:
  struct Entry {
    Token token;
    Handler handler;
  };
  using List = std::vector<Entry>;

  template <typename Edit>
  void Swap(Edit edit) {
    std::shared_ptr<const List> old = list_.load(std::memory_order_acquire);
    for (;;) {
      auto changed = std::make_shared<List>(*old);
      edit(*changed);
      std::shared_ptr<const List> next = std::move(changed);
      if (list_.compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_acquire)) return;
    }
  }

  std::atomic<std::shared_ptr<const List>> list_;
  std::atomic<Token> next_{1};
};

}  // namespace Tarrow
