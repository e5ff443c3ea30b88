#pragma once
// Intrusive doubly linked queue; nodes carry `Next` and `Prev`. Single-threaded.
#include <concepts>
#include <cstddef>

#include "host/net/slist_queue.h"

namespace Quessa::List {

template <typename T>
concept DlistNode = SlistNode<T> && requires(T& node, T* other) {
  node.Prev = other;
  { node.Prev } -> std::convertible_to<const void*>;
};

template <typename T>
inline T* PrevOf(T* node) {
  return static_cast<T*>(node->Prev);
}

template <DlistNode T>
class DlistQueue {
 public:
  T* Head = nullptr;
  T* Tail = nullptr;

  bool IsEmpty() const { return Head == nullptr; }

  // Links the chain first..last before exist, or at the tail when exist is null.
  void ChainBefore(T* first, T* last, T* exist) {
    T* before = exist != nullptr ? PrevOf(exist) : Tail;
    last->Next = exist;
    first->Prev = before;
    if (before != nullptr) {
      before->Next = first;
    } else {
      Head = first;
    }
    if (exist != nullptr) {
      exist->Prev = last;
    } else {
      Tail = last;
    }
  }

  // Links the chain first..last after exist, or at the head when exist is null.
  void ChainAfter(T* first, T* last, T* exist) {
    T* after = exist != nullptr ? NextOf(exist) : Head;
    first->Prev = exist;
    last->Next = after;
    if (after != nullptr) {
      after->Prev = last;
    } else {
      Tail = last;
    }
    if (exist != nullptr) {
      exist->Next = first;
    } else {
      Head = first;
    }
  }

  // Unlinks the chain first..last and joins its outer neighbours. The chain's own outer links
  // keep their old values.
  void Dechain(T* first, T* last) {
    T* before = PrevOf(first);
    T* after = NextOf(last);
    if (before != nullptr) {
      before->Next = after;
    } else {
      Head = after;
    }
    if (after != nullptr) {
      after->Prev = before;
    } else {
      Tail = before;
    }
  }
  void Dechain(T* exist) { Dechain(exist, exist); }

  void PushTail(T* first, T* last) { ChainBefore(first, last, nullptr); }
  void PushTail(T* node) { ChainBefore(node, node, nullptr); }
  void PushHead(T* first, T* last) { ChainAfter(first, last, nullptr); }
  void PushHead(T* node) { ChainAfter(node, node, nullptr); }

  // Detaches up to count nodes (at least one) from the head; returns the first. Not on an empty queue.
  T* PopHead(std::size_t count = 1) {
    T* first = Head;
    T* last = first;
    for (std::size_t taken = 1; taken < count && NextOf(last) != nullptr; ++taken) {
      last = NextOf(last);
    }
    Head = NextOf(last);
    if (Head != nullptr) {
      Head->Prev = nullptr;
    } else {
      Tail = nullptr;
    }
    last->Next = nullptr;
    return first;
  }

  // Detaches up to count nodes (at least one) from the tail and returns the first of them, so
  // the returned chain runs forward to the old tail. Not on an empty queue.
  T* PopTail(std::size_t count = 1) {
    T* first = Tail;
    for (std::size_t taken = 1; taken < count && PrevOf(first) != nullptr; ++taken) {
      first = PrevOf(first);
    }
    Tail = PrevOf(first);
    if (Tail != nullptr) {
      Tail->Next = nullptr;
    } else {
      Head = nullptr;
    }
    first->Prev = nullptr;
    return first;
  }

  T* Flush() {
    T* chain = Head;
    Head = nullptr;
    Tail = nullptr;
    return chain;
  }
};

}  // namespace Quessa::List
