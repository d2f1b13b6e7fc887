#include "events/EventFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  TEvents events;
  const TEventFileResult result =
      ParseEventFile(QByteArrayView(data, static_cast<qsizetype>(size)), events);
  if (result < efOk || result > efLaterVersion)
    std::abort();
  if (result != efOk)
    return 0;
  if (events.Count() > MaxEvents)
    std::abort();
  // Whatever opens must save (no text is lost) and read back to the very same image.
  const QByteArray image = BuildEventFile(events);
  TEvents again;
  if (ParseEventFile(image, again) != efOk || BuildEventFile(again) != image)
    std::abort();
  return 0;
}
