#pragma once

// TComponent: ownership and mutual free notification, as in Delphi.
//
// Ownership. A component created with an owner (or passed to its
// InsertComponent) belongs to it and is deleted by the owner's destructor,
// last inserted first; owned components must therefore be allocated with new.
// A component deleted by hand first leaves its owner. A component has at most
// one owner: inserting it elsewhere takes it from the previous one.
//
// Notification. Inserting or removing an owned component calls the owner's
// Notification(that component, opInsert / opRemove); the default Notification
// passes the call on to every component the receiver owns, and for opRemove
// also drops any free-notification link to the component named.
// A.FreeNotification(B) links A and B both ways: whichever is destroyed first
// calls Notification(itself, opRemove) on the other, and the link is gone
// from both sides before that call, so no component keeps a pointer to a
// destroyed one if it forgets that pointer in Notification.
//
// Destruction order. ~TComponent runs after the derived parts of the object
// are gone, so the notifications it sends during destruction only pass the
// pointer: receivers may compare it but must not call into the object. The
// same holds for opInsert sent from the constructor.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sonolog/platform/rtl/Object.h"

namespace sonolog::rtl {

using TNotifyEvent = std::function<void(TObject* Sender)>;

enum class TOperation { opInsert, opRemove };

class TComponent : public TObject {
public:
  explicit TComponent(TComponent* AOwner);
  // Owners and free-notification partners hold its address, so a component
  // stays where it was made.
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  ~TComponent() override;

  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  // Raises ERangeError for an index outside 0..ComponentCount()-1.
  TComponent* Components(int Index) const;
  // The owned component with this name (compared ignoring ASCII case), or
  // nullptr. An empty name finds nothing.
  TComponent* FindComponent(std::string_view AName) const;

  const std::string& Name() const { return FName; }
  // A name is empty or an identifier ([A-Za-z_][A-Za-z0-9_]*) and is unique
  // among the components of one owner, ignoring case; otherwise
  // EComponentError is raised and the name is unchanged.
  void SetName(const std::string& NewName);

  // Takes ownership of AComponent. Raises EComponentError, changing nothing,
  // if its name is already used by a component of this owner.
  void InsertComponent(TComponent* AComponent);
  // Gives up ownership of AComponent without deleting it; nothing happens
  // if this component does not own it.
  void RemoveComponent(TComponent* AComponent);

  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  // The component that holds this one on screen (a control's parent), as form
  // files nest it; none for a non-visual component. The form reader calls
  // SetParentComponent with the enclosing object; the default ignores it.
  virtual TComponent* GetParentComponent() const { return nullptr; }
  virtual void SetParentComponent(TComponent*) {}

protected:
  virtual void Notification(TComponent* AComponent, TOperation Operation);

private:
  // Removes an owned component after notifying; false if a receiver of the
  // notification already took it away.
  bool Extract(TComponent* AComponent);
  void NotifyFreeNotifies();
  void DestroyComponents();
  void CheckUniqueName(std::string_view AName, const TComponent* Except) const;

  TComponent* FOwner = nullptr;
  std::string FName;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
};

} // namespace sonolog::rtl
