/*
 * Checks the stack and the queue, mainly how their storage grows, shrinks and holds on to values.
 * Pop and Dequeue hand out a pointer to a value instead of a copy, and null when there is nothing
 * left. The queue advances a head index over dead slots and moves the live ones down to index 0
 * only now and then.
 */
#include "ds/ds_queue.h"
#include "ds/ds_stack.h"
#include "ds_test_values.h"

namespace {

using StackQueueTest = DsTest;

TEST_F(StackQueueTest, StackGrowsBySixteenAndPopsTheTop) {
  CDS_Stack stack;
  // The first 16 values fill one step of capacity; the 17th needs a second one, giving 32.
  for (int i = 1; i <= 17; ++i) stack.Push(&Val(i));
  EXPECT_EQ(stack.Capacity(), 32);
  EXPECT_EQ(stack.Top()->real, 17);
  EXPECT_EQ(stack.Pop()->real, 17);
  EXPECT_EQ(stack.Size(), 16);
  stack.Clear();
  EXPECT_EQ(stack.Capacity(), 0);
  EXPECT_EQ(stack.Pop(), nullptr);
  EXPECT_EQ(stack.Top(), nullptr);
}

TEST_F(StackQueueTest, PoppedStringsAreReleasedByClear) {
  Val text("popped");
  CDS_Stack stack;
  stack.Push(&text);
  stack.Pop();
  // One reference belongs to text and one to the popped slot, which keeps its value until Clear.
  EXPECT_EQ(text.v.str->refCount, 2);
  stack.Clear();
  EXPECT_EQ(text.v.str->refCount, 1);
}

TEST_F(StackQueueTest, EmptyQueueGivesNothing) {
  CDS_Queue queue;
  EXPECT_EQ(queue.Dequeue(), nullptr);
  EXPECT_EQ(queue.Head(), nullptr);
  EXPECT_EQ(queue.Tail(), nullptr);
  queue.Enqueue(&Val(1));
  queue.Enqueue(&Val(2));
  EXPECT_EQ(queue.Head()->real, 1);
  EXPECT_EQ(queue.Tail()->real, 2);
}

TEST_F(StackQueueTest, QueueCompactsWhenDeadSlotsOutnumberLiveOnes) {
  struct Case {
    int enqueued;
    int compactingDequeue;
  };
  // Compaction needs more than 16 dead slots and more dead than live ones. With 40 values, dequeue
  // 20 leaves 20 dead and 20 live, and dequeue 21 tips it to 21 against 19. With 20 values the
  // dead outnumber the live from dequeue 11 on, but only dequeue 17 passes 16.
  for (const Case c : {Case{40, 21}, Case{20, 17}}) {
    CDS_Queue queue;
    for (int i = 0; i < c.enqueued; ++i) queue.Enqueue(&Val(i));
    for (int i = 1; i < c.compactingDequeue; ++i) {
      EXPECT_EQ(queue.Dequeue()->real, i - 1);
      EXPECT_NE(queue.HeadIndex(), 0) << c.enqueued;
    }
    EXPECT_EQ(queue.Dequeue()->real, c.compactingDequeue - 1);
    EXPECT_EQ(queue.HeadIndex(), 0) << c.enqueued;
    EXPECT_EQ(queue.Size(), c.enqueued - c.compactingDequeue);
    EXPECT_EQ(queue.Head()->real, c.compactingDequeue);
  }
}

TEST_F(StackQueueTest, CopyOfAFullQueueKeepsEveryValue) {
  CDS_Queue queue;
  // Sixteen values fill the block exactly, the edge case where no free slot follows the last one.
  for (int i = 0; i < 16; ++i) queue.Enqueue(&Val(i));
  EXPECT_EQ(queue.Capacity(), 16);
  CDS_Queue copy;
  copy.Assign(&queue);
  ASSERT_EQ(copy.Size(), 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(copy.Dequeue()->real, i);
}

TEST_F(StackQueueTest, ClearedQueueAcceptsNewValues) {
  CDS_Queue queue;
  queue.Enqueue(&Val("a"));
  queue.Clear();
  EXPECT_EQ(queue.Size(), 0);
  queue.Enqueue(&Val(3));
  EXPECT_EQ(queue.Size(), 1);
  EXPECT_EQ(queue.Dequeue()->real, 3);
}

TEST_F(StackQueueTest, StackCopyIsIndependent) {
  CDS_Stack stack;
  stack.Push(&Val(1));
  stack.Push(&Val(2));
  CDS_Stack copy;
  copy.Assign(&stack);
  copy.Pop();
  EXPECT_EQ(copy.Size(), 1);
  EXPECT_EQ(stack.Size(), 2);
  // Assigning null empties the copy instead of leaving it as it was.
  copy.Assign(nullptr);
  EXPECT_TRUE(copy.Empty());
}

}  // namespace
