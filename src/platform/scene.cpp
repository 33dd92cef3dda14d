/*
 * Keeps a tree of objects with components and drives their callbacks frame by frame. Registered
 * components get a creation number, and the phase lists, sorted by it, decide who is called and in
 * what order; entries that no longer belong are marked stale and swept later. Destruction is
 * queued and carried out at the end of a frame, callbacks first and memory last, so pointers held
 * by the lists stay valid while a pass runs. Time reads the clock of the current scene.
 */
#include "platform/scene.h"

#include <algorithm>
#include <cassert>

#include "platform/animation.h"
#include "platform/physics.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace ml {

namespace {
// Every live scene in creation order, and the serial of the one whose frame runs (0: none). The
// current scene is found again from them whenever either changes, so it is never one that is
// gone, whatever order scenes are destroyed in.
std::vector<Scene*> g_scenes;
uint64_t g_running = 0;
Scene* g_current = nullptr;

void FindCurrent() {
  // The newest scene is the fallback; a scene whose frame runs takes precedence over it.
  g_current = g_scenes.empty() ? nullptr : g_scenes.back();
  if (g_running == 0) return;
  for (Scene* s : g_scenes)
    if (s->serial() == g_running) g_current = s;
}
}  // namespace

// ---------------------------------------------------------------- CloneMap

void CloneMap::Seal() {
  // Sorted by index alone, which is enough for the binary search in Find; Find then compares the
  // whole id. Call this after the last Add, or later entries may be missed.
  std::sort(entries_.begin(), entries_.end(),
            [](const Entry& a, const Entry& b) { return a.from.index < b.from.index; });
  sorted_ = true;
}

Object* CloneMap::Find(ObjectId from) const {
  if (!from) return nullptr;
  if (sorted_) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), from.index,
                               [](const Entry& e, uint32_t index) { return e.from.index < index; });
    return it != entries_.end() && it->from == from ? it->to : nullptr;
  }
  for (const Entry& e : entries_)
    if (e.from == from) return e.to;
  return nullptr;
}

// ---------------------------------------------------------------- Transform

Matrix4 Transform::localToWorldMatrix() const {
  // The cached matrix holds while no transform from here up to the root has a stamp newer than
  // worldAt_. If it was computed at write 10 and a grandparent is stamped 11, chainStamp returns
  // 11 and the matrix is rebuilt. Zero means it was never computed.
  if (worldAt_ != 0 && chainStamp() <= worldAt_) return world_;
  Matrix4 local = glm::translate(Matrix4(1.f), localPosition_) * glm::mat4_cast(localRotation_) *
                  glm::scale(Matrix4(1.f), localScale_);
  world_ = parent_ ? parent_->transform_.localToWorldMatrix() * local : local;
  // Stamped with the global write count rather than this transform's own stamp, so that a later
  // write to any ancestor compares as newer.
  worldAt_ = writes_;
  return world_;
}

Vector3 Transform::position() const {
  if (!parent_) return localPosition_;
  return parent_->transform_.TransformPoint(localPosition_);
}

Quaternion Transform::rotation() const {
  if (!parent_) return localRotation_;
  if (worldRotationAt_ != 0 && chainStamp() <= worldRotationAt_) return worldRotation_;
  worldRotation_ = parent_->transform_.rotation() * localRotation_;
  worldRotationAt_ = writes_;
  return worldRotation_;
}

Vector3 Transform::lossyScale() const {
  if (!parent_) return localScale_;
  // A product per axis that ignores rotation, so under a rotated parent with uneven scale it is
  // only an approximation of the true world scale.
  return parent_->transform_.lossyScale() * localScale_;
}

Vector3 Transform::TransformPoint(const Vector3& p) const {
  return Vector3(localToWorldMatrix() * Vector4(p, 1.f));
}

Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
  return Vector3(glm::inverse(localToWorldMatrix()) * Vector4(p, 1.f));
}

void Transform::SetPosition(const Vector3& p) {
  localPosition_ = parent_ ? parent_->transform_.InverseTransformPoint(p) : p;
  Touch();
}

void Transform::SetRotation(const Quaternion& q) {
  // World rotation is parent times local, so the parent's inverse goes on the left. Normalising
  // keeps rounding errors from building up over repeated turns.
  localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->transform_.rotation()) * q : q);
  Touch();
}

void Transform::Translate(const Vector3& d, bool selfSpace) {
  SetPosition(position() + (selfSpace ? rotation() * d : d));
}

void Transform::Rotate(const Vector3& euler, bool worldSpace) {
  const Quaternion q = Euler(euler);
  // Multiplying on the left turns about the world axes, on the right about the object's own axes.
  if (worldSpace)
    SetRotation(q * rotation());
  else
    SetLocalRotation(localRotation_ * q);
}

void Transform::LookAt(const Vector3& target, const Vector3& worldUp) {
  const Vector3 dir = target - position();
  // Closer than about a millionth of a unit there is no usable direction, so the rotation stays as
  // it is.
  if (glm::dot(dir, dir) < 1e-12f) return;
  SetRotation(LookRotation(dir, worldUp));
}

uint64_t Transform::chainStamp() const {
  uint64_t s = stamp_;
  for (const GameObject* p = parent_; p; p = p->transform_.parent_)
    s = std::max(s, p->transform_.stamp_);
  return s;
}

void Transform::CountResting(int64_t count) {
  // Each transform counts its whole subtree, so a change is applied here and to every ancestor; a
  // negative count takes away.
  for (Transform* t = this; t; t = t->parent_ ? &t->parent_->transform_ : nullptr)
    t->resting_ = static_cast<uint32_t>(t->resting_ + count);
}

