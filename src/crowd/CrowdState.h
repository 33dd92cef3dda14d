#pragma once
// What the headless driver reports of the crowd run, as (name, raw JSON value) pairs.
//   CrowdMemberFields  "invulnerable", "jumping", "anim": one entry per crowd member, in list order
//   CrowdRunFields     "boosting", "yaw" (the steering's currRotaion.y)
// Empty when the scene has no crowd.
#include <string>
#include <utility>
#include <vector>

namespace ml {

using StateFields = std::vector<std::pair<std::string, std::string>>;

StateFields CrowdMemberFields();
StateFields CrowdRunFields();

}  // namespace ml
