#include "sonolog/platform/rtl/Component.h"

#include <algorithm>

#include "sonolog/platform/rtl/Exceptions.h"

namespace sonolog::rtl {

namespace {

bool SameText(std::string_view A, std::string_view B) {
  return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](char X, char Y) {
    const auto lower = [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; };
    return lower(X) == lower(Y);
  });
}

bool IsIdent(std::string_view Text) {
  const auto alpha = [](char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_'; };
  const auto digit = [](char C) { return C >= '0' && C <= '9'; };
  return !Text.empty() && alpha(Text[0]) &&
         std::all_of(Text.begin() + 1, Text.end(), [&](char C) { return alpha(C) || digit(C); });
}

void Erase(std::vector<TComponent*>& List, TComponent* Item) {
  List.erase(std::remove(List.begin(), List.end(), Item), List.end());
}

} // namespace

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner != nullptr) {
    AOwner->InsertComponent(this);
  }
}

TComponent::~TComponent() {
  // Each step may run code in other components that links to this one again
  // (a handler that calls FreeNotification, an owned component that inserts
  // another); repeating until nothing is left keeps every such link from
  // outliving this object.
  do {
    NotifyFreeNotifies();
    DestroyComponents();
    if (FOwner != nullptr) {
      FOwner->RemoveComponent(this);
    }
  } while (!FFreeNotifies.empty() || !FComponents.empty() || FOwner != nullptr);
}

TComponent* TComponent::Components(int Index) const {
  if (Index < 0 || Index >= ComponentCount()) {
    throw ERangeError("List index out of bounds (" + std::to_string(Index) + ")");
  }
  return FComponents[Index];
}

TComponent* TComponent::FindComponent(std::string_view AName) const {
  if (AName.empty()) {
    return nullptr;
  }
  for (TComponent* item : FComponents) {
    if (SameText(item->FName, AName)) {
      return item;
    }
  }
  return nullptr;
}

void TComponent::CheckUniqueName(std::string_view AName, const TComponent* Except) const {
  const TComponent* found = FindComponent(AName);
  if (found != nullptr && found != Except) {
    throw EComponentError("A component named " + std::string(AName) + " already exists");
  }
}

void TComponent::SetName(const std::string& NewName) {
  if (!NewName.empty() && !IsIdent(NewName)) {
    throw EComponentError("'" + NewName + "' is not a valid component name");
  }
  if (FOwner != nullptr) {
    FOwner->CheckUniqueName(NewName, this);
  }
  FName = NewName;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (AComponent == nullptr || AComponent->FOwner == this) {
    return;
  }
  CheckUniqueName(AComponent->FName, AComponent);
  if (AComponent->FOwner != nullptr) {
    AComponent->FOwner->RemoveComponent(AComponent);
  }
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
  Notification(AComponent, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (AComponent != nullptr && AComponent->FOwner == this) {
    Extract(AComponent);
  }
}

bool TComponent::Extract(TComponent* AComponent) {
  // As in Delphi, the owner hears of the removal while it still owns the
  // component, so the component itself is told as well.
  Notification(AComponent, TOperation::opRemove);
  // A receiver may have removed or even deleted the component meanwhile; only
  // its presence in the list proves it still exists and is still ours.
  const auto found = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (found == FComponents.end()) {
    return false;
  }
  FComponents.erase(found);
  AComponent->FOwner = nullptr;
  return true;
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr || AComponent == this) {
    return;
  }
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
    FFreeNotifies.push_back(AComponent);
    AComponent->FFreeNotifies.push_back(this);
  }
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr) {
    return;
  }
  Erase(FFreeNotifies, AComponent);
  Erase(AComponent->FFreeNotifies, this);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == TOperation::opRemove) {
    RemoveFreeNotification(AComponent);
  }
  // Receivers may insert, remove or delete components while being told, so
  // the list is read afresh on every step instead of through an iterator.
  for (int i = ComponentCount() - 1; i >= 0;) {
    FComponents[i]->Notification(AComponent, Operation);
    --i;
    i = std::min(i, ComponentCount() - 1);
  }
}

void TComponent::NotifyFreeNotifies() {
  while (!FFreeNotifies.empty()) {
    TComponent* other = FFreeNotifies.back();
    RemoveFreeNotification(other);
    other->Notification(this, TOperation::opRemove);
  }
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* item = FComponents.back();
    // Removing with notification lets the remaining siblings forget Item
    // before it goes, so none of them is left pointing at it.
    if (Extract(item)) {
      delete item;
    }
  }
}

} // namespace sonolog::rtl
