/*
 * Tests TComponent ownership and notification with TProbe, a component that logs its own
 * destruction and records each (component, operation) notification it receives. The tests build
 * small trees with raw new, let an owner's deletion free what it owns, and then check either the
 * destruction log or, through Got, the received pairs. They cover deletion order, a child deleted
 * by hand, insert and remove broadcast through the whole tree, moving ownership, FreeNotification
 * links, deletion from inside a notification, name rules and ClassName.
 */
#include "sonolog/platform/rtl/Component.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/platform/rtl/Streams.h"

namespace sonolog::rtl {
namespace {

using TLog = std::vector<std::string>;
using TReceived = std::vector<std::pair<TComponent*, TOperation>>;

// Records what it is told, and forgets its Peer when told the peer goes.
// Its destructor reads the peer, so a missed notification shows up as a
// use after free under AddressSanitizer and as a wrong log everywhere else.
class TProbe : public TComponent {
public:
  // The log is held by reference, so each test declares it before any probe that writes to it.
  TProbe(TComponent* AOwner, const std::string& AName, TLog& Log) : TComponent(AOwner), FLog(Log) { SetName(AName); }
  // A derived destructor body runs before the base destructor, so a probe logs itself before the
  // base frees what it owns. That is why an owner comes before its children in the expected logs.
  ~TProbe() override { FLog.push_back("~" + Name() + (Peer ? " with " + Peer->Name() : "")); }

  // Tests set Peer by hand; Notification clears it when Peer is removed.
  TComponent* Peer = nullptr;
  TReceived Received;
  // This optional hook runs after the pair is recorded. It lets a test act, for example delete
  // another component, from inside a notification.
  std::function<void(TComponent*, TOperation)> OnNotify;