void Transform::SetParent(Transform* parent, bool keepWorld) {
  GameObject* newParent = parent ? parent->owner_ : nullptr;
  // Setting the same parent again changes nothing, not even the place among the siblings.
  if (newParent == parent_) return;
  assert(!(parent && parent->IsChildOf(*this)) && "SetParent would make a cycle");
  // The world pose must be read before the links change, since all three values are computed
  // through the old parent.
  const Vector3 wp = position();
  const Quaternion wr = rotation();
  const Vector3 ws = lossyScale();
  Scene& scene = owner_->scene();
  if (colliders_) CarryColliders(-1);
  // The old ancestors lose this subtree's count while parent_ still leads to them; the new ones
  // gain it once parent_ has changed. Moving either call across that assignment would credit the
  // wrong branch.
  if (resting_ && parent_) parent_->transform_.CountResting(-static_cast<int64_t>(resting_));
  if (parent_) {
    auto& sib = parent_->transform_.children_;
    sib.erase(std::remove(sib.begin(), sib.end(), owner_), sib.end());
  } else {
    scene.RemoveRoot(owner_);
  }
  parent_ = newParent;
  if (colliders_) CarryColliders(+1);
  if (resting_ && parent_) parent_->transform_.CountResting(resting_);
  // Needed even when the local pose stays the same: the world pose cached here and below was
  // computed through the old parent, and only a fresh stamp makes it expire.
  Touch();
  if (parent_)
    parent_->transform_.children_.push_back(owner_);
  else
    scene.AddRoot(owner_);
  if (keepWorld) {
    SetPosition(wp);
    SetRotation(wr);
    // World scale divided by the parent's gives the local one: 6 under a parent scaled 2 becomes
    // 3. An axis on which the parent's scale is 0 gets 0 instead of a division by zero.
    const Vector3 ps = parent_ ? parent_->transform_.lossyScale() : Vec3::one;
    // Through the setter, so the scale is stamped like the rest of the pose.
    SetLocalScale(Vector3(ps.x != 0 ? ws.x / ps.x : 0, ps.y != 0 ? ws.y / ps.y : 0,
                          ps.z != 0 ? ws.z / ps.z : 0));
  }
  // The template flag goes first because activation depends on it. A child takes over its new
  // parent's flag, while an object moved to the root keeps its own, so a template detached from
  // its parent stays a template and inactive.
  owner_->SetTemplateFlag(parent_ ? parent_->isTemplate_ : owner_->isTemplate_);
  owner_->UpdateActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : !owner_->isTemplate_);
}

Transform& Transform::GetChild(int index) const {
  assert(index >= 0 && index < childCount() && "GetChild: index out of range");
  return children_[static_cast<size_t>(index)]->transform_;
}

Transform* Transform::Find(std::string_view name) const {
  // A path is followed one level at a time: "a/b/c" looks for a child "a" and searches it for
  // "b/c". When siblings share a name and the rest is not under the first, the next is tried.
  // Inactive children are found too.
  const size_t slash = name.find('/');
  const std::string_view head = name.substr(0, slash);
  for (GameObject* c : children_) {
    if (c->destroyed_ || c->name_ != head) continue;
    if (slash == std::string_view::npos) return &c->transform_;
    if (Transform* t = c->transform_.Find(name.substr(slash + 1))) return t;
  }
  return nullptr;
}

int Transform::GetSiblingIndex() const {
  const auto& sib = parent_ ? parent_->transform_.children_ : owner_->scene().roots_;
  auto it = std::find(sib.begin(), sib.end(), owner_);
  return static_cast<int>(it - sib.begin());
}

void Transform::SetSiblingIndex(int index) {
  auto& sib = parent_ ? parent_->transform_.children_ : owner_->scene().roots_;
  // Removed before the index is clamped, so the index counts the other siblings only. Among four
  // siblings, index 10 is clamped to 3, the end of the remaining three.
  sib.erase(std::remove(sib.begin(), sib.end(), owner_), sib.end());
  index = std::clamp(index, 0, static_cast<int>(sib.size()));
  sib.insert(sib.begin() + index, owner_);
}

void Transform::SetAsLastSibling() {
  SetSiblingIndex(1 << 30);
}

bool Transform::IsChildOf(const Transform& other) const {
  for (const Transform* t = this; t; t = t->parent())
    if (t == &other) return true;
  return false;
}

// ---------------------------------------------------------------- Component

// A copy has the same type, so the same phases.
Component::Component(const Component& other)
    : Object(other),
      enabled_(other.enabled_),
      skipPhases_(other.skipPhases_),
      hearsStay_(other.hearsStay_) {}

Component::~Component() = default;

Transform& Component::transform() const {
  return gameObject_->transform();
}
Scene& Component::scene() const {
  return gameObject_->scene();
}
const std::string& Component::name() const {
  return gameObject_->name();
}
const std::string& Component::tag() const {
  return gameObject_->tag();
}
bool Component::CompareTag(std::string_view t) const {
  return gameObject_->CompareTag(t);
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && !destroyed_ && gameObject_ && gameObject_->activeInHierarchy_;
}

void Component::PauseUpdate() {
  if (paused_ & kUpdatePhase) return;
  paused_ |= kUpdatePhase;
  // The entry stays in its list until the next Compact, because erasing it now could shift a list
  // that is being walked. Update is held back meanwhile by the paused_ check in RunStartAndUpdate.
  if (gameObject_ && (listed_ & kUpdatePhase)) gameObject_->scene_->MarkStale(kUpdatePhase);
}

void Component::ResumeUpdate() {
  if (!(paused_ & kUpdatePhase)) return;
  paused_ &= static_cast<uint8_t>(~kUpdatePhase);
  // If the old entry has not been swept yet, its listed_ bit is still set and Enlist adds no
  // second one.
  if (gameObject_ && registered_) gameObject_->scene_->Enlist(*this);
}

