// Pushes and pops of variables of every scope, locals and globals, the stack
// orders of index and scope, dup, the rotate form, and with-blocks.
#include <vector>

#include "vm/vm.h"
#include "support/vm_fixture.h"
#include "world/object.h"

namespace {

class VMVariableTest : public VMTest {};

// The program stores 4.5 and reads it straight back, so the two halves of a pair must name the
// same place. Self is a and other is b, which gives scope=other an instance to land on, and
// scope=0 names the object that both belong to.
TEST_F(VMVariableTest, EveryScopeStoresAndReads) {
  AddObject(0, "obj_a");
  CInstance* a = AddInstance(100001, 0);
  CInstance* b = AddInstance(100002, 0);
  struct Case {
    const char* store;
    const char* load;
  } cases[] = {
      {"pop.v.v $v$", "push.v $v$"},
      {"pop.v.v $v$ scope=other", "push.v $v$ scope=other"},
      {"pop.v.v $g$ scope=global", "push.v $g$ scope=global"},
      {"pop.v.v $l$ scope=local", "push.v $l$ scope=local"},
      {"pop.v.v $v$ scope=2 relative", "push.v $v$ scope=2 relative"},
      {"pop.v.v $v$ scope=0", "push.v $v$ scope=0"},
      {"pop.v.v $v$ scope=builtin", "push.v $v$ scope=builtin"},
      {"pop.v.v $l$ scope=-8", "push.v $l$ scope=-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.store);
    // Every pair gets its own load because the program under test is always code 0. The conv.d.v
    // is needed as pop.v.v takes a value from the stack, not a bare real.
    LoadGame({{"main", std::string("push.d 4.5\nconv.d.v\n") + c.store + "\n" + c.load + "\nret.v\n"}});
    EXPECT_EQ(Run(0, a, b).real, 4.5);
    ExpectNoErrors();
  }
}

// Stores 8 at index 3 with the scope -1 taken from the stack, and 9 at index 32001 with the scope
// left to the instruction, then adds both reads. The sum 17 shows that the elements are separate:
// one shared element would hold 9 and give 18.
TEST_F(VMVariableTest, IndexAndScopeComeFromTheStack) {
  AddObject(0, "obj_a");
  CInstance* a = AddInstance(100001, 0);
  // pop.v.v: the index on top, the scope below, the value under both.
  const RValue v = RunAsm(
      "push.d 8\nconv.d.v\npush.i -1\npush.i 3\npop.v.v $arr$ array stackscope\n"
      "push.d 9\nconv.d.v\npush.i 32001\npop.v.v $arr$ array\n"
      "push.i -1\npush.i 3\npush.v $arr$ array stackscope\n"
      "push.i 32001\npush.v $arr$ array\nadd.v.v\nret.v\n",
      a);
  ExpectNoErrors();
  EXPECT_EQ(v.real, 17.0);
}

// In pop.i.v the scope lies below and the value on top, the opposite of pop.v.v, so -1 is pushed
// before 2.5. The plain push.v afterwards reads from self, which shows that the -1 was taken as
// the scope.
TEST_F(VMVariableTest, PopOfFirstTypeIntTakesTheValueFromTheTop) {
  AddObject(0, "obj_a");
  CInstance* a = AddInstance(100001, 0);
  const RValue v = RunAsm("push.i -1\npush.d 2.5\nconv.d.v\npop.i.v $x$ stackscope\npush.v $x$\nret.v\n", a);
  ExpectNoErrors();
  EXPECT_EQ(v.real, 2.5);
}

TEST_F(VMVariableTest, ReadErrors) {
  AddObject(0, "obj_a");
  CInstance* a = AddInstance(100001, 0);
  struct Case {
    const char* program;
    // Only a fragment of the report, since the loop searches the text for it.
    const char* error;
  } cases[] = {
      {"push.v $unset_var$\nret.v\n", "Variable obj_a.unset_var(100000, -2147483648) not set before reading it."},
      {"push.v $x$ scope=noone\nret.v\n", "Unable to find any instance for object index '-4'"},
      {"push.l.v $loc$\nret.v\n", "local variable"},
      {"push.g.v $glob$\nret.v\n", "global variable"},
      {"push.b.v 500\nret.v\n", "DoPushBuiltin :: variable index is out of range 500"},
      {"push.d 1\nconv.d.v\npop.v.v $x$ scope=all\nexit.i\n", "Pop :: Execution Error - Variable references invalid object (-3).x"},
      {"push.d 1\nconv.d.v\npop.v.v $id$\nexit.i\n", "Pop :: Execution Error - Variable set failed id - read only variable?"},
      {"push.d 1\nconv.d.v\npush.i -5\npop.v.v $arr$ array\nexit.i\n", "Pop :: Execution Error - Variable Index [0,-5]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    // The result of the run is dropped: a failed read or store is judged by the report alone.
    RunAsm(c.program, a);
    const std::string text = Errors();
    EXPECT_NE(text.find(c.error), std::string::npos) << text;
    EXPECT_NE(text.find("ERROR!!! :: "), std::string::npos);
  }
}

// The numbers are chosen so that a wrong order changes the result. In the first program both
// subtractions give 1-2 = -1 and the product is 1; a copy in reversed order would give 1 * -1 =
// -1. In the programs with 10 and 4 the swap makes 4-10 = -6, where an untouched stack would give
// 6.
TEST_F(VMVariableTest, DupAndRotate) {
  struct Case {
    const char* program;
    // Not looked at when the program returns a string; that one must yield "abab".
    double result;
  } cases[] = {
      // dup of two values keeps their order: 1 2 1 2 -> (1-2)-(1-2)... computed as sub chains
      {"push.d 1\nconv.d.v\npush.d 2\nconv.d.v\ndup.v 1\nsub.v.v\npop.v.v $t$ scope=global\nsub.v.v\n"
       "push.v $t$ scope=global\nmul.v.v\nret.v\n", 1.0},
      {"push.s \"ab\"\ndup.s 0\nadd.s.s\nconv.s.v\nret.v\n", 0.0},
      {"push.d 10\nconv.d.v\npush.d 4\nconv.d.v\npop.e.v 4\nsub.v.v\nret.v\n", -6.0},
      {"push.d 10\nconv.d.v\npush.d 4\nconv.d.v\ndup.v low=0x0111\nsub.v.v\nret.v\n", -6.0},
      {"push.i 10\npush.i 4\npop.e.i 1\nsub.i.i\nconv.i.v\nret.v\n", -6.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const RValue v = RunAsm(c.program);
    ExpectNoErrors();
    if (v.Kind() == VALUE_STRING) {
      EXPECT_EQ(TextOf(v), "abab");
    } else {
      EXPECT_EQ(v.real, c.result);
    }
  }
}

// Objects 0 and 1 with three instances: a and b belong to object 0, c to object 1. They are added
// in the order a, b, c, and the visiting orders that the tests expect depend on it.
class VMWithTest : public VMTest {
 protected:
  // The base set-up has to run first, as the objects and instances are added to the world it
  // prepares.
  void SetUp() override {
    VMTest::SetUp();
    AddObject(0, "obj_a");
    AddObject(1, "obj_b");
    a = AddInstance(100001, 0);
    b = AddInstance(100002, 0);
    c = AddInstance(100003, 1);
  }
  CInstance *a, *b, *c;
};

TEST_F(VMWithTest, AllVisitsTheLastGatheredFirst) {
  // pushenv jumps to done when there is nothing to visit, and popenv goes back to body while
  // instances remain. The popz.v drops the result of the call, so that popenv finds the record of
  // the with-block on top of the stack.
  LoadGame({{"main", "push.i -3\npushenv done\nbody:\ncall.i test_record argc=0\npopz.v\ndone:\npopenv body\nexit.i\n"}});
  Run(0, a);
  ASSERT_EQ(g_recorded.selves.size(), 3u);
  EXPECT_EQ(g_recorded.selves[0], c);
  EXPECT_EQ(g_recorded.selves[1], b);
  EXPECT_EQ(g_recorded.selves[2], a);
}

// For object 0 the bytecode block visits a and then b, while WithIterator gives b before a for the
// same object. The run starts with self c, which is not among the visited, so the third record can
// only be c if popenv put self back.
TEST_F(VMWithTest, TwoInstancesInGatheringOrderAndSelfComesBack) {
  LoadGame({{"main", "push.i 0\npushenv done\nbody:\ncall.i test_record argc=0\npopz.v\ndone:\npopenv body\n"
                     "call.i test_record argc=0\npopz.v\nexit.i\n"}});
  Run(0, c);
  ASSERT_EQ(g_recorded.selves.size(), 3u);
  EXPECT_EQ(g_recorded.selves[0], a);
  EXPECT_EQ(g_recorded.selves[1], b);
  EXPECT_EQ(g_recorded.selves[2], c);
}

// Begin gathers the instances once, so marking all of them on the first visit does not shorten the
// round: c, b and a are still visited. A later Begin does look at the marks and finds nothing.
TEST_F(VMWithTest, NativeIteratorKeepsItsCollectionWhenTheBodyDestroys) {
  CInstance* self = a;
  CInstance* other = nullptr;
  WithIterator it;
  std::vector<CInstance*> visited;
  ASSERT_EQ(WithIterator_Begin(&it, &self, &other, kScopeAll), 3);
  // Begin has already put the first instance into self, so the body runs before the first call of
  // Next.
  do {
    visited.push_back(self);
    EXPECT_EQ(other, a);
    // The body destroys every instance on the first visit.
    for (CInstance* inst : {a, b, c}) inst->markedForDestruction = 1;
  } while (WithIterator_Next(&it, &self));
  WithIterator_End(&it, &self, &other);
  EXPECT_EQ(visited, (std::vector<CInstance*>{c, b, a}));
  EXPECT_EQ(self, a);
  EXPECT_EQ(other, nullptr);
  // Gone now: an id target names nothing, and neither does the object.
  EXPECT_EQ(WithIterator_Begin(&it, &self, &other, 100002), 0);
  // Each Begin is paired with an End, also when it gathered nothing.
  WithIterator_End(&it, &self, &other);
  EXPECT_EQ(WithIterator_Begin(&it, &self, &other, 0), 0);
  WithIterator_End(&it, &self, &other);
}

TEST_F(VMWithTest, NooneAndGoneInstancesSkipTheBlock) {
  // b still exists, but while deactivated its id 100002 finds no instance. The other targets are
  // noone, an id that was not added and an object index that was not added.
  b->deactivated = 1;
  for (const char* target : {"-4", "100002", "100099", "7"}) {
    LoadGame({{"main", std::string("push.i ") + target +
                           "\npushenv done\nbody:\ncall.i test_record argc=0\npopz.v\ndone:\npopenv body\nexit.i\n"}});
    Run(0, a);
    EXPECT_EQ(g_recorded.count, 0) << target;
  }
}

// The bytecode counterpart of the native iterator test: marks set inside the block do not remove
// instances already gathered, so the count reaches 3.
TEST_F(VMWithTest, DestroyedInsideTheBlockIsStillVisited) {
  // The body marks every instance for destruction on its first visit.
  LoadGame({{"main", "push.i -3\npushenv done\nbody:\ncall.i test_destroy_all argc=0\npopz.v\n"
                     "call.i test_record argc=0\npopz.v\ndone:\npopenv body\nexit.i\n"}});
  Run(0, a);
  EXPECT_TRUE(b->markedForDestruction);
  EXPECT_EQ(g_recorded.count, 3);
}

TEST_F(VMWithTest, LeavingEarlyRestoresSelfAndOther) {
  // The leaving popenv ends the block on the first visit, and b after then jumps over the ordinary
  // popenv, whose record is already gone. Without the restore the recorded self would be c, the
  // first one visited, not a.
  LoadGame({{"main", "push.i -3\npushenv done\nbody:\npopenv body leave\nb after\ndone:\npopenv body\nafter:\n"
                     "call.i test_record argc=0\npopz.v\nexit.i\n"}});
  Run(0, a, c);
  ASSERT_EQ(g_recorded.selves.size(), 1u);
  EXPECT_EQ(g_recorded.selves[0], a);
}

TEST_F(VMWithTest, GlobalAndLocalAreErrors) {
  // The target -5 is the global scope. The block has no body, so the report can only come from the
  // with-block's own instructions.
  LoadGame({{"main", "push.i -5\npushenv done\ndone:\npopenv done\nexit.i\n"}});
  Run(0, a);
  EXPECT_NE(Errors().find("Cannot use global in with statement"), std::string::npos);
}

TEST_F(VMWithTest, NativeIteratorVisitsFromLastToFirst) {
  CInstance* self = c;
  CInstance* other = nullptr;
  WithIterator it;
  // The return value is the number gathered. Begin also moves the old self into other, so c
  // becomes other while b, the last instance of object 0, becomes self.
  EXPECT_EQ(WithIterator_Begin(&it, &self, &other, 0), 2);
  EXPECT_EQ(self, b);
  EXPECT_EQ(other, c);
  EXPECT_TRUE(WithIterator_Next(&it, &self));
  EXPECT_EQ(self, a);
  EXPECT_FALSE(WithIterator_Next(&it, &self));
  WithIterator_End(&it, &self, &other);
  EXPECT_EQ(self, c);
  EXPECT_EQ(other, nullptr);
  // A scope that cannot be used gives -1, distinct from the 0 of a target without instances.
  EXPECT_EQ(WithIterator_Begin(&it, &self, &other, -5), -1);
  WithIterator_End(&it, &self, &other);
  // The target -2 is other, which is null here. It still counts as one visit, with a null self,
  // and End brings c back.
  EXPECT_EQ(WithIterator_Begin(&it, &self, &other, -2), 1);
  EXPECT_EQ(self, nullptr);
  EXPECT_EQ(other, c);
  WithIterator_End(&it, &self, &other);
  EXPECT_EQ(self, c);
}

}  // namespace
