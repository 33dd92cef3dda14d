/*
 * Holds compile-time constants and no logic: string views over literals, and floats. Being
 * constexpr, they need no start-up code and can be read from static initialisers anywhere; being
 * inline, they have one definition shared by all files that include this one. The compiler cannot
 * check a string against the content it names, so a changed letter or space here still builds and
 * simply stops matching. Values of one obstacle are not always side by side: OBS5 and OBS8 each
 * have another time near the end.
 */
#pragma once
// Names that tie code to scene content (tags, layers, animation triggers) and the tuning numbers
// of the crowd run and the obstacles. Distances in world units, speeds in units per second,
// times in seconds. Nothing else may repeat these literals.
#include <string_view>

namespace ml::Utilities {

inline constexpr std::string_view ALLY_CHARACTER_LAYER = "Ally Character";
// The texts follow no single pattern, some with spaces and some without, so copy each exactly as
// the content has it.
inline constexpr std::string_view NEUTRAL_STANDARD_COLLIDER_TAG = "NeutralStandardCollider";
// This text is also the tail of the fragile collider's text on the next entry, so compare whole
// strings; a substring search would match both.
inline constexpr std::string_view OBSTACLE_STANDARD_COLLIDER_TAG = "Obstacle Standard Collider";
inline constexpr std::string_view FRAGILE_OBSTACLE_STANDARD_COLLIDER =
    "Fragile Obstacle Standard Collider";
inline constexpr std::string_view DESTROYABLE_OBSTACLE_TAG = "Destroyable Obstacle";
inline constexpr std::string_view TRIGGER_BUTTON_TAG = "TriggerButton";
inline constexpr std::string_view TERRAIN_TAG = "Terrain";
inline constexpr std::string_view BUTTON_CLICKED_TRIGGER = "ButtonClicked";
inline constexpr std::string_view IDLE_ANIMATION_NAME = "Idle";
inline constexpr std::string_view RUN_ANIMATION_NAME = "Run";
inline constexpr std::string_view FLIP_ANIMATION_NAME = "Flip";
inline constexpr std::string_view DANCE_ANIMATION_NAME = "Dance";
inline constexpr std::string_view SHOW_OFF_ANIMATION_NAME = "ShowOff";
inline constexpr std::string_view SHOOT1_ANIMATION_NAME = "Shoot1";
inline constexpr std::string_view SHOOT2_ANIMATION_NAME = "Shoot2";
inline constexpr float RUNNING_PATH_WIDTH = 16.f;
inline constexpr float PATH_FENCE_WIDTH = 1.f;
inline constexpr float NEUTRAL_ALLY_SCALE = 1.f;
inline constexpr float CROWDS_STANDARD_MOVING_SPEED = 11.f;
// 35.2 / 11 = 3.2 times the standard speed, while the running animation multiplier rises only from
// 1.3 to 2, about 1.5 times. Over the 4.2 seconds of BOOSTING_DURATION this speed covers about 148
// units, against 46 at the standard one.
inline constexpr float BOOSTING_SPEED_MOVING = 35.2f;
inline constexpr float BOOSTING_DURATION = 4.2f;
inline constexpr float ALLIES_NORMAL_RUNNING_ANIMATION_MULTIPLIER = 1.3f;
inline constexpr float ALLIES_BOOSTED_RUNNING_ANIMATION_MULTIPLIER = 2.f;
// A positive size without direction; code that pulls something down with it has to supply the
// sign.
inline constexpr float JUMPTING_GRAVITY_MAGNITUDE = 85.37f;
inline constexpr float ENDGAME_AIMING_TIME = 0.3f;
// 12 units in the 3 seconds below is an average of 4 units per second, so a longer range with the
// same time means a faster panel.
inline constexpr float OBS1_MOVING_PANEL_HORIZONTAL_MOVEMENT_RANGE = 12.f;
inline constexpr float OBS1_MOVING_PANEL_HORIZONTAL_MOVING_TIME = 3.f;
inline constexpr float OBS1_MOVING_PANEL_HORIZONTAL_STALL_TIME = 0.3f;
inline constexpr float OBS1_MOVING_PANEL_VERTICAL_MOVEMENT_RANGE = 10.f;
inline constexpr float OBS1_MOVING_PANEL_VERTICAL_STALL_TIME = 0.3f;
inline constexpr float OBS1_LONG_BOX_MOVEMENT_RANGE = 5.f;
inline constexpr float OBS1_LONG_BOX_STALL_TIME = 0.5f;
inline constexpr float OBS2_MOBILE_SPHERE_JUMPING_HEIGHT = 12.f;
inline constexpr float OBS2_MOBILE_SPHERE_JUMPING_TIME = 0.7f;
inline constexpr float OBS2_MOBILE_SPHERE_SHRINKING_Y_SCALE = 0.65f;
inline constexpr float OBS2_MOBILE_SPHERE_SHRINKING_X_SCALE = 1.15f;
inline constexpr float OBS3_IMMOBILE_SPHERE_SCALING_TIME = 1.5f;
inline constexpr float OBS4_SPRINGS_BOUNCING_TIME = 0.6f;
inline constexpr float OBS4_SPRINGS_SHRINKING_TIME = 1.25f;
inline constexpr float OBS4_SPRINGS_STALL_TIME = 0.1f;
inline constexpr float OBS5_SAW_MOVING_TIME = 2.5f;
inline constexpr float OBS5_SAW_STALL_TIME = 0.3f;
inline constexpr float OBS5_SAW_MANUAL_MOVING_PHASE_TIME = 0.5f;
// With the stall below and OBS8_RAISING_TIME further down, the three phases add up to 1.5 + 0.5 +
// 2 = 4 seconds.
inline constexpr float OBS8_SLAMMING_TIME = 1.5f;
inline constexpr float OBS8_STALL_TIME = 0.5f;
inline constexpr float OBS9_AXE_SLIDE_TIME = 2.f;
// The three OBS11 times add up to 0.5 + 1 + 1 = 2.5 seconds and the OBS12 ones to 0.6 + 1 + 1.5 =
// 3.1, so the two drift apart when started together and run in sequence.
inline constexpr float OBS11_STABBING_TIME = 0.5f;
inline constexpr float OBS11_SHRINKING_TIME = 1.f;
inline constexpr float OBS11_STALL_TIME = 1.f;
inline constexpr float OBS12_STABBING_TIME = 0.6f;
inline constexpr float OBS12_SHRINKING_TIME = 1.f;
inline constexpr float OBS12_STALL_TIME = 1.5f;
inline constexpr float OBS13_SPIKEPIT_MOVEMENT_RANGE = 7.5f;
inline constexpr float OBS13_SPIKEPIT_STALL_TIME = 0.5f;
inline constexpr float OBS15_SPIKEBARRIER_MOVING_TIME = 2.f;
inline constexpr float OBS15_SPIKEBARRIER_STALL_TIME = 0.5f;
inline constexpr float OBS19_DUAL_ROTATING_PENDULUMS_MOVING_TIME = 1.2f;
inline constexpr std::string_view BOSS_ANIMATOR_PATH = "Animators/Boss";
inline constexpr std::string_view HERO_ANIMATOR_PATH = "Animators/Hero";
inline constexpr std::string_view NEUTRAL_CHARACTER_LAYER = "Neutral Character";
// The text differs from the constant's name, so search the content for "GameController".
inline constexpr std::string_view GAME_MASTER_TAG = "GameController";
inline constexpr std::string_view MAIN_CAMERA_TAG = "MainCamera";
inline constexpr std::string_view ALLIES_CROWD_TAG = "AlliesCrowd";
inline constexpr std::string_view NEUTRAL_CHAR_TAG = "NeutralChar";
inline constexpr std::string_view RESCUING_AREA_COLLIDER_TAG = "Rescuing Area Collider";
inline constexpr std::string_view ENDGAME_TRIGGER_COLLIDER_TAG = "Endgame Trigger Collider";
inline constexpr std::string_view BATTLE_TRIGGER_COLLIDER_TAG = "Battle Trigger Collider";
inline constexpr std::string_view DEAD_CHARS_CONTAINER_TAG = "Dead Chars Container";
inline constexpr std::string_view BULLET_TAG = "Bullet";
inline constexpr std::string_view CHARACTER_MESH_NAME = "Mesh";
// Also the start of the next name, "gun1", so a prefix test cannot tell the two apart.
inline constexpr std::string_view GUN_NAME = "gun";
inline constexpr std::string_view GUN1_NAME = "gun1";
inline constexpr std::string_view BUTTON_RELEASED_TRIGGER = "ButtonReleased";
inline constexpr std::string_view RUN_NEW_STYLE_ANIMATION_NAME = "Run_New_Style";
inline constexpr std::string_view RUN_AND_SHOOT_STRAIGHT_ANIMATION_NAME = "Run_And_Shoot_Straight";
inline constexpr float RUNNING_PATH_DEPTH = 25.f;
inline constexpr float LANDSCAPE_BACKGROUND_DISTANCE = 200.f;
inline constexpr float GUN_FIGHT_CHARGING_DURATION = 0.5f;
inline constexpr float OBS5_SAW_GO_AROUND_TIME = 5.f;
inline constexpr float OBS8_RAISING_TIME = 2.f;
inline constexpr float OBS18_ROTATING_SCYTHE_SLIDE_TIME = 1.f;
inline constexpr float OBS18_ROTATING_SCYTHE_STALL_TIME = 1.2f;

}  // namespace ml::Utilities
