#include "services/AnalyticCommonParam.h"

namespace ml {
AnalyticCommonParam* AnalyticCommonParam::Instance = nullptr;
}