void Component::SetEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  // List membership is kept up even when no callback is due, for example before Awake has run.
  if (gameObject_ && registered_) {
    if (e)
      gameObject_->scene_->Enlist(*this);
    else
      gameObject_->scene_->MarkStale(listed_);
  }
  if (!gameObject_ || !gameObject_->activeInHierarchy_ || !awoken_) return;
  // enabledCalled_ pairs the callbacks: OnDisable runs only after an OnEnable, and neither runs
  // twice in a row. It is set before the call so that a handler that toggles enabled again sees
  // the right state.
  if (e && !enabledCalled_) {
    enabledCalled_ = true;
    OnEnable();
  } else if (!e && enabledCalled_) {
    enabledCalled_ = false;
    OnDisable();
  }
}

RoutineId Component::StartCoroutine(Routine routine) {
  // Returns an empty id, and the routine's frame is freed unrun with the parameter. Only the
  // object's state counts here: a disabled component on an active object can still start routines.
  if (!gameObject_->activeInHierarchy_) return {};  // an inactive object cannot run routines
  Scene& s = scene();
  return s.routines_.Start(*this, std::move(routine), s.clock_.time, s.clock_.unscaledTime,
                           s.clock_.frameCount);
}

void Component::StopCoroutine(RoutineId id) {
  scene().routines_.Stop(id);
}
void Component::StopAllCoroutines() {
  scene().routines_.StopAll(*this);
}

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(Scene& scene, std::string name)
    : scene_(&scene), transform_(*this), name_(std::move(name)) {}

GameObject::~GameObject() = default;

void GameObject::Attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->gameObject_ = this;
  if (raw->hearsStay_) ++stayListeners_;
  components_.push_back(std::move(c));
  scene_->Register(*raw);
  // On an inactive object or a template both callbacks wait until UpdateActiveInHierarchy finds
  // the object active.
  if (activeInHierarchy_ && !isTemplate_) {
    raw->awoken_ = true;
    raw->Awake();
    // Checked again because Awake may have disabled the component, deactivated the object, or
    // already caused OnEnable.
    if (raw->enabled_ && activeInHierarchy_ && !raw->enabledCalled_) {
      raw->enabledCalled_ = true;
      raw->OnEnable();
    }
  }
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  const bool parentActive =
      transform_.parent_ ? transform_.parent_->activeInHierarchy_ : !isTemplate_;
  // activeSelf_ is only this object's own wish; below an inactive parent the change is recorded
  // but nothing flips until the parent becomes active.
  UpdateActiveInHierarchy(parentActive);
}

void GameObject::SetTemplateFlag(bool t) {
  // Set before the loop, since Register refuses components of templates. Components registered
  // earlier are skipped there, so clearing the flag again is harmless.
  isTemplate_ = t;
  // Components of a template join the frame only once their object leaves the template.
  if (!t)
    for (auto& c : components_) scene_->Register(*c);
  for (GameObject* c : transform_.children_) c->SetTemplateFlag(t);
}

void GameObject::CollectActivationChanges(bool parentActive, std::vector<GameObject*>& flipped) {
  const bool now = parentActive && activeSelf_ && !isTemplate_ && !destroyed_;
  if (now != activeInHierarchy_) {
    // Written before Enlist, which accepts only components whose object is already active in the
    // hierarchy.
    activeInHierarchy_ = now;
    // Parents are added before their children, so callbacks run from the top of the subtree down.
    flipped.push_back(this);
    if (now) {
      for (auto& c : components_) scene_->Enlist(*c);
    } else {
      // Only the lists that hold one of them have entries that left.
      uint8_t listed = 0;
      for (auto& c : components_) listed |= c->listed_;
      if (listed) scene_->MarkStale(listed);
    }
  }
  // Children may differ even when this object did not flip (a template flag change).
  for (GameObject* c : transform_.children_) c->CollectActivationChanges(now, flipped);
}

void GameObject::UpdateActiveInHierarchy(bool parentActive) {
  // The whole subtree flips first, so an Awake or OnEnable sees its children already active.
  std::vector<GameObject*> flipped;
  CollectActivationChanges(parentActive, flipped);
  std::vector<Ref<GameObject>> refs;
  refs.reserve(flipped.size());
  // Held as references rather than raw pointers because a callback may bring an object in the list
  // to its end; such entries then read as null and are passed over.
  for (GameObject* o : flipped) refs.emplace_back(*o);
  for (size_t k = 0; k < refs.size(); ++k) {
    GameObject* o = refs[k].get();
    if (!o) continue;
    // The state now, not the one at the time of the flip, picks the branch. An object switched off
    // by an earlier callback gets no Awake or OnEnable from this pass.
    if (o->activeInHierarchy_) {
      // Walked by index because a callback may attach components and reallocate the vector. Those
      // additions are visited too, but their flags keep callbacks from running twice.
      for (size_t i = 0; i < o->components_.size(); ++i) {
        Component* c = o->components_[i].get();
        if (!o->activeInHierarchy_) break;  // a callback deactivated us again
        if (!c->awoken_) {
          // Set before the call, so that a nested activation change from within Awake does not
          // call it again.
          c->awoken_ = true;
          c->Awake();
        }
        if (c->enabled_ && !c->enabledCalled_ && o->activeInHierarchy_) {
          c->enabledCalled_ = true;
          c->OnEnable();
        }
      }
    } else {
      for (size_t i = 0; i < o->components_.size(); ++i) {
        Component* c = o->components_[i].get();
        // Deactivation ends routines for good, even when the object comes back this frame.
        if (scene_) scene_->routines_.StopAll(*c);
        if (c->enabledCalled_ && !o->activeInHierarchy_) {
          c->enabledCalled_ = false;
          c->OnDisable();
        }
      }
    }
  }
}

// ---------------------------------------------------------------- LayerMask

