#pragma once

#include "support/Exceptions.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TNotifyingCollection;

// The change pattern of every property setter in the chart model: an equal value announces
// nothing, any other is set between the owner's Changing and Changed.
template <typename TOwner, typename T, typename U>
void AssignNotifying(TOwner &owner, T &field, const U &value) {
  if (field == value)
    return;
  owner.Changing();
  field = value;
  owner.Changed();
}

// An item that belongs to at most one TNotifyingCollection and reports every change to it. Its
// collection's Add makes it and puts it in; the collection's Delete or Clear takes it out and
// frees it. Both count as changes of the collection.
class TNotifyingCollectionItem {
public:
  virtual ~TNotifyingCollectionItem() = default;
  TNotifyingCollectionItem(const TNotifyingCollectionItem &) = delete;
  TNotifyingCollectionItem &operator=(const TNotifyingCollectionItem &) = delete;

  TNotifyingCollection *Collection() const { return FCollection; }
  // Position in the collection, -1 when the item belongs to none.
  int Index() const;
  // Moves the item inside its collection; raises EInvalidIndex outside 0 to Count - 1.
  void SetIndex(int index);

  void Changing();
  void Changed();

protected:
  TNotifyingCollectionItem() = default;

  // The change pattern of every property setter: equal values announce nothing.
  template <typename T, typename U> void Assign(T &field, const U &value) {
    AssignNotifying(*this, field, value);
  }

private:
  friend class TNotifyingCollection;

  TNotifyingCollection *FCollection = nullptr;
};

// An owning list of items with change notification and update blocks. Inside a
// BeginUpdate / EndUpdate block only the first change is announced by OnChanging and the block
// as a whole by one OnChanged at its outermost end.
class TNotifyingCollection {
public:
  using TNotifyEvent = std::function<void(TNotifyingCollection *sender)>;

  TNotifyEvent OnChanging;
  TNotifyEvent OnChanged;

  TNotifyingCollection() = default;
  // Frees the items without announcing anything: the owner is going away.
  virtual ~TNotifyingCollection() = default;
  TNotifyingCollection(const TNotifyingCollection &) = delete;
  TNotifyingCollection &operator=(const TNotifyingCollection &) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EInvalidIndex outside 0 to Count - 1.
  TNotifyingCollectionItem *Item(int index) const;
  // Takes the item out and frees it, announcing the change; raises EInvalidIndex outside
  // 0 to Count - 1.
  void Delete(int index);
  // Takes the first count items out and frees them as one change; raises EInvalidIndex when
  // count is negative or more than Count. (A window that slides over a long list drops its
  // oldest items this way without moving the rest once per item.)
  void DeleteFirst(int count);
  // Frees every item, the last first, inside one update block.
  void Clear();

  void BeginUpdate();
  void EndUpdate();
  void Changing();
  void Changed();

  int UpdateCount() const { return FUpdateCount; }
  bool ChangedInUpdate() const { return FChangedInUpdate; }

protected:
  const std::vector<std::unique_ptr<TNotifyingCollectionItem>> &ItemList() const { return FItems; }
  // Puts a newly made item in, announcing the change, and keeps it from now on. The item is
  // whole by now, so whoever is told of the change may look at it.
  TNotifyingCollectionItem *Adopt(std::unique_ptr<TNotifyingCollectionItem> item);

private:
  friend class TNotifyingCollectionItem;

  std::vector<std::unique_ptr<TNotifyingCollectionItem>> FItems;
  int FUpdateCount = 0;
  bool FChangedInUpdate = false;
};

// A collection whose items are all of one type.
template <typename TItem> class TNotifyingCollectionOf : public TNotifyingCollection {
public:
  TItem *Items(int index) const { return static_cast<TItem *>(Item(index)); }
  TItem *operator[](int index) const { return Items(index); }

  // Visits the items in collection order; the visitor must not add or remove items.
  template <typename F> void ForEach(F &&visit) const {
    for (const auto &item : ItemList())
      visit(static_cast<TItem *>(item.get()));
  }

protected:
  // Adopts a new item; the collection owns it from now on.
  TItem *Insert(std::unique_ptr<TItem> item) {
    return static_cast<TItem *>(Adopt(std::move(item)));
  }
};