  using TComponent::Notification;

protected:
  // The base runs first, so whatever it does with the notification happens before the record and
  // the hook.
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    Received.emplace_back(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent == Peer) {
      Peer = nullptr;
    }
    if (OnNotify) {
      OnNotify(AComponent, Operation);
    }
  }

private:
  TLog& FLog;
};

// This is a linear search for one exact pair; it does not check order or count.
bool Got(const TProbe* P, TComponent* C, TOperation Op) {
  return std::find(P->Received.begin(), P->Received.end(), std::make_pair(C, Op)) != P->Received.end();
}

// Components are deleted last first: C, B, then A, and A frees its own child A1 before the next
// sibling would go.
TEST(Component, OwnerDeletesWhatItOwnsLastFirst) {
  TLog log;
  auto* owner = new TProbe(nullptr, "Owner", log);
  auto* a = new TProbe(owner, "A", log);
  new TProbe(a, "A1", log);
  new TProbe(owner, "B", log);
  auto* c = new TProbe(owner, "C", log);

  ASSERT_EQ(owner->ComponentCount(), 3);
  EXPECT_EQ(owner->Components(0), a);
  EXPECT_EQ(owner->Components(2), c);
  EXPECT_EQ(c->Owner(), owner);
  // Name lookup ignores case, so "b" finds B.
  EXPECT_EQ(owner->FindComponent("b"), owner->Components(1));
  EXPECT_EQ(owner->FindComponent("A1"), nullptr) << "only direct components are searched";
  // Indices outside 0..ComponentCount()-1 throw rather than return null.
  EXPECT_THROW(owner->Components(3), ERangeError);
  EXPECT_THROW(owner->Components(-1), ERangeError);

  delete owner;
  EXPECT_EQ(log, (TLog{"~Owner", "~C", "~B", "~A", "~A1"}));
}

// A child deleted by hand must leave its owner's list; otherwise deleting the owner afterwards
// would reach A again. The owner also forwards the removal to B.
TEST(Component, AComponentDeletedByHandLeavesItsOwner) {
  TLog log;
  auto* owner = new TProbe(nullptr, "Owner", log);
  auto* a = new TProbe(owner, "A", log);
  auto* b = new TProbe(owner, "B", log);

  delete a;
  ASSERT_EQ(owner->ComponentCount(), 1);
  EXPECT_EQ(owner->Components(0), b);
  EXPECT_TRUE(Got(owner, a, TOperation::opRemove));
  EXPECT_TRUE(Got(b, a, TOperation::opRemove)) << "the owner passes the news on";

  delete owner;
  EXPECT_EQ(log, (TLog{"~A", "~Owner", "~B"}));
}

TEST(Component, OwnerPassesInsertAndRemoveToEverythingItOwns) {
  TLog log;
  TProbe owner(nullptr, "Owner", log);
  auto* a = new TProbe(&owner, "A", log);
  auto* a1 = new TProbe(a, "A1", log);
  auto* b = new TProbe(&owner, "B", log);
  auto* x = new TProbe(nullptr, "X", log);

  // InsertComponent takes ownership of x and sends opInsert to every component in the tree,
  // including A1 two levels down, and to x itself.
  owner.InsertComponent(x);
  EXPECT_EQ(x->Owner(), &owner);
  for (TProbe* p : {&owner, a, a1, b, x}) {
    SCOPED_TRACE(p->Name());
    EXPECT_TRUE(Got(p, x, TOperation::opInsert));
  }
  // RemoveComponent hands x back unowned, which is why the test deletes it at the end.
  owner.RemoveComponent(x);
  EXPECT_EQ(x->Owner(), nullptr);
  EXPECT_EQ(owner.ComponentCount(), 2);
  for (TProbe* p : {&owner, a, a1, b, x}) {
    SCOPED_TRACE(p->Name());
    EXPECT_TRUE(Got(p, x, TOperation::opRemove));
  }
  delete x;
}

TEST(Component, InsertingElsewhereMovesOwnership) {
  TLog log;
  TProbe first(nullptr, "First", log);
  TProbe second(nullptr, "Second", log);
  auto* x = new TProbe(&first, "X", log);

  // Moving x sends opRemove to its first owner, which forgets it; only second then frees x.
  second.InsertComponent(x);
  EXPECT_EQ(x->Owner(), &second);
  EXPECT_EQ(first.ComponentCount(), 0);
  EXPECT_EQ(second.ComponentCount(), 1);
  EXPECT_TRUE(Got(&first, x, TOperation::opRemove));
}

// The link is made from one side only, and each side is tested as the one that dies. The survivor
// must be told and clear Peer, so its log entry carries no " with ..." suffix.
TEST(Component, FreeNotificationWorksBothWaysAndIsGoneAfterEitherSideDies) {
  for (const bool firstDiesFirst : {true, false}) {
    SCOPED_TRACE(firstDiesFirst ? "first dies first" : "second dies first");
    TLog log;
    auto* first = new TProbe(nullptr, "First", log);
    auto* second = new TProbe(nullptr, "Second", log);
    first->Peer = second;
    second->Peer = first;
    first->FreeNotification(second);

    TProbe* dying = firstDiesFirst ? first : second;
    TProbe* survivor = firstDiesFirst ? second : first;
    const std::string survivorName = survivor->Name();
    delete dying;
    EXPECT_EQ(survivor->Peer, nullptr);
    EXPECT_TRUE(Got(survivor, dying, TOperation::opRemove));
    // Had the survivor kept the link, it would now call the dead component.
    delete survivor;
    // Two entries, and the last one has no peer named, which proves the link was cut before the
    // survivor died.
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(log.back(), "~" + survivorName);
  }
}

TEST(Component, RemovedFreeNotificationIsSilent) {
  TLog log;
  TProbe watcher(nullptr, "Watcher", log);
  auto* watched = new TProbe(nullptr, "Watched", log);
  watcher.FreeNotification(watched);
  // After the link is removed, deleting watched sends watcher nothing at all.
  watched->RemoveFreeNotification(&watcher);
  delete watched;
  EXPECT_TRUE(watcher.Received.empty());
}

// Even without FreeNotification, A hears of B's deletion through their owner, so "~A" is logged
// without " with B".
TEST(Component, SiblingsForgetEachOtherWhileTheirOwnerDies) {
  for (const bool linked : {true, false}) {
    SCOPED_TRACE(linked ? "with free notification" : "through the owner only");
    TLog log;
    auto* owner = new TProbe(nullptr, "Owner", log);
    auto* a = new TProbe(owner, "A", log);
    auto* b = new TProbe(owner, "B", log);
    a->Peer = b;
    if (linked) {
      a->FreeNotification(b);
    }
    delete owner;
    EXPECT_EQ(log, (TLog{"~Owner", "~B", "~A"}));
  }
}

TEST(Component, ReceiversMayDeleteOthersWhileBeingNotified) {
  TLog log;
  auto* dying = new TProbe(nullptr, "Dying", log);
  auto* victim = new TProbe(nullptr, "Victim", log);
  auto* killer = new TProbe(nullptr, "Killer", log);
  // The killer is told first and deletes the victim, which is still waiting
  // in the dying component's list.
  dying->FreeNotification(victim);
  dying->FreeNotification(killer);
  killer->OnNotify = [&](TComponent* C, TOperation Op) {
    if (C == dying && Op == TOperation::opRemove) {
      delete victim;
    }
  };
  delete dying;
  // The victim is destroyed once and is not notified after its deletion; the killer is still alive
  // here.
  EXPECT_EQ(log, (TLog{"~Dying", "~Victim"}));
  delete killer;

  // The same while an owner passes a notification round.
  TProbe owner(nullptr, "Owner", log);
  auto* first = new TProbe(&owner, "First", log);
  auto* middle = new TProbe(&owner, "Middle", log);
  auto* last = new TProbe(&owner, "Last", log);
  // std::exchange nulls middle before deleting it, so the hook deletes only once although it sees
  // every later insert.
  last->OnNotify = [&](TComponent*, TOperation Op) {
    if (Op == TOperation::opInsert && middle != nullptr) {
      delete std::exchange(middle, nullptr);
    }
  };
  // This plain component lives on the stack and is removed again before the test ends, so owner
  // never frees it.
  TComponent extra(nullptr);
  owner.InsertComponent(&extra);
  EXPECT_TRUE(Got(first, &extra, TOperation::opInsert));
  owner.RemoveComponent(&extra);
  // Middle is gone, leaving First and Last.
  EXPECT_EQ(owner.ComponentCount(), 2);
}

TEST(Component, NamesAreIdentifiersUniqueWithinTheOwner) {
  TLog log;
  TProbe owner(nullptr, "Owner", log);
  auto* ok = new TProbe(&owner, "BtnOK", log);
  auto* other = new TProbe(&owner, "", log);

  // Rejected names: a leading digit, a space, a case-only clash with BtnOK, and a non-ASCII
  // letter. A rejected name leaves the old one unchanged.
  for (const char* bad : {"1st", "two words", "btnok", "Ümlaut"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(other->SetName(bad), EComponentError);
    EXPECT_EQ(other->Name(), "");
  }
  // Renaming to a case variant of its own name is allowed and does not count as a clash.
  ok->SetName("btnOk");
  EXPECT_EQ(owner.FindComponent("BTNOK"), ok);
  // Empty names never clash with each other.
  new TProbe(&owner, "", log); // any number of unnamed components

  TProbe stranger(nullptr, "BtnOk", log);
  // The stranger's name clashes with btnOk regardless of case, so the insert throws and leaves
  // both the stranger and the owner unchanged.
  EXPECT_THROW(owner.InsertComponent(&stranger), EComponentError);
  EXPECT_EQ(stranger.Owner(), nullptr);
  EXPECT_EQ(owner.ComponentCount(), 3);
}

TEST(Object, ClassNameIsTheUnqualifiedDynamicClass) {
  TLog log;
  TComponent plain(nullptr);
  TProbe probe(nullptr, "", log);
  TMemoryStream stream;
  const TObject* objects[] = {&plain, &probe, &stream};
  const char* names[] = {"TComponent", "TProbe", "TMemoryStream"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(objects[i]->ClassName(), names[i]);
  }
  // Only the outer namespace is dropped; the template argument keeps its full qualification.
  EXPECT_EQ(TypeName(typeid(std::pair<TComponent*, int>)), "pair<sonolog::rtl::TComponent*, int>");
}

} // namespace
} // namespace sonolog::rtl