namespace {
std::vector<std::string>& LayerNames() {
  // The position in this list is the layer number. The empty entry holds slot 3 open, and
  // NameToLayer never matches it.
  static std::vector<std::string> names = {"Default", "TransparentFX", "Ignore Raycast",
                                           "",        "Water",         "UI"};
  return names;
}
}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
  if (name.empty()) return -1;  // unnamed slots are not layers
  auto& names = LayerNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  // A mask is an int with one bit per layer, so there is room for 32. Up to that limit an unknown
  // name is added as a new layer instead of failing: the first one gets 6. After that the result
  // is -1.
  if (names.size() >= 32) return -1;
  names.emplace_back(name);
  return static_cast<int>(names.size() - 1);
}

std::string LayerMask::LayerToName(int layer) {
  auto& names = LayerNames();
  return layer >= 0 && layer < static_cast<int>(names.size()) ? names[layer] : std::string();
}

int LayerMask::GetMask(std::initializer_list<std::string_view> names) {
  int mask = 0;
  for (auto n : names) {
    int l = NameToLayer(n);
    // Layers without a number are left out. "Default" and "UI" give 1 << 0 | 1 << 5 = 33.
    if (l >= 0) mask |= 1 << l;
  }
  return mask;
}

// ---------------------------------------------------------------- Time

namespace {
Scene::Clock& Clk() {
  // Stands in when there is no scene, so Time can be read and set at any moment; values written to
  // it do not reach a scene created later.
  static Scene::Clock none;
  Scene* s = Scene::Current();
  return s ? s->clock() : none;
}
}  // namespace

float Time::deltaTime() {
  auto& c = Clk();
  // Inside a fixed step callers get the fixed length, so code shared by Update and FixedUpdate can
  // use deltaTime in both.
  return c.inFixed ? c.fixedDeltaTime : c.deltaTime;
}
float Time::unscaledDeltaTime() {
  return Clk().unscaledDeltaTime;
}
float Time::fixedDeltaTime() {
  return Clk().fixedDeltaTime;
}
float Time::time() {
  auto& c = Clk();
  return static_cast<float>(c.inFixed ? c.fixedTime : c.time);
}
float Time::unscaledTime() {
  return static_cast<float>(Clk().unscaledTime);
}
float Time::timeScale() {
  return Clk().timeScale;
}
void Time::SetTimeScale(float s) {
  Clk().timeScale = std::max(0.f, s);
}
int Time::frameCount() {
  return Clk().frameCount;
}
bool Time::inFixedTimeStep() {
  return Clk().inFixed;
}

// ---------------------------------------------------------------- Scene

Scene::Scene() {
  static uint64_t scenes = 0;
  // Starts at 1, leaving 0 free to mean that no frame is running.
  serial_ = ++scenes;
  g_scenes.push_back(this);
  // Done before the members are built, so that during their construction this scene can already be
  // the current one. A scene in the middle of its frame stays current instead.
  FindCurrent();
  physics_ = std::make_unique<PhysicsWorld>(*this);
  tweens_ = std::make_unique<TweenManager>(*this);
}

Scene::~Scene() {
  assert(!inFrame_ && "a scene destroyed inside its own frame");
  // Objects go first, while tweens and physics still exist for their OnDestroy handlers. The scene
  // leaves the list last, so it can still be found as current during the teardown.
  TearDown();
  tweens_.reset();
  physics_.reset();
  g_scenes.erase(std::find(g_scenes.begin(), g_scenes.end(), this));
  FindCurrent();
}

AnimatorRest& Scene::animatorRest() {
  if (!animatorRest_) animatorRest_ = std::make_unique<AnimatorRest>(*this);
  return *animatorRest_;
}

Scene* Scene::Current() {
  return g_current;
}
Scene& Scene::Active() {
  assert(g_current && "no scene: create a Scene first");
  return *g_current;
}

void Scene::Register(Component& c) {
  // Templates are never updated: leaving them out keeps the per-frame walks to live objects.
  if (c.registered_ || c.gameObject().isTemplate()) return;
  c.registered_ = true;
  // Numbers only grow and are never reused, so appending to behaviours_ keeps it sorted, which the
  // binary search in ReleaseDead depends on.
  c.order_ = nextOrder_++;
  c.listed_ = 0;
  // Without frame calls a component is still listed for Start, which these bits do not cover.
  if (!c.WantsFrameCalls())
    c.skipPhases_ |= Component::kFixedPhase | Component::kUpdatePhase | Component::kLatePhase;
  behaviours_.push_back(&c);
  Enlist(c);
}

namespace {
constexpr uint8_t kPhaseBit[] = {1, 2, 4, 8};  // Component::k*Phase by Scene::Phase

bool Belongs(uint8_t bit, bool started, uint8_t skip) {
  // The Start list holds what has not started yet, whatever the skip bits say; the other lists
  // hold every component that does not skip or pause their phase.
  return bit == 1 ? !started : !(skip & bit);
}
}  // namespace

void Scene::Enlist(Component& c) {
  if (!c.registered_ || !c.isActiveAndEnabled()) return;
  for (int p = 0; p < kPhaseCount; ++p) {
    const uint8_t bit = kPhaseBit[p];
    if ((c.listed_ & bit) || !Belongs(bit, c.started_, c.skipPhases_ | c.paused_)) continue;
    c.listed_ |= bit;
    PhaseList& l = phases_[p];
    // New components have the highest number and are appended at once. Only a component that comes
    // back, such as one enabled again, needs the search for its old place.
    if (l.items.empty() || l.items.back()->order_ < c.order_) {
      l.items.push_back(&c);
    } else {
      auto at = std::upper_bound(l.items.begin(), l.items.end(), c.order_,
                                 [](uint64_t o, const Component* x) { return o < x->order_; });
      l.items.insert(at, &c);
    }
    // Came back behind the component being called: its turn in this pass is over, as it
    // would be in a walk by creation order.
    if (c.order_ < runningOrder_) ++l.cursor;
  }
}

