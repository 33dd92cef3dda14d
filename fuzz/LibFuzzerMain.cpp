// libFuzzer's entry, bound to one target by ML_FUZZ_ENTRY (see fuzz/CMakeLists.txt).
#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return ml::fuzz::ML_FUZZ_ENTRY(data, size);
}
