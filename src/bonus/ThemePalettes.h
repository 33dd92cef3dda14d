#pragma once
// The colour palettes the themes draw from, read from assets/themes/palettes.json.
//   ThemePalettes     crowd, path + fence, obstacle and landscape (land, fog, sky) colours, and
//                     the fixed enemy colour the crowd must stand out against
//   LoadThemePalettes reads and checks the file; every fault names file and field
//   ColorDistance     perceptual distance of two colours (CIE76 delta E in CIELAB, 0..~100)
//   CheckThemePalettes sizes, ranges and contrast; one "file: field: fault" line per error
// A broken file leaves the built-in palettes, so a level never goes without colours.
#include <string>
#include <vector>

#include "platform/math.h"

namespace ml {

struct ThemePalettes {
  struct Path {
    Color path, fence;
  };
  struct Landscape {
    Color land, fog, sky;
  };
  Color enemy{0.8f, 0.15f, 0.15f, 1};
  std::vector<Color> crowd;
  std::vector<Path> paths;
  std::vector<Color> obstacles;
  std::vector<Landscape> landscapes;

  /// Least palette sizes and contrasts the game relies on.
  static constexpr size_t kMinCrowd = 8, kMinPaths = 6, kMinObstacles = 6, kMinLandscapes = 6;
  /// The crowd against obstacles, enemies and the path it runs on.
  static constexpr float kMinCrowdContrast = 25.f;
  /// Obstacles and spike pits against the path under them.
  static constexpr float kMinObstacleContrast = 20.f;

  /// A small set that passes the checks, used when the file cannot be read.
  static ThemePalettes BuiltIn();
};

/// CIE76 delta E of two colours (sRGB components 0..1, alpha ignored).
float ColorDistance(const Color& a, const Color& b);

/// The spike pits' colour on a path: a darker shade of it, so a pit reads as a hole.
Color PitShade(const Color& path);

/// Reads `resource` (default "themes/palettes"); faults go to `errors`. Missing or unreadable
/// lists come back empty.
ThemePalettes LoadThemePalettes(std::vector<std::string>& errors,
                                const std::string& resource = "themes/palettes");

/// Appends one line per fault of `p` (sizes, and every crowd / obstacle / enemy / path pair).
/// True when there is none.
bool CheckThemePalettes(const ThemePalettes& p, std::vector<std::string>& errors,
                        const std::string& file = "themes/palettes.json");

}  // namespace ml