void Scene::MarkStale(uint8_t phaseBits) {
  // Only a flag is set, so this may be called during a pass without moving entries under its
  // cursor.
  for (int p = 0; p < kPhaseCount; ++p)
    if (phaseBits & kPhaseBit[p]) phases_[p].stale = true;
}

void Scene::Compact(Phase p) {
  PhaseList& l = phases_[p];
  if (!l.stale) return;
  l.stale = false;
  const uint8_t bit = kPhaseBit[p];
  auto keep = std::remove_if(l.items.begin(), l.items.end(), [bit](Component* c) {
    if (c->isActiveAndEnabled() && Belongs(bit, c->started_, c->skipPhases_ | c->paused_))
      return false;
    // The bit must go with the entry: while it is set, Enlist takes the component for listed and
    // would not add it again.
    c->listed_ &= static_cast<uint8_t>(~bit);
    return true;
  });
  l.items.erase(keep, l.items.end());
}

// Calls `call` on the phase's components in creation order. Components that join during the
// pass are called in it when they come after the one running, except those created during it.
template <class F>
void Scene::RunPhase(Phase p, F&& call) {
  Compact(p);
  PhaseList& l = phases_[p];
  // Components registered during the pass get this number or a higher one. As the list is sorted,
  // the first such entry ends the pass, so a component that keeps creating others cannot prolong
  // it.
  const uint64_t bound = nextOrder_;
  for (l.cursor = 0; l.cursor < l.items.size();) {
    // The cursor moves on before the call. An insertion behind the running component then shifts
    // the next entry by one, and Enlist moves the cursor with it; otherwise the running one would
    // be called twice.
    Component* b = l.items[l.cursor++];
    if (b->order_ >= bound) break;
    runningOrder_ = b->order_;
    call(*b);
  }
  runningOrder_ = 0;
}

// Start for new components and Update, in one walk by creation order.
void Scene::RunStartAndUpdate() {
  Compact(kStart);
  Compact(kUpdate);
  PhaseList& s = phases_[kStart];
  PhaseList& u = phases_[kUpdate];
  const uint64_t bound = nextOrder_;
  s.cursor = u.cursor = 0;
  // Merges the two sorted lists by taking the lower creation number each time. With 3 and 7
  // waiting to start and 3 and 5 in the update list, the order is 3, 5, 7, and 3 gets Start
  // followed directly by Update.
  for (;;) {
    Component* a = s.cursor < s.items.size() ? s.items[s.cursor] : nullptr;
    Component* b = u.cursor < u.items.size() ? u.items[u.cursor] : nullptr;
    Component* c = nullptr;
    if (a && (!b || a->order_ <= b->order_)) {
      c = a;
      ++s.cursor;
      // A new component usually heads both lists; passing it in both keeps it from getting a
      // second Update.
      if (b == a) ++u.cursor;
    } else if (b) {
      c = b;
      ++u.cursor;
    } else {
      break;
    }
    if (c->order_ >= bound) break;
    runningOrder_ = c->order_;
    // Entries switched off since the last Compact are still in the lists and are skipped here.
    if (!c->isActiveAndEnabled()) continue;
    if (!c->started_) {
      // Set before Start so that nothing Start triggers can start the component again.
      c->started_ = true;
      s.stale = true;
      c->Start();
      if (!c->isActiveAndEnabled()) continue;
    }
    // Read after Start, which may have paused the component.
    if (!((c->skipPhases_ | c->paused_) & Component::kUpdatePhase)) {
      c->Update();
      // Update may set its own skip bit while running; the entry then leaves the list at the next
      // Compact.
      if (c->skipPhases_ & Component::kUpdatePhase) u.stale = true;
    }
  }
  runningOrder_ = 0;
}

void Scene::AddRoot(GameObject* o) {
  roots_.push_back(o);
}
void Scene::RemoveRoot(GameObject* o) {
  roots_.erase(std::remove(roots_.begin(), roots_.end(), o), roots_.end());
}

GameObject& Scene::CreateObject(std::string name, Transform* parent) {
  objects_.push_back(std::make_unique<GameObject>(*this, std::move(name)));
  GameObject& o = *objects_.back();
  // Serials rise in step with objects_, which keeps that vector sorted for the search in
  // ReleaseDead.
  o.serial_ = nextSerial_++;
  if (parent) {
    o.transform_.parent_ = parent->owner_;
    o.transform_.Touch();
    parent->children_.push_back(&o);
    // The new object takes over its parent's state directly. It has no components yet, so no
    // callback is owed; Attach makes them as components arrive.
    o.isTemplate_ = parent->owner_->isTemplate_;
    o.activeInHierarchy_ = parent->owner_->activeInHierarchy_;
  } else {
    roots_.push_back(&o);
  }
  return o;
}

GameObject& Scene::CreateTemplate(std::string name) {
  GameObject& o = CreateObject(std::move(name));
  // Templates at the top level are in objects_ only, which is why Clear and TearDown look for them
  // there.
  RemoveRoot(&o);
  o.isTemplate_ = true;
  o.activeInHierarchy_ = false;
  return o;
}

