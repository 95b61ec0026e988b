// Objects: events through parents, ancestors, the object table operations and
// the instance lists that follow the parents.
#include "world/object.h"

#include <gtest/gtest.h>

#include "vm/builtin_variables.h"
#include "support/error_capture.h"
#include "support/native_events.h"
#include "support/world_fixture.h"

namespace {

// Checks the object table: event lookup through parents, ancestor queries, adding and deleting
// objects, and the lists of instances that each object shares with its ancestors. Tests either
// write parentIndex and then link the pointers in one go, or call SetParent, which also moves the
// instances already in the lists. The events all run this empty function, because these tests ask
// which event record is found and not what it does.
void Nothing(CInstance*, CInstance*) {}

class ObjectTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    // One code index serves all the events of a test, so two events can be told apart only by
    // their CEvent pointers.
    code_ = native_.Add(Nothing);
  }
  CEvent* Give(CObject* object, int type, int subtype) { return NativeEvents::Give(object, type, subtype, code_); }

  NativeEvents native_;
  int code_ = 0;
};

TEST_F(ObjectTest, FindEventFollowsTheParents) {
  CObject* grand = AddObject(0, "grand");
  CObject* parent = AddObject(1, "parent");
  CObject* child = AddObject(2, "child");
  parent->parentIndex = 0;
  child->parentIndex = 1;
  // FindEvent climbs the parent pointers, which writing parentIndex alone does not set. This call
  // resolves the indexes into pointers.
  Object_LinkParents();
  CEvent* step = Give(grand, 3, 0);
  CEvent* create = Give(parent, 0, 0);
  CEvent* own = Give(child, 0, 0);

  int32_t owner = -1;
  EXPECT_EQ(child->FindEvent(3, 0, &owner), step);
  // The owner is the object the event was found on, two levels up, and not the object that was
  // asked.
  EXPECT_EQ(owner, 0);
  EXPECT_EQ(child->FindEvent(0, 0, &owner), own);
  EXPECT_EQ(owner, 2);
  EXPECT_EQ(parent->FindEvent(0, 0, &owner), create);
  EXPECT_EQ(owner, 1);
  EXPECT_EQ(child->FindEvent(3, 1), nullptr);
  EXPECT_EQ(child->GetEvent(3, 0), nullptr);  // only its own
  EXPECT_TRUE(child->HasEvent(3, 0));
  EXPECT_FALSE(child->HasEvent(3, 2));
  // The lookup only climbs: the create event of the parent and child is not seen from the
  // grandparent.
  EXPECT_FALSE(grand->HasEvent(0, 0));
}

TEST_F(ObjectTest, CollisionWithAnAncestorOfTheOtherObject) {
  CObject* a = AddObject(0, "a");
  CObject* p = AddObject(1, "p");
  CObject* c = AddObject(2, "c");
  CObject* g = AddObject(3, "g");
  c->parentIndex = 1;
  p->parentIndex = 3;
  Object_LinkParents();
  CEvent* withGrand = Give(a, 4, 3);
  int32_t owner = -1;
  EXPECT_EQ(a->FindEvent(4, 2, &owner), withGrand);
  // A collision event's subtype is the other object's index. Object 2 has no event of its own
  // here, so its ancestors 1 and then 3 are tried. The owner is still object 0, since it tells
  // whose event it is and not which ancestor matched.
  EXPECT_EQ(owner, 0);
  // The nearest ancestor of the other object counts first.
  CEvent* withParent = Give(a, 4, 1);
  EXPECT_EQ(a->FindEvent(4, 2), withParent);
  // An event with the other object itself wins over its ancestors.
  CEvent* withItself = Give(a, 4, 2);
  EXPECT_EQ(a->FindEvent(4, 2), withItself);
  // HasEvent does not look at the other object's ancestors.
  EXPECT_FALSE(g->HasEvent(4, 2));
  EXPECT_FALSE(a->HasEvent(4, 0));
  EXPECT_EQ(a->FindEvent(4, 99), nullptr);
}

