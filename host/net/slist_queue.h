#pragma once
// Intrusive singly linked queue. Nodes carry their own `Next` link, so queueing never allocates.
// A node is in at most one queue at a time. Single-threaded.
#include <concepts>
#include <cstddef>

namespace Quessa::List {

// A node type T has a public `Next` member that can hold a T* (it may be declared as a pointer
// to a base class of T, as long as every node of one queue is a T).
template <typename T>
concept SlistNode = requires(T& node, T* other) {
  node.Next = other;
  { node.Next } -> std::convertible_to<const void*>;
};

template <typename T>
inline T* NextOf(T* node) {
  return static_cast<T*>(node->Next);
}

// A plain node with nothing but its link.
struct SlistLinker {
  SlistLinker* Next = nullptr;
};

template <SlistNode T>
class SlistQueue {
 public:
  T* Head = nullptr;
  T* Tail = nullptr;

  bool IsEmpty() const { return Head == nullptr; }

  // Appends the chain first..last, already linked through Next; last->Next is cleared.
  void PushTail(T* first, T* last) {
    last->Next = nullptr;
    if (Tail == nullptr) {
      Head = first;
    } else {
      Tail->Next = first;
    }
    Tail = last;
  }
  void PushTail(T* node) { PushTail(node, node); }

  // Puts the chain first..last in front of the current head.
  void PushHead(T* first, T* last) {
    last->Next = Head;
    Head = first;
    if (Tail == nullptr) Tail = last;
  }
  void PushHead(T* node) { PushHead(node, node); }

  // Detaches up to count nodes (at least one) from the head and returns the first of them; the
  // detached chain stays linked and ends with an empty Next. The queue must not be empty.
  T* PopHead(std::size_t count = 1) {
    T* first = Head;
    T* last = first;
    for (std::size_t taken = 1; taken < count && NextOf(last) != nullptr; ++taken) {
      last = NextOf(last);
    }
    Head = NextOf(last);
    if (Head == nullptr) Tail = nullptr;
    last->Next = nullptr;
    return first;
  }

  // Takes the whole chain and leaves the queue empty.
  T* Flush() {
    T* chain = Head;
    Head = nullptr;
    Tail = nullptr;
    return chain;
  }
};

}  // namespace Quessa::List
