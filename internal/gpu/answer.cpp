/*
 * Fills the device description from the hello answer, one key at a time.
 */
#include "internal/gpu/answer.h"

#include "internal/plughost/answer.h"

namespace tulvo::gpu {

errs::Result<Info> infoOf(const nlohmann::json& answer) {
  Info info;
  // All five reads run while the list is built, before the loop tests any; the first failure in
  // this order is returned.
  for (errs::Status st : {plughost::ReadWhole(answer, "protocol", kWho, info.Protocol),
                          plughost::ReadText(answer, "adapter", kWho, info.Adapter),
                          plughost::ReadText(answer, "backend", kWho, info.Backend),
                          plughost::ReadText(answer, "device_type", kWho, info.DeviceType),
                          plughost::ReadWhole(answer, "max_buffer", kWho, info.MaxBuffer)})
    if (!st) return st.error();
  return info;
}

}  // namespace tulvo::gpu