TEST_F(ObjectTest, InvalidEventArgumentsAreReported) {
  CObject* a = AddObject(0, "a");
  Give(a, 3, 0);
  ErrorCapture capture;
  // Two types out of range, one above and one below, and a negative subtype with a valid type.
  struct Case {
    int type, subtype;
  } cases[] = {{12, 0}, {-1, 0}, {3, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(a->GetEvent(c.type, c.subtype), nullptr);
    EXPECT_NE(capture.Take().find("FATAL ERROR in"), std::string::npos);
    EXPECT_EQ(a->FindEvent(c.type, c.subtype), nullptr);
    EXPECT_NE(capture.Take().find("Invalid event argument"), std::string::npos);
    EXPECT_FALSE(a->HasEvent(c.type, c.subtype));
    // HasEvent answers false without a report. Take empties the capture, so the two earlier
    // messages cannot show up here.
    EXPECT_EQ(capture.Take(), "");
  }
}

TEST_F(ObjectTest, Ancestors) {
  CObject* a = AddObject(0, "a");
  CObject* b = AddObject(1, "b");
  CObject* c = AddObject(2, "c");
  b->parentIndex = 0;
  c->parentIndex = 1;
  // Only the indexes were written and nothing was linked, so IsAncestor has to work from
  // parentIndex.
  EXPECT_TRUE(c->IsAncestor(0));
  EXPECT_TRUE(c->IsAncestor(1));
  // An object does not count as its own ancestor.
  EXPECT_FALSE(c->IsAncestor(2));
  EXPECT_FALSE(a->IsAncestor(0));
  EXPECT_FALSE(a->IsAncestor(1));
  c->parentIndex = 7;  // names no object
  // The index matches parentIndex, but a parent must also exist to count.
  EXPECT_FALSE(c->IsAncestor(7));
}

TEST_F(ObjectTest, ACycleMadeAtRunTimeDoesNotHang) {
  CObject* a = AddObject(0, "a");
  CObject* b = AddObject(1, "b");
  CObject* c = AddObject(2, "c");
  CObject* d = AddObject(3, "d");
  CInstance* inst = AddInstance(100001, 0);
  // The instance was added before the parents were set, so each SetParent must carry it along to
  // the new ancestors.
  d->SetParent(0);
  a->SetParent(1);
  b->SetParent(2);
  c->SetParent(1);  // b -> c -> b, reached from a and d
  Give(c, 3, 0);
  EXPECT_NE(d->FindEvent(3, 0), nullptr);
  // A lookup that fails is the hard case: it goes d, a, b, c and must stop on meeting b again.
  EXPECT_EQ(d->FindEvent(3, 1), nullptr);
  // A collision lookup also climbs from the other object, and object 2 lies on the cycle itself.
  EXPECT_EQ(d->FindEvent(4, 2), nullptr);
  EXPECT_FALSE(d->IsAncestor(99));
  EXPECT_TRUE(d->IsAncestor(2));
  EXPECT_TRUE(b->IsAncestor(2));
  // The instance joined its object's chain; leaving it undoes exactly that.
  EXPECT_TRUE(b->instancesWithDescendants.Contains(inst));
  CInstance* other = AddInstance(100002, 3);
  EXPECT_TRUE(c->instancesWithDescendants.Contains(other));
  a->RemoveInstance(inst);
  d->RemoveInstance(other);
  // The counts reach zero only if an instance joins each list once and leaves it once, although
  // the chain returns to b.
  for (CObject* o : {a, b, c, d}) EXPECT_EQ(o->instancesWithDescendants.count, 0) << o->name;
  // Both instances have left their lists already, so the link is cut to keep them from leaving a
  // second time.
  inst->object = nullptr;
  other->object = nullptr;
}

TEST_F(ObjectTest, ParentChangesMoveTheInstancesWithDescendants) {
  CObject* p = AddObject(0, "p");
  CObject* q = AddObject(1, "q");
  CObject* child = AddObject(2, "child");
  child->SetParent(0);
  CInstance* inst = AddInstance(100001, 2);
  EXPECT_TRUE(p->instancesWithDescendants.Contains(inst));
  child->SetParent(1);
  EXPECT_FALSE(p->instancesWithDescendants.Contains(inst));
  EXPECT_TRUE(q->instancesWithDescendants.Contains(inst));
  EXPECT_TRUE(child->instancesWithDescendants.Contains(inst));
  child->SetParent(-1);
  EXPECT_EQ(child->parent, nullptr);
  EXPECT_FALSE(q->instancesWithDescendants.Contains(inst));
  // Deleting the instance later reaches only live lists.
  child->SetParent(1);
  // The destructor takes the instance out of its object's list and those of the ancestors, which
  // is why q ends up empty.
  delete g_instanceIdHash.Remove(100001);
  // The room's list still holds the freed pointer, so it is emptied by hand before the fixture is
  // torn down.
  room.activeList = InstanceList{};
  EXPECT_EQ(q->instancesWithDescendants.count, 0);
}

TEST_F(ObjectTest, AddAndDelete) {
  for (int i = 0; i < 9; ++i) AddObject(i, "o");
  // Object_Add takes the next index from this count, so it has to cover the nine objects put in
  // directly.
  g_objectCount = 9;
  EXPECT_EQ(Object_Add(), 9);
  EXPECT_STREQ(Object_GetName(9), "__newobject9");
  EXPECT_EQ(Object_Add(), 10);
  EXPECT_EQ(Object_Find("__newobject10"), 10);
  const CObject* added = Object_FindByIndex(10);
  EXPECT_EQ(added->flags, kObjectFlagVisible);
  EXPECT_EQ(added->sprite, -1);
  EXPECT_EQ(added->parentIndex, -1);

  CObject* child = Object_FindByIndex(4);
  child->SetParent(3);
  AddInstance(100001, 4);
  EXPECT_TRUE(Object_Delete(3));
  EXPECT_FALSE(Object_Exists(3));
  EXPECT_STREQ(Object_GetName(3), "<undefined>");
  // Deleting leaves the count alone, so the index of a deleted object is not handed out again by
  // Object_Add.
  EXPECT_EQ(g_objectCount, 11);
  // The child keeps its parent index but no longer reaches the freed record.
  EXPECT_EQ(child->parentIndex, 3);
  EXPECT_EQ(child->parent, nullptr);
  EXPECT_FALSE(child->IsAncestor(3));
  delete g_instanceIdHash.Remove(100001);
  room.activeList = InstanceList{};
}

// Any index a game file names is found, near or far, and a deleted or
// freed object is not found again.
TEST_F(ObjectTest, ObjectsAreFoundByAnyIndexUntilDeletedOrFreed) {
  CObject* near = AddObject(5, "near");
  CObject* far = AddObject(3000000, "far");
  EXPECT_EQ(Object_FindByIndex(5), near);
  EXPECT_EQ(Object_FindByIndex(3000000), far);
  EXPECT_EQ(Object_FindByIndex(4), nullptr);
  EXPECT_EQ(Object_FindByIndex(-1), nullptr);
  // An index between the two used ones finds nothing, so a gap in the table reads as no object.
  EXPECT_EQ(Object_FindByIndex(1000), nullptr);
  EXPECT_TRUE(Object_Delete(3000000));
  EXPECT_EQ(Object_FindByIndex(3000000), nullptr);
  EXPECT_TRUE(Object_Delete(5));
  EXPECT_EQ(Object_FindByIndex(5), nullptr);
  AddObject(5, "again");
  EXPECT_STREQ(Object_GetName(5), "again");
  Object_Init();
  EXPECT_EQ(Object_FindByIndex(5), nullptr);
}

TEST_F(ObjectTest, ClearInstanceListsLeavesTheInstances) {
  CObject* p = AddObject(0, "p");
  CObject* c = AddObject(1, "c");
  c->SetParent(0);
  AddInstance(100001, 1);
  AddInstance(100002, 0);
  Object_ClearInstanceLists();
  EXPECT_EQ(p->instances.count, 0);
  EXPECT_EQ(p->instancesWithDescendants.count, 0);
  EXPECT_EQ(c->instancesWithDescendants.count, 0);
  // Only the lists are emptied. The instances stay alive and can still be found by id.
  EXPECT_NE(Instance_FindById(100001), nullptr);
}

TEST_F(ObjectTest, PrepareWritesEveryObjectAndKeepsTheEventContext) {
  AddObject(0, "obj_first");
  CObject* second = AddObject(1, "obj_second");
  Give(second, 2, 3);
  second->parentIndex = 0;
  g_objectCount = 2;
  g_heldVariables.eventObject = 42;
  ErrorCapture capture;
  ASSERT_TRUE(Object_Prepare());
  EXPECT_EQ(capture.Take(), "Preparing 2 objects:\n\tObjects 0: obj_first\n\tObjects 1: obj_second\n");
  // Only parentIndex was written above, so this pointer shows that Object_Prepare links the
  // parents itself.
  EXPECT_EQ(second->parent, Object_FindByIndex(0));
  // Preparing the events uses the same global event state, so the value from before must be put
  // back.
  EXPECT_EQ(g_heldVariables.eventObject, 42);
}

}  // namespace