GameObject& Scene::CloneTree(const GameObject& src, Transform* parent, CloneMap& map,
                             std::vector<GameObject*>& created) {
  objects_.push_back(std::make_unique<GameObject>(*this, src.name_));
  GameObject& o = *objects_.back();
  o.serial_ = nextSerial_++;
  created.push_back(&o);
  // Records which copy stands for which original, so OnCloned can look up references within the
  // tree. Originals that were destroyed, or lie outside the tree, have no entry and are not found.
  map.Add(src.GetInstanceID(), &o);
  o.tag_ = src.tag_;
  o.layer_ = src.layer_;
  o.activeSelf_ = src.activeSelf_;
  o.activeInHierarchy_ = false;  // activated as a whole once the copy is complete
  o.transform_.localPosition_ = src.transform_.localPosition_;
  o.transform_.localRotation_ = src.transform_.localRotation_;
  o.transform_.localScale_ = src.transform_.localScale_;
  // The pose was written straight to the fields, past the setters, so the stamp has to be given
  // here.
  o.transform_.Touch();
  if (parent) {
    o.transform_.parent_ = parent->owner_;
    parent->children_.push_back(&o);
  }
  for (auto& c : src.components_) {
    if (c->destroyed_) continue;
    std::unique_ptr<Component> copy = c->Clone();
    copy->gameObject_ = &o;
    // The copy begins its own life: it has yet to get Awake, OnEnable and Start, whatever the
    // original has been through.
    copy->awoken_ = copy->started_ = copy->enabledCalled_ = copy->destroyed_ = false;
    copy->registered_ = false;
    map.Add(c->GetInstanceID(), copy.get());
    if (copy->hearsStay_) ++o.stayListeners_;
    o.components_.push_back(std::move(copy));
  }
  for (GameObject* child : src.transform_.children_)
    if (!child->destroyed_) CloneTree(*child, &o.transform_, map, created);
  return o;
}

GameObject& Scene::Instantiate(const GameObject& original, Transform* parent) {
  return InstantiateTree(original, parent, nullptr, nullptr);
}

GameObject& Scene::Instantiate(const GameObject& original, const Vector3& position,
                               const Quaternion& rotation, Transform* parent) {
  return InstantiateTree(original, parent, &position, &rotation);
}

GameObject& Scene::InstantiateTree(const GameObject& original, Transform* parent,
                                   const Vector3* position, const Quaternion* rotation) {
  CloneMap map;
  std::vector<GameObject*> created;
  GameObject& root = CloneTree(original, parent, map, created);
  // The map is complete only once the whole tree is copied; from here on lookups can use the
  // binary search.
  map.Seal();
  if (!parent) roots_.push_back(&root);
  // Placed before activation so Awake and OnEnable see the final pose.
  if (position) root.transform_.SetPosition(*position);
  if (rotation) root.transform_.SetRotation(*rotation);
  const bool parentTemplate = parent && parent->owner_->isTemplate_;
  for (GameObject* o : created) {
    // Set before Register, which leaves out components of templates.
    o->isTemplate_ = parentTemplate;
    for (auto& c : o->components_) {
      // Every component of the copy gets this call before any of them gets Awake, because
      // activation follows after the loop. Awake may therefore rely on the references of its whole
      // tree.
      c->OnCloned(map);
      Register(*c);
    }
  }
  // A copy made under a template stays asleep with it until it is moved out.
  if (!parentTemplate) Activate(root);
  return root;
}

void Scene::Activate(GameObject& root) {
  const bool parentActive =
      root.transform_.parent_ ? root.transform_.parent_->activeInHierarchy_ : true;
  root.UpdateActiveInHierarchy(parentActive);
}

void Scene::Destroy(GameObject& obj, float delay) {
  if (obj.destroyed_) return;
  if (delay > 0.f) {
    // Measured in scaled time, so a pause or a timeScale of 0 holds the delay up.
    delayed_.push_back({Ref<GameObject>(obj), clock_.time + delay});
    return;
  }
  // Nothing happens to the object yet. Queuing it twice is allowed, as DestroyNow ignores an
  // object already destroyed.
  pendingDestroy_.push_back(&obj);
}

void Scene::Destroy(Component& c) {
  if (c.destroyed_) return;
  pendingDestroyComponents_.push_back(&c);
}

void Scene::DestroyNow(GameObject& obj) {
  if (obj.destroyed_) return;
  // Deactivate first so OnDisable runs, then OnDestroy on the whole subtree.
  obj.SetActive(false);
  // Collected after the deactivation, whose OnDisable handlers may have changed the children.
  std::vector<GameObject*> subtree{&obj};
  for (size_t i = 0; i < subtree.size(); ++i)
    for (GameObject* c : subtree[i]->transform_.children_) subtree.push_back(c);
  for (GameObject* o : subtree) {
    for (auto& c : o->components_) {
      if (c->destroyed_) continue;
      // OnDestroy is the counterpart of Awake, so a component that was never awake does not get
      // it.
      if (c->awoken_) c->OnDestroy();
      c->destroyed_ = true;
      // Marked dead but not freed: lists and handlers may still hold its address until ReleaseDead
      // has run.
      deadComponents_.push_back(c.get());
    }
    o->destroyed_ = true;
    deadObjects_.push_back(o);
  }
  // Only the top of the subtree is unlinked. The links among the dead objects below can stay,
  // since they are freed together.
  if (obj.transform_.parent_) {
    auto& sib = obj.transform_.parent_->transform_.children_;
    sib.erase(std::remove(sib.begin(), sib.end(), &obj), sib.end());
    obj.transform_.parent_ = nullptr;
    obj.transform_.Touch();
  } else {
    RemoveRoot(&obj);
  }
}

namespace {
// Removes the null entries left by the removals, keeping the order of the rest.
template <class V>
void DropNulls(V& v) {
  v.erase(std::remove(v.begin(), v.end(), nullptr), v.end());
}
}  // namespace

