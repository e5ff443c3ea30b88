/*
 * Drives the intrusive queues SlistQueue, DlistQueue and FlushQueue, whose links live in the nodes
 * themselves. A test owns its nodes, links some into chains by hand, pushes them and compares the
 * values met on a walk with the expected order. Since the queues hold pointers to these nodes, the
 * nodes have to stay in place while a queue or a popped chain refers to them. All tests run on one
 * thread except the last, where two producers push while the test thread flushes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "host/net/dlist_queue.h"
#include "host/net/flush_queue.h"
#include "host/net/slist_queue.h"

namespace {

struct Node {
  Node* Next = nullptr;
  int value = 0;
};

struct DNode {
  DNode* Next = nullptr;
  DNode* Prev = nullptr;
  int value = 0;
};

// Stops only at a null Next, so a popped chain must have been cut from its queue: a link left in
// place would add the values of nodes still queued.
template <typename T>
std::vector<int> Values(T* chain) {
  std::vector<int> values;
  for (; chain != nullptr; chain = chain->Next) values.push_back(chain->value);
  return values;
}

// Forward walk checked against the backward walk.
std::vector<int> Checked(const Quessa::List::DlistQueue<DNode>& queue) {
  std::vector<int> forward = Values(queue.Head);
  std::vector<int> backward;
  // Inserting at the front turns the tail-to-head walk back into head-to-tail order, so a wrong
  // Prev link shows as a difference from forward.
  for (DNode* node = queue.Tail; node != nullptr; node = node->Prev) backward.insert(backward.begin(), node->value);
  EXPECT_EQ(forward, backward);
  if (queue.Head != nullptr) {
    EXPECT_EQ(queue.Head->Prev, nullptr);
  }
  if (queue.Tail != nullptr) {
    EXPECT_EQ(queue.Tail->Next, nullptr);
  }
  return forward;
}

}  // namespace

TEST(SlistQueue, PopHeadOfMoreThanThereIsEmptiesTheQueue) {
  Quessa::List::SlistQueue<Node> queue;
  Node a{nullptr, 1}, b{nullptr, 2};
  queue.PushTail(&a);
  queue.PushTail(&b);
  Node* chain = queue.PopHead(3);
  EXPECT_EQ(Values(chain), (std::vector<int>{1, 2}));
  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_EQ(queue.Tail, nullptr);
}

TEST(SlistQueue, ChainsAtBothEndsAndPartialPops) {
  Quessa::List::SlistQueue<Node> queue;
  Node n[5];
  for (int i = 0; i < 5; ++i) n[i].value = i;
  // The caller links the inside of a chain; the two-argument push takes its first and last node.
  n[1].Next = &n[2];
  queue.PushTail(&n[1], &n[2]);
  queue.PushHead(&n[0]);
  n[3].Next = &n[4];
  queue.PushTail(&n[3], &n[4]);
  EXPECT_EQ(Values(queue.Head), (std::vector<int>{0, 1, 2, 3, 4}));
  // n[1].Next was set to n[2] above, so getting just 0 and 1 shows that the pop cut that link.
  Node* two = queue.PopHead(2);
  EXPECT_EQ(Values(two), (std::vector<int>{0, 1}));
  EXPECT_EQ(queue.Head, &n[2]);
  EXPECT_EQ(Values(queue.Flush()), (std::vector<int>{2, 3, 4}));
  EXPECT_TRUE(queue.IsEmpty());
  queue.PushHead(&n[0]);
  EXPECT_EQ(queue.Tail, &n[0]);
}

TEST(DlistQueue, ChainsBeforeAndAfterAndDechains) {
  Quessa::List::DlistQueue<DNode> queue;
  DNode n[6];
  for (int i = 0; i < 6; ++i) n[i].value = i;
  queue.PushTail(&n[2]);
  queue.PushHead(&n[0]);
  // A single node is passed as both first and last of the chain. The queue goes from 0,2 to 0,1,2,
  // then to 0,1,2,5, and the chain 3,4 then fills the gap before 5.
  queue.ChainBefore(&n[1], &n[1], &n[2]);
  queue.ChainAfter(&n[5], &n[5], &n[2]);
  n[3].Next = &n[4];
  n[4].Prev = &n[3];
  queue.ChainBefore(&n[3], &n[4], &n[5]);
  EXPECT_EQ(Checked(queue), (std::vector<int>{0, 1, 2, 3, 4, 5}));

  queue.Dechain(&n[2], &n[3]);
  EXPECT_EQ(Checked(queue), (std::vector<int>{0, 1, 4, 5}));
  EXPECT_EQ(n[2].Prev, &n[1]);  // the chain's outer links are left alone
  EXPECT_EQ(n[3].Next, &n[4]);
  queue.Dechain(&n[0]);
  queue.Dechain(&n[5]);
  EXPECT_EQ(Checked(queue), (std::vector<int>{1, 4}));
}

TEST(DlistQueue, PopTailReturnsAForwardChainToTheOldTail) {
  Quessa::List::DlistQueue<DNode> queue;
  DNode n[4];
  for (int i = 0; i < 4; ++i) {
    n[i].value = i;
    queue.PushTail(&n[i]);
  }
  // The chain starts at node 2, not at the old tail 3.
  DNode* tail = queue.PopTail(2);
  EXPECT_EQ(Values(tail), (std::vector<int>{2, 3}));
  EXPECT_EQ(tail->Prev, nullptr);
  EXPECT_EQ(Checked(queue), (std::vector<int>{0, 1}));
  DNode* head = queue.PopHead(1);
  EXPECT_EQ(Values(head), (std::vector<int>{0}));
  EXPECT_EQ(Checked(queue), (std::vector<int>{1}));
  queue.PopTail(5);
  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_EQ(queue.Tail, nullptr);
}

TEST(FlushQueue, FlushReturnsPushOrderAndMarksWakeTheConsumer) {
  Quessa::List::FlushQueue<Node> queue;
  EXPECT_EQ(queue.Flush(), nullptr);
  EXPECT_TRUE(queue.MarkEmpty());
  EXPECT_FALSE(queue.MarkEmpty());
  EXPECT_EQ(queue.Flush(), nullptr);  // only the mark was there
  EXPECT_TRUE(queue.MarkEmpty());
  EXPECT_TRUE(queue.UnmarkEmpty());
  EXPECT_FALSE(queue.UnmarkEmpty());

  Node n[4];
  for (int i = 0; i < 4; ++i) n[i].value = i;
  ASSERT_TRUE(queue.MarkEmpty());
  // True tells the producer that its push replaced the empty mark; later pushes find nodes there
  // and return false.
  EXPECT_TRUE(queue.ChainQueue(&n[0]));  // the consumer was asleep
  n[1].Next = &n[2];
  EXPECT_FALSE(queue.ChainQueue(&n[1], &n[2]));
  EXPECT_FALSE(queue.ChainQueue(&n[3]));
  EXPECT_FALSE(queue.UnmarkEmpty());
  EXPECT_EQ(Values(queue.Flush()), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(queue.Flush(), nullptr);
}

TEST(FlushQueue, TwoProducersAndAFlushingConsumerLoseAndRepeatNothing) {
  constexpr int kPerProducer = 1000;
  Quessa::List::FlushQueue<Node> queue;
  std::vector<Node> nodes(2 * kPerProducer);
  for (int i = 0; i < 2 * kPerProducer; ++i) nodes[i].value = i;

  std::atomic<int> running{2};
  auto produce = [&](int producer) {
    for (int i = 0; i < kPerProducer; ++i) queue.ChainQueue(&nodes[producer * kPerProducer + i]);
    running.fetch_sub(1);
  };
  std::vector<int> seen;
  std::thread first(produce, 0);
  std::thread second(produce, 1);
  while (true) {
    // Read before the flush: once it is zero both producers have made their last push, so the
    // flush that follows takes all that is left.
    const bool done = running.load() == 0;
    for (Node* node = queue.Flush(); node != nullptr;) {
      Node* next = node->Next;
      seen.push_back(node->value);
      node = next;
    }
    if (done) break;
  }
  first.join();
  second.join();
  for (Node* node = queue.Flush(); node != nullptr; node = node->Next) seen.push_back(node->value);

  ASSERT_EQ(seen.size(), 2u * kPerProducer);
  std::vector<int> count(2 * kPerProducer, 0);
  // Starting at -1 lets value 0 pass. Values 0 to 999 come from producer 0 and 1000 to 1999 from
  // producer 1, and each one's values must rise, though the two may interleave.
  int lastOf[2] = {-1, -1};
  for (int value : seen) {
    ++count[value];
    const int producer = value / kPerProducer;
    EXPECT_GT(value, lastOf[producer]);
    lastOf[producer] = value;
  }
  for (int c : count) EXPECT_EQ(c, 1);
}
