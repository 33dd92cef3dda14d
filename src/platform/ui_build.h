#pragma once
// Building interface trees in code, for the engine's own overlays and the game's screens alike.
//   Node      a child anchored at one point of its parent, with a size and an offset
//   Full      a child stretched over its parent
//   Picture   an image on an object, or a node carrying one; catches no pointer
//   Caption   a text on an object
//   Label     a node carrying a text
//   Declare   how an element may lie on others, for the layout check (platform/ui_layout.h)
#include <string>

#include "platform/ui.h"

namespace ml::ui {

inline GameObject& Node(Scene& s, Transform& parent, const std::string& name, Vector2 anchor,
                        Vector2 size, Vector2 pos = {0, 0}) {
  GameObject& o = s.CreateObject(name, &parent);
  RectTransform::Add(o, anchor, anchor, size, pos);
  return o;
}

inline GameObject& Full(Scene& s, Transform& parent, const std::string& name) {
  GameObject& o = s.CreateObject(name, &parent);
  RectTransform::Add(o, {0, 0}, {1, 1});
  return o;
}

inline Image& Picture(GameObject& o, const std::string& sprite, Color color = {1, 1, 1, 1}) {
  auto& img = o.AddComponent<Image>();
  img.sprite = sprite;
  img.color = color;
  img.raycastTarget = false;
  return img;
}

inline GameObject& Picture(Scene& s, Transform& parent, const std::string& name,
                           const std::string& sprite, Color color, Vector2 anchor, Vector2 size,
                           Vector2 pos = {0, 0}) {
  GameObject& o = Node(s, parent, name, anchor, size, pos);
  Picture(o, sprite, color);
  return o;
}

inline Text& Caption(GameObject& o, const std::string& text, float fontSize,
                     Color color = {1, 1, 1, 1}) {
  auto& t = o.AddComponent<Text>();
  t.text = text;
  t.fontSize = fontSize;
  t.color = color;
  return t;
}

inline GameObject& Label(Scene& s, Transform& parent, const std::string& name,
                         const std::string& text, Vector2 anchor, Vector2 size, float fontSize,
                         Color color = {1, 1, 1, 1}, Vector2 pos = {0, 0}) {
  GameObject& o = Node(s, parent, name, anchor, size, pos);
  Caption(o, text, fontSize, color);
  return o;
}

/// Meant: a surface, a shine or a badge that may lie under texts and with other pictures.
/// Backdrop: a panel over what is drawn before it.
inline GameObject& Declare(GameObject& o, UIOverlap::Kind kind = UIOverlap::Kind::Meant) {
  o.AddComponent<UIOverlap>().kind = kind;
  return o;
}

}  // namespace ml::ui