void Scene::RunDestruction() {
  if (!delayed_.empty()) {
    size_t kept = 0;
    for (size_t i = 0; i < delayed_.size(); ++i) {
      GameObject* o = delayed_[i].obj.get();
      if (!o || o->destroyed_) continue;
      if (clock_.time >= delayed_[i].at) {
        pendingDestroy_.push_back(o);
        continue;
      }
      // Entries still waiting are moved down over those that are done. If the first of three is
      // due, the others go to places 0 and 1 and the last is erased.
      if (kept != i) delayed_[kept] = std::move(delayed_[i]);
      ++kept;
    }
    delayed_.erase(delayed_.begin() + static_cast<long>(kept), delayed_.end());
  }
  if (pendingDestroy_.empty() && pendingDestroyComponents_.empty()) return;
  destroying_ = true;
  // OnDestroy handlers may destroy more; keep going until quiet.
  while (!pendingDestroy_.empty() || !pendingDestroyComponents_.empty()) {
    // Moved to a local first, because handlers may queue more while this batch is walked; the
    // outer loop takes those in its next round.
    auto comps = std::move(pendingDestroyComponents_);
    pendingDestroyComponents_.clear();
    for (Component* c : comps) {
      if (c->destroyed_) continue;
      if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        c->OnDisable();
      }
      if (c->awoken_) c->OnDestroy();
      c->destroyed_ = true;
      deadComponents_.push_back(c);
    }
    auto objs = std::move(pendingDestroy_);
    pendingDestroy_.clear();
    for (GameObject* o : objs) DestroyNow(*o);
  }
  destroying_ = false;
  ReleaseDead();
}

// Drops the dead from every list by a search in creation order (the lists are sorted by it),
// so the cost follows what was destroyed, not the size of the scene. Then frees them: the
// components of surviving objects first (their objects still exist), then the objects.
void Scene::ReleaseDead() {
  constexpr size_t kNone = static_cast<size_t>(-1);
  // Many dead in a list (a level torn down, the scene cleared): one pass over it is cheaper.
  const auto many = [](size_t dead, size_t size) { return dead * 8 > size; };
  size_t listedDead[kPhaseCount + 1] = {};  // the phase lists, then behaviours_
  for (Component* c : deadComponents_) {
    // Components of templates were never registered, so they are in none of these lists.
    if (!c->registered_) continue;
    for (int p = 0; p < kPhaseCount; ++p) listedDead[p] += (c->listed_ & kPhaseBit[p]) ? 1 : 0;
    ++listedDead[kPhaseCount];
  }
  bool sweep[kPhaseCount + 1];
  for (int p = 0; p <= kPhaseCount; ++p)
    sweep[p] = many(listedDead[p], p < kPhaseCount ? phases_[p].items.size() : behaviours_.size());

  // Index of `c` in a list sorted by creation order, or kNone.
  const auto indexOf = [](const std::vector<Component*>& list, const Component* c) {
    auto at = std::lower_bound(list.begin(), list.end(), c->order_,
                               [](const Component* x, uint64_t o) { return x->order_ < o; });
    // The pointer is compared as well, since the search alone only gives the place where the
    // component would be.
    return at != list.end() && *at == c ? static_cast<size_t>(at - list.begin()) : kNone;
  };
  // Found first and cleared after: a search must not meet a cleared entry.
  std::vector<size_t> hits[kPhaseCount + 1];
  std::vector<GameObject*> owners;
  for (Component* c : deadComponents_) {
    if (c->registered_) {
      for (int p = 0; p < kPhaseCount; ++p) {
        if (!(c->listed_ & kPhaseBit[p]) || sweep[p]) continue;
        const size_t i = indexOf(phases_[p].items, c);
        assert(i != kNone && "a listed component is missing from its list");
        if (i != kNone) hits[p].push_back(i);
      }
      if (!sweep[kPhaseCount])
        if (const size_t i = indexOf(behaviours_, c); i != kNone) hits[kPhaseCount].push_back(i);
    }
    // Only surviving objects need dead components taken out; a destroyed object frees its own
    // along with itself.
    if (!c->gameObject_->destroyed_) owners.push_back(c->gameObject_);
  }
  for (int p = 0; p <= kPhaseCount; ++p) {
    auto& list = p < kPhaseCount ? phases_[p].items : behaviours_;
    if (sweep[p]) {
      // behaviours_ has no phase bit, and 0 leaves listed_ unchanged.
      const uint8_t bit = p < kPhaseCount ? kPhaseBit[p] : 0;
      list.erase(std::remove_if(list.begin(), list.end(),
                                [bit](Component* c) {
                                  if (!c->destroyed_) return false;
                                  c->listed_ &= static_cast<uint8_t>(~bit);
                                  return true;
                                }),
                 list.end());
    } else if (!hits[p].empty()) {
      // All places are cleared first and closed up in a single pass, so the saved indices stay
      // right until the last one is used.
      for (size_t i : hits[p]) list[i] = nullptr;
      DropNulls(list);
    }
  }
  for (Component* c : deadComponents_) c->listed_ = 0;
  deadComponents_.clear();

  std::sort(owners.begin(), owners.end());
  // An object that lost several components was added once for each and needs only one pass.
  owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
  for (GameObject* o : owners) {
    auto& cs = o->components_;
    // This frees the components, so every list of raw pointers above has to be rid of them by now.
    cs.erase(std::remove_if(cs.begin(), cs.end(), [](auto& c) { return c->destroyed_; }), cs.end());
  }

  if (deadObjects_.empty()) return;
  if (many(deadObjects_.size(), objects_.size())) {
    deadObjects_.clear();
    objects_.erase(
        std::remove_if(objects_.begin(), objects_.end(), [](auto& o) { return o->destroyed_; }),
        objects_.end());
    return;
  }
  // All places are found before any object is moved out, because the search reads serial_ through
  // every entry it meets and could not pass a null one.
  std::vector<size_t> at;
  at.reserve(deadObjects_.size());
  for (GameObject* o : deadObjects_) {
    auto it = std::lower_bound(objects_.begin(), objects_.end(), o->serial_,
                               [](const auto& x, uint64_t s) { return x->serial_ < s; });
    assert(it != objects_.end() && it->get() == o && "a destroyed object is not in the scene");
    if (it != objects_.end() && it->get() == o)
      at.push_back(static_cast<size_t>(it - objects_.begin()));
  }
  deadObjects_.clear();
  std::vector<std::unique_ptr<GameObject>> freed;
  freed.reserve(at.size());
  // Ownership moves to a local vector, and the objects are freed only after objects_ has been
  // closed up. No destructor runs while the list has holes.
  for (size_t i : at) freed.push_back(std::move(objects_[i]));
  DropNulls(objects_);
  freed.clear();
}

