#include "battle/EndgameController.h"

namespace ml {
EndgameController* EndgameController::Instance = nullptr;
}
