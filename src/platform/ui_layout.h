#pragma once
// The layout check: what the visible interface shows, which texts do not fit their box (or
// the screen), and which widgets lie on each other where neither holds the other and no
// UIOverlap declares it.
#include <string>
#include <utility>
#include <vector>

#include "platform/scene.h"
#include "platform/ui.h"

namespace ml {

struct LayoutReport {
  struct Overflow {
    std::string name, text;
    Rect box;       // screen pixels, lower-left origin
    Vector2 needs;  // pixels the text takes at its smallest size
  };
  std::vector<Overflow> overflow;
  std::vector<std::pair<std::string, std::string>> overlap;  // lower, upper
  std::vector<std::pair<std::string, std::string>> texts;    // every visible label
};

/// Walks every active canvas of `scene` in drawing order. Names are paths of object names
/// below the canvas root ("menuUI/coinDisplay/Amount").
LayoutReport CheckLayout(const Scene& scene);

}  // namespace ml
