/*
 * Keeps the ordered, owning list of rules and the name comparisons around it. Names collide when
 * QCollator finds them equal without regard to case, but DefaultEventName tests exact equality, so
 * it can propose a name that differs from a taken one only in case. Events are held by unique_ptr,
 * so their addresses stay fixed while the vector grows, and IndexOf and Remove find them by
 * address.
 */
#include "events/Events.h"

#include <QCollator>

#include <algorithm>

bool SameEventName(const QString &a, const QString &b) {
  // A fresh collator on each call follows the default locale at that moment.
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  return collator.compare(a, b) == 0;
}

bool EventNameCollides(const QStringList &otherNames, const QString &name) {
  return std::any_of(otherNames.begin(), otherNames.end(),
                     [&name](const QString &other) { return SameEventName(other, name); });
}

int TEvents::IndexOf(const TEvent *event) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == event)
      return static_cast<int>(i);
  return -1;
}

TEvent &TEvents::Add(std::unique_ptr<TEvent> event) {
  if (Full())
    throw ETooManyEvents();
  FItems.push_back(std::move(event));
  return *FItems.back();
}

bool TEvents::Remove(const TEvent *event) {
  const int index = IndexOf(event);
  if (index < 0)
    return false;
  FItems.erase(FItems.begin() + index);
  return true;
}

// The own events are freed when FItems is overwritten; clearing other.FItems leaves the other list
// empty after the move in any case.
void TEvents::ReplaceEvents(TEvents &&other) {
  FItems = std::move(other.FItems);
  other.FItems.clear();
  FProgramFolder = other.FProgramFolder;
}

QStringList TEvents::OtherEventNames(const TEvent *except) const {
  QStringList names;
  for (const auto &event : FItems)
    if (event.get() != except)
      names << event->Name();
  return names;
}

bool TEvents::EventNameExists(const QString &name) const {
  return std::any_of(FItems.begin(), FItems.end(),
                     [&name](const auto &event) { return event->Name() == name; });
}

QString TEvents::DefaultEventName(TMeasuredQuantity quantity) const {
  static const std::array<QString, MeasuredQuantityCount> BaseNames = {
      QStringLiteral("Temperaturereignis"),  QStringLiteral("Lichtereignis"),
      QStringLiteral("Lärmereignis"),        QStringLiteral("Spannungsereignis"),
      QStringLiteral("Widerstandsereignis"), QStringLiteral("Schalterereignis")};
  const QString &base = BaseNames.at(quantity);
  if (!EventNameExists(base))
    return base;
  // At most MaxEvents names are taken, so a free one comes soon.
  for (int n = 2;; ++n) {
    QString name = QStringLiteral("%1 (%2)").arg(base).arg(n);
    if (!EventNameExists(name))
      return name;
  }
}

void TEvents::ResetFireCounts() {
  for (const auto &event : FItems)
    event->ResetFireCount();
}
