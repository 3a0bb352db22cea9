#include "platform/rtl/Component.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace rtl {
namespace {

using TLog = std::vector<std::string>;
using TReceived = std::vector<std::pair<TComponent*, TOperation>>;

// Records what it is told, and forgets its Peer when told the peer goes.
// Its destructor reads the peer, so a missed notification shows up as a
// use after free under AddressSanitizer and as a wrong log everywhere else.
class TProbe : public TComponent {
public:
  TProbe(TComponent* AOwner, const std::string& AName, TLog& Log) : TComponent(AOwner), FLog(Log) {
    SetName(AName);
  }
  ~TProbe() override {
    FLog.push_back("~" + Name() + (Peer ? " with " + Peer->Name() : ""));
  }

  TComponent* Peer = nullptr;
  TReceived Received;
  std::function<void(TComponent*, TOperation)> OnNotify;

  using TComponent::Notification;

protected:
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

bool Got(const TProbe* P, TComponent* C, TOperation Op) {
  return std::find(P->Received.begin(), P->Received.end(), std::make_pair(C, Op)) != P->Received.end();
}

TEST(Component, OwnerDeletesWhatItOwnsLastFirst) {
  TLog Log;
  auto* Owner = new TProbe(nullptr, "Owner", Log);
  auto* A = new TProbe(Owner, "A", Log);
  new TProbe(A, "A1", Log);
  new TProbe(Owner, "B", Log);
  auto* C = new TProbe(Owner, "C", Log);

  ASSERT_EQ(Owner->ComponentCount(), 3);
  EXPECT_EQ(Owner->Components(0), A);
  EXPECT_EQ(Owner->Components(2), C);
  EXPECT_EQ(C->Owner(), Owner);
  EXPECT_EQ(Owner->FindComponent("b"), Owner->Components(1));
  EXPECT_EQ(Owner->FindComponent("A1"), nullptr) << "only direct components are searched";
  EXPECT_THROW(Owner->Components(3), ERangeError);
  EXPECT_THROW(Owner->Components(-1), ERangeError);

  delete Owner;
  EXPECT_EQ(Log, (TLog{"~Owner", "~C", "~B", "~A", "~A1"}));
}

TEST(Component, AComponentDeletedByHandLeavesItsOwner) {
  TLog Log;
  auto* Owner = new TProbe(nullptr, "Owner", Log);
  auto* A = new TProbe(Owner, "A", Log);
  auto* B = new TProbe(Owner, "B", Log);

  delete A;
  ASSERT_EQ(Owner->ComponentCount(), 1);
  EXPECT_EQ(Owner->Components(0), B);
  EXPECT_TRUE(Got(Owner, A, TOperation::opRemove));
  EXPECT_TRUE(Got(B, A, TOperation::opRemove)) << "the owner passes the news on";

  delete Owner;
  EXPECT_EQ(Log, (TLog{"~A", "~Owner", "~B"}));
}

TEST(Component, OwnerPassesInsertAndRemoveToEverythingItOwns) {
  TLog Log;
  TProbe Owner(nullptr, "Owner", Log);
  auto* A = new TProbe(&Owner, "A", Log);
  auto* A1 = new TProbe(A, "A1", Log);
  auto* B = new TProbe(&Owner, "B", Log);
  auto* X = new TProbe(nullptr, "X", Log);

  Owner.InsertComponent(X);
  EXPECT_EQ(X->Owner(), &Owner);
  for (TProbe* P : {&Owner, A, A1, B, X}) {
    SCOPED_TRACE(P->Name());
    EXPECT_TRUE(Got(P, X, TOperation::opInsert));
  }
  Owner.RemoveComponent(X);
  EXPECT_EQ(X->Owner(), nullptr);
  EXPECT_EQ(Owner.ComponentCount(), 2);
  for (TProbe* P : {&Owner, A, A1, B, X}) {
    SCOPED_TRACE(P->Name());
    EXPECT_TRUE(Got(P, X, TOperation::opRemove));
  }
  delete X;
}

TEST(Component, InsertingElsewhereMovesOwnership) {
  TLog Log;
  TProbe First(nullptr, "First", Log);
  TProbe Second(nullptr, "Second", Log);
  auto* X = new TProbe(&First, "X", Log);

  Second.InsertComponent(X);
  EXPECT_EQ(X->Owner(), &Second);
  EXPECT_EQ(First.ComponentCount(), 0);
  EXPECT_EQ(Second.ComponentCount(), 1);
  EXPECT_TRUE(Got(&First, X, TOperation::opRemove));
}

TEST(Component, FreeNotificationWorksBothWaysAndIsGoneAfterEitherSideDies) {
  for (const bool FirstDiesFirst : {true, false}) {
    SCOPED_TRACE(FirstDiesFirst ? "first dies first" : "second dies first");
    TLog Log;
    auto* First = new TProbe(nullptr, "First", Log);
    auto* Second = new TProbe(nullptr, "Second", Log);
    First->Peer = Second;
    Second->Peer = First;
    First->FreeNotification(Second);

    TProbe* Dying = FirstDiesFirst ? First : Second;
    TProbe* Survivor = FirstDiesFirst ? Second : First;
    const std::string SurvivorName = Survivor->Name();
    delete Dying;
    EXPECT_EQ(Survivor->Peer, nullptr);
    EXPECT_TRUE(Got(Survivor, Dying, TOperation::opRemove));
    // Had the survivor kept the link, it would now call the dead component.
    delete Survivor;
    EXPECT_EQ(Log.size(), 2u);
    EXPECT_EQ(Log.back(), "~" + SurvivorName);
  }
}

TEST(Component, RemovedFreeNotificationIsSilent) {
  TLog Log;
  TProbe Watcher(nullptr, "Watcher", Log);
  auto* Watched = new TProbe(nullptr, "Watched", Log);
  Watcher.FreeNotification(Watched);
  Watched->RemoveFreeNotification(&Watcher);
  delete Watched;
  EXPECT_TRUE(Watcher.Received.empty());
}

TEST(Component, SiblingsForgetEachOtherWhileTheirOwnerDies) {
  for (const bool Linked : {true, false}) {
    SCOPED_TRACE(Linked ? "with free notification" : "through the owner only");
    TLog Log;
    auto* Owner = new TProbe(nullptr, "Owner", Log);
    auto* A = new TProbe(Owner, "A", Log);
    auto* B = new TProbe(Owner, "B", Log);
    A->Peer = B;
    if (Linked) {
      A->FreeNotification(B);
    }
    delete Owner;
    EXPECT_EQ(Log, (TLog{"~Owner", "~B", "~A"}));
  }
}

TEST(Component, ReceiversMayDeleteOthersWhileBeingNotified) {
  TLog Log;
  auto* Dying = new TProbe(nullptr, "Dying", Log);
  auto* Victim = new TProbe(nullptr, "Victim", Log);
  auto* Killer = new TProbe(nullptr, "Killer", Log);
  // The killer is told first and deletes the victim, which is still waiting
  // in the dying component's list.
  Dying->FreeNotification(Victim);
  Dying->FreeNotification(Killer);
  Killer->OnNotify = [&](TComponent* C, TOperation Op) {
    if (C == Dying && Op == TOperation::opRemove) {
      delete Victim;
    }
  };
  delete Dying;
  EXPECT_EQ(Log, (TLog{"~Dying", "~Victim"}));
  delete Killer;

  // The same while an owner passes a notification round.
  TProbe Owner(nullptr, "Owner", Log);
  auto* First = new TProbe(&Owner, "First", Log);
  auto* Middle = new TProbe(&Owner, "Middle", Log);
  auto* Last = new TProbe(&Owner, "Last", Log);
  Last->OnNotify = [&](TComponent*, TOperation Op) {
    if (Op == TOperation::opInsert && Middle != nullptr) {
      delete std::exchange(Middle, nullptr);
    }
  };
  TComponent Extra(nullptr);
  Owner.InsertComponent(&Extra);
  EXPECT_TRUE(Got(First, &Extra, TOperation::opInsert));
  Owner.RemoveComponent(&Extra);
  EXPECT_EQ(Owner.ComponentCount(), 2);
}

TEST(Component, NamesAreIdentifiersUniqueWithinTheOwner) {
  TLog Log;
  TProbe Owner(nullptr, "Owner", Log);
  auto* Ok = new TProbe(&Owner, "BtnOK", Log);
  auto* Other = new TProbe(&Owner, "", Log);

  for (const char* Bad : {"1st", "two words", "btnok", "Ümlaut"}) {
    SCOPED_TRACE(Bad);
    EXPECT_THROW(Other->SetName(Bad), EComponentError);
    EXPECT_EQ(Other->Name(), "");
  }
  Ok->SetName("btnOk");
  EXPECT_EQ(Owner.FindComponent("BTNOK"), Ok);
  new TProbe(&Owner, "", Log); // any number of unnamed components

  TProbe Stranger(nullptr, "BtnOk", Log);
  EXPECT_THROW(Owner.InsertComponent(&Stranger), EComponentError);
  EXPECT_EQ(Stranger.Owner(), nullptr);
  EXPECT_EQ(Owner.ComponentCount(), 3);
}

TEST(Object, ClassNameIsTheUnqualifiedDynamicClass) {
  TLog Log;
  TComponent Plain(nullptr);
  TProbe Probe(nullptr, "", Log);
  TMemoryStream Stream;
  const TObject* Objects[] = {&Plain, &Probe, &Stream};
  const char* Names[] = {"TComponent", "TProbe", "TMemoryStream"};
  for (int I = 0; I < 3; ++I) {
    EXPECT_EQ(Objects[I]->ClassName(), Names[I]);
  }
  EXPECT_EQ(TypeName(typeid(std::pair<TComponent*, int>)), "pair<rtl::TComponent*, int>");
}

} // namespace
} // namespace rtl
