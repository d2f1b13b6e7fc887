/*
 * Each collection owns its items through unique_ptr in FItems, and each item keeps a back pointer
 * that is set on Adopt and cleared on removal. Every structural change runs between Changing and
 * Changed, so listeners see the collection before and after the change. Inside an update block,
 * Changing is announced only for the first change and OnChanged only once, at the outermost
 * EndUpdate, and only if something changed.
 */
#include "chart/NotifyingCollection.h"

#include <algorithm>
#include <iterator>

int TNotifyingCollectionItem::Index() const {
  if (!FCollection)
    return -1;
  const auto &items = FCollection->FItems;
  const auto it = std::find_if(items.begin(), items.end(),
                               [this](const auto &item) { return item.get() == this; });
  // This is a forward linear search, so Index costs up to Count comparisons for each call.
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void TNotifyingCollectionItem::SetIndex(int index) {
  if (!FCollection)
    return;
  if (index < 0 || index >= FCollection->Count())
    throw EInvalidIndex();
  const int current = Index();
  if (index == current)
    return;
  Changing();
  auto &items = FCollection->FItems;
  // The owning pointer is moved out first, leaving a null slot at current; erase then drops that
  // slot without freeing the item, and the insert puts the ownership back at index.
  std::unique_ptr<TNotifyingCollectionItem> self =
      std::move(items[static_cast<std::size_t>(current)]);
  items.erase(items.begin() + current);
  items.insert(items.begin() + index, std::move(self));
  Changed();
}

void TNotifyingCollectionItem::Changing() {
  if (FCollection)
    FCollection->Changing();
}

void TNotifyingCollectionItem::Changed() {
  if (FCollection)
    FCollection->Changed();
}

TNotifyingCollectionItem *
TNotifyingCollection::Adopt(std::unique_ptr<TNotifyingCollectionItem> item) {
  TNotifyingCollectionItem *adopted = item.get();
  // Changing is announced before the item is in the list; FCollection is set before Changed so
  // that listeners find the item fully linked.
  Changing();
  FItems.push_back(std::move(item));
  adopted->FCollection = this;
  Changed();
  return adopted;
}

TNotifyingCollectionItem *TNotifyingCollection::Item(int index) const {
  if (index < 0 || index >= Count())
    throw EInvalidIndex();
  return FItems[static_cast<std::size_t>(index)].get();
}

void TNotifyingCollection::Delete(int index) {
  if (index < 0 || index >= Count())
    throw EInvalidIndex();
  // Whoever is told of the removal finds the whole item still in the collection, and the item
  // is freed only after the announcement of its removal.
  Changing();
  const auto position = FItems.begin() + index;
  const std::unique_ptr<TNotifyingCollectionItem> item = std::move(*position);
  FItems.erase(position);
  // The item is cleared from the collection before Changed, so a listener calling its Index gets
  // -1; the item itself is freed when the local pointer goes out of scope, after Changed.
  item->FCollection = nullptr;
  Changed();
}

void TNotifyingCollection::DeleteFirst(int count) {
  if (count < 0 || count > Count())
    throw EInvalidIndex();
  if (count == 0)
    return;
  Changing();
  // The removed items are held until the function returns, so they outlive the Changed
  // announcement. Erasing the range shifts the rest once: dropping 3 of 10 moves the other 7 a
  // single time.
  std::vector<std::unique_ptr<TNotifyingCollectionItem>> removed(
      std::make_move_iterator(FItems.begin()), std::make_move_iterator(FItems.begin() + count));
  FItems.erase(FItems.begin(), FItems.begin() + count);
  for (const auto &item : removed)
    item->FCollection = nullptr;
  Changed();
}

void TNotifyingCollection::Clear() {
  if (FItems.empty())
    return;
  BeginUpdate();
  // Deleting from the end shifts nothing. Inside the block only the first Delete announces
  // Changing, and EndUpdate sends a single OnChanged.
  while (!FItems.empty())
    Delete(Count() - 1);
  EndUpdate();
}

void TNotifyingCollection::BeginUpdate() {
  if (FUpdateCount == 0)
    FChangedInUpdate = false;
  ++FUpdateCount;
}

void TNotifyingCollection::EndUpdate() {
  // An unbalanced EndUpdate would otherwise silence the collection for good.
  if (FUpdateCount == 0)
    return;
  --FUpdateCount;
  if (FUpdateCount == 0 && FChangedInUpdate && OnChanged)
    OnChanged(this);
}

void TNotifyingCollection::Changing() {
  if (FUpdateCount > 0 && FChangedInUpdate)
    return;
  if (OnChanging)
    OnChanging(this);
}

void TNotifyingCollection::Changed() {
  if (FUpdateCount == 0 && OnChanged)
    OnChanged(this);
  FChangedInUpdate = true;
}