void Scene::Clear() {
  if (inFrame_ || destroying_) {
    // The caller may be one of the objects, or a routine or callback of one: like Destroy, the
    // frame's destruction step (or the one running) takes them.
    for (GameObject* r : roots_) Destroy(*r);
    for (auto& o : objects_)
      if (o->isTemplate_ && !o->transform_.parent_) Destroy(*o);
    return;
  }
  TearDown();
}

void Scene::TearDown() {
  // Routines end first, so none can resume on an object that is about to go.
  routines_.Clear();
  // Taken off the list at once: one by one, each would search the whole list (quadratic in a
  // scene of many roots). Handlers of the teardown see no roots.
  std::vector<GameObject*> roots;
  roots.swap(roots_);
  for (GameObject* r : roots) pendingDestroy_.push_back(r);
  for (auto& o : objects_)
    if (o->isTemplate_ && !o->transform_.parent_) pendingDestroy_.push_back(o.get());
  // Everything is destroyed now anyway, so pending delays no longer matter.
  delayed_.clear();
  RunDestruction();
  // These lists hold raw pointers and are emptied before the objects behind them. Objects that
  // handlers created during the teardown are freed here as well, without an OnDestroy.
  behaviours_.clear();
  for (PhaseList& l : phases_) l.items.clear();
  objects_.clear();
  roots_.clear();
}

GameObject* Scene::Find(std::string_view name) const {
  // Walks all objects in creation order, so among equal names the oldest active one wins. The cost
  // grows with the scene.
  for (auto& o : objects_)
    if (!o->isTemplate_ && !o->destroyed_ && o->activeInHierarchy_ && o->name_ == name)
      return o.get();
  return nullptr;
}

std::vector<GameObject*> Scene::FindGameObjectsWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  for (auto& o : objects_)
    if (!o->isTemplate_ && !o->destroyed_ && o->activeInHierarchy_ && o->tag_ == tag)
      out.push_back(o.get());
  return out;
}

void Scene::SetPaused(bool paused) {
  if (paused_ == paused) return;
  paused_ = paused;
  // Walked by index because a handler may create components. Inactive and disabled components are
  // told too, provided they have had Awake.
  for (size_t i = 0; i < behaviours_.size(); ++i)
    if (!behaviours_[i]->destroyed_ && behaviours_[i]->awoken_)
      behaviours_[i]->OnApplicationPause(paused);
}

void Scene::StartPending() {
  RunPhase(kStart, [this](Component& b) {
    if (b.started_ || !b.isActiveAndEnabled()) return;
    b.started_ = true;
    // Start is owed once only, so the entry is due to leave the list at the next Compact.
    phases_[kStart].stale = true;
    b.Start();
  });
}

void Scene::Frame(float dt) {
  // Remembered so that a frame of one scene run inside another's hands the current scene back at
  // the end.
  const uint64_t outer = g_running;
  g_running = serial_;
  FindCurrent();
  inFrame_ = true;
  Clock& c = clock_;
  ++c.frameCount;
  // Only scaled time is capped after a long hitch. With a maximum of 0.1 and a timeScale of 0.5, a
  // dt of 1 gives a deltaTime of 0.05 but an unscaled one of 1.
  const float step = paused_ ? 0.f : std::min(dt, c.maximumDeltaTime);
  c.unscaledDeltaTime = paused_ ? 0.f : dt;
  c.unscaledTime += c.unscaledDeltaTime;
  c.deltaTime = step * c.timeScale;
  c.time += c.deltaTime;

  // 0. Pointer events to the user interface (input was latched by the front end).
  UISystem::ProcessInput(*this);

  // Components that are new this frame start before their first fixed step.
  StartPending();

  // 1. Fixed steps: FixedUpdate, then the physics step and its trigger events.
  while (c.fixedDeltaTime > 0.f && c.fixedTime + c.fixedDeltaTime <= c.time + 1e-7) {
    // Fixed time catches up with game time in whole steps and the rest carries over: at a step of
    // 0.02, reaching time 0.05 runs two steps and leaves 0.01. The small tolerance in the
    // condition keeps rounding from putting off a step that is due.
    c.fixedTime += c.fixedDeltaTime;
    c.inFixed = true;
    RunPhase(kFixed, [this](Component& b) {
      if (!b.started_ || !b.isActiveAndEnabled()) return;
      b.FixedUpdate();
      if (b.skipPhases_ & Component::kFixedPhase) phases_[kFixed].stale = true;
    });
    physics_->Step(c.fixedDeltaTime);
    // Cleared after the physics step, so trigger handlers also read fixed time.
    c.inFixed = false;
  }

  // 2. Start, then Update.
  if (animatorRest_) animatorRest_->BeforeUpdate();
  RunStartAndUpdate();
  if (animatorRest_) animatorRest_->AfterUpdate();

  // 3. Routines, 4. tweens.
  routines_.Tick(c.time, c.unscaledTime, c.frameCount);
  // Tweens move after the routines, so a routine waiting for a tween that completes here goes on
  // in the next frame.
  tweens_->Tick(c.deltaTime, c.unscaledDeltaTime);

  // 5. LateUpdate (the camera rig follows here).
  RunPhase(kLate, [this](Component& b) {
    if (!b.started_ || !b.isActiveAndEnabled()) return;
    b.LateUpdate();
    if (b.skipPhases_ & Component::kLatePhase) phases_[kLate].stale = true;
  });

  // 6. Late destruction.
  RunDestruction();
  // Still set during the destruction step, so that a Clear called by a handler queues the objects
  // instead of tearing the scene down around it.
  inFrame_ = false;
  g_running = outer;
  FindCurrent();
}

}  // namespace ml
