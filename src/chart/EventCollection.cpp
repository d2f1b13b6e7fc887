/*
 * Each collection keeps a list of item pointers, and each item points back to the collection it
 * belongs to and reports its changes there. The collection's destructor and Clear delete the items
 * themselves. Moving an item within a collection or between collections is wrapped in the
 * collections' Changing and Changed. BeginUpdate and EndUpdate fold the changes made inside a
 * block into one announcement.
 */
#include "chart/EventCollection.h"

#include <algorithm>

TEventCollectionItem::~TEventCollectionItem() { Detach(); }

int TEventCollectionItem::Index() const {
  if (!FCollection)
    return -1;
  const auto &items = FCollection->FItems;
  // Searching from the end keeps clearing (which frees the last item first) linear.
  const auto it = std::find(items.rbegin(), items.rend(), this);
  // Converts the reverse position to a forward index: for items a, b, c with this being c, rend
  // minus rbegin is 3, which gives 2.
  return it == items.rend() ? -1 : static_cast<int>(items.rend() - it) - 1;
}

void TEventCollectionItem::SetIndex(int index) {
  if (!FCollection)
    return;
  if (index < 0 || index >= FCollection->Count())
    throw EventCollectionErrors::EInvalidIndex();
  const int current = Index();
  if (index == current)
    return;
  Changing();
  auto &items = FCollection->FItems;
  // The index is the final position: moving a from 0 to 2 in a, b, c erases it, leaving b, c, then
  // inserts it at 2, giving b, c, a.
  items.erase(items.begin() + current);
  items.insert(items.begin() + index, this);
  Changed();
}

void TEventCollectionItem::Changing() {
  if (FCollection)
    FCollection->Changing();
}

void TEventCollectionItem::Changed() {
  if (FCollection)
    FCollection->Changed();
}

void TEventCollectionItem::SetCollection(TEventCollection *collection) {
  if (collection == FCollection)
    return;
  TEventCollection *old = FCollection;
  // Both collections announce Changing before either list is touched, and Changed only after both
  // are; push_back places the item last in its new collection.
  if (old)
    old->Changing();
  if (collection)
    collection->Changing();
  if (old) {
    auto &items = old->FItems;
    const auto it = std::find(items.rbegin(), items.rend(), this);
    items.erase(std::next(it).base());
  }
  FCollection = collection;
  if (collection)
    collection->FItems.push_back(this);
  if (old)
    old->Changed();
  if (collection)
    collection->Changed();
}

TEventCollection::~TEventCollection() {
  // The events are dropped first so that deleting the items announces nothing; the loop ends only
  // because deleting an item takes it out of FItems.
  OnChanging = nullptr;
  OnChanged = nullptr;
  while (!FItems.empty())
    delete FItems.back();
}

TEventCollectionItem *TEventCollection::Item(int index) const {
  if (index < 0 || index >= Count())
    throw EventCollectionErrors::EInvalidIndex();
  return FItems[static_cast<std::size_t>(index)];
}

void TEventCollection::Clear() {
  if (FItems.empty())
    return;
  BeginUpdate();
  while (!FItems.empty())
    delete FItems.back();
  EndUpdate();
}

void TEventCollection::BeginUpdate() {
  if (FUpdateCount == 0)
    FChangedInUpdate = false;
  ++FUpdateCount;
}

void TEventCollection::EndUpdate() {
  // An unbalanced EndUpdate would otherwise silence the collection for good.
  if (FUpdateCount == 0)
    return;
  --FUpdateCount;
  if (FUpdateCount == 0 && FChangedInUpdate && OnChanged)
    OnChanged(this);
}

void TEventCollection::Changing() {
  // After the first change inside a block, Changed has set the flag, so later changes stay silent
  // until EndUpdate.
  if (FUpdateCount > 0 && FChangedInUpdate)
    return;
  if (OnChanging)
    OnChanging(this);
}

void TEventCollection::Changed() {
  if (FUpdateCount == 0 && OnChanged)
    OnChanged(this);
  // Set even outside a block, but BeginUpdate resets it at the outermost level, so only changes
  // made inside the block count there.
  FChangedInUpdate = true;
}
