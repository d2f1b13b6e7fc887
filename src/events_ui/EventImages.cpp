#include "events_ui/EventImages.h"

// The resources live in a static library; nothing refers to them by symbol, so they are
// registered explicitly before the first use.
static void InitEventImageResources() { Q_INIT_RESOURCE(EventImages); }

QString EventImageName(TMeasuredQuantity quantity) {
  static const std::array<QString, MeasuredQuantityCount> Names = {
      QStringLiteral("Z_TEMPERATURE"),   QStringLiteral("Z_LIGHTEXPOSURE"),
      QStringLiteral("Z_NOISEEXPOSURE"), QStringLiteral("Z_VOLTAGE"),
      QStringLiteral("Z_RESISTANCE"),    QStringLiteral("Z_SWITCH")};
  return Names.at(quantity);
}

const TEventImages &EventImages() {
  static const TEventImages images = [] {
    InitEventImageResources();
    TEventImages result;
    for (const TMeasuredQuantity quantity : AllMeasuredQuantities) {
      const QString base = QStringLiteral(":/icons/") + EventImageName(quantity);
      QIcon &icon = result.at(quantity);
      icon.addFile(base + QStringLiteral("-16.png"), QSize(16, 16));
      icon.addFile(base + QStringLiteral("-32.png"), QSize(32, 32));
    }
    return result;
  }();
  return images;
}
