#include "services/AdsHelper.h"

namespace ml {
AdsHelper& AdsHelper::Instance() {
  static AdsHelper instance;
  return instance;
}
}  // namespace ml
