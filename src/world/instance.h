// An instance of one of the game's objects: its built-in variables (position,
// motion, image, alarms, path, time line, depth ...) over the object base that
// holds its own variables.
#pragma once

#include <cstdint>

#include "world/object_base.h"

class CObject;
class CPhysicsObject;
class SkeletonInstance;
class CCode;
class CRoom;
struct CLayerInstanceElement;
struct InstanceList;
class SaveReader;
class SaveWriter;

constexpr int kInstanceAlarmCount = 12;
// Mouse-over state bits 0-1: 1 over, 2 not over.
constexpr uint32_t kMouseStateNotOver = 2;

// Advanced by the event dispatchers; a new instance takes the current value so
// that a pass running while it is created skips it.
extern uint64_t g_eventPassStamp;

class CInstance : public QZObjectBase {
 public:
  CInstance(float x, float y, int32_t id, int32_t objectIndex, bool joinObjectList);
  ~CInstance() override;

  void SetObjectIndex(int32_t objectIndex, bool join);
  void ChangeObject(int32_t objectIndex);
  void FinishObjectChange();
  void SetSpriteIndex(int32_t sprite);
  int32_t GetFrameCount() const;
  SkeletonInstance* GetSkeletonInstance();
  void CopyFrom(const CInstance* source, bool join);
  // The instance's physics body, when its object uses physics and the room
  // has a physics world.
  void CreatePhysicsBody(CRoom* room);
  // Lets go of everything the instance holds and owns (its body, skeleton
  // state, object lists, variables) and marks its record retired: a value
  // that still names it reads as no instance.
  void Retire();

  // Motion (instance_motion.cpp). The polar form (direction, speed) and the
  // Cartesian one (hspeed, vspeed) are kept in step: setting one recomputes
  // the other, and recomputed values within 0.0001 of a whole number snap to
  // it. Every change of position, scale, angle or mask marks the bounding box
  // dirty.
  void ComputeDirectionAndSpeed();
  void ComputeSpeeds();
  // Wrapped into [0, 360); applied even when unchanged.
  void SetDirection(float value);
  // These three do nothing when the value is unchanged.
  void SetSpeed(float value);
  void SetHSpeed(float value);
  void SetVSpeed(float value);
  // Adds the vector (dir, sp) to hspeed and vspeed.
  void AddMotion(float dir, float sp);
  // The movement stage's first part: friction takes the speed towards 0
  // without passing it, then gravity is added as the motion
  // (gravity_direction, gravity).
  void ApplyFrictionAndGravity();
  void SetPosition(float newX, float newY);
  void SetImageXScale(float value);
  void SetImageYScale(float value);
  void SetImageAngle(float value);
  void SetMaskIndex(int32_t value);
  // Alarms 0..11; other numbers read -1 and are not stored.
  int32_t GetAlarm(int32_t number) const {
    if (static_cast<uint32_t>(number) >= static_cast<uint32_t>(kInstanceAlarmCount)) return -1;
    return alarm[number];
  }
  void SetAlarm(int32_t number, int32_t value) {
    if (static_cast<uint32_t>(number) >= static_cast<uint32_t>(kInstanceAlarmCount)) return;
    alarm[number] = value;
  }
  // The alarm stage: a running alarm (0 or more) counts down by one; true
  // when it reaches 0, when its event is due. So alarm 3 fires at the third
  // countdown, and 0 becomes -1 without firing.
  bool CountDownAlarm(int32_t number);
  // Clamped to [0, 1].
  void SetPathPosition(float value);
  void SetPathPositionPrevious(float value);
  void SetPathSpeed(float value);
  // Puts the instance on a path (a negative index takes it off). Relative:
  // the path is moved to start where the instance is; absolute: the instance
  // moves to the path's start (or its end, for a negative speed). A missing
  // or empty path, or a negative scale, leaves path_index -1.
  void StartPath(int32_t path, float pathSpeedValue, float scale, float orientation, bool relative,
                 int32_t endAction);
  // One step along the path, with the end action at either end; the instance
  // moves to its new place on the path and hspeed and vspeed follow the
  // move. True when an end was reached with a non-zero path speed: the
  // caller then raises End of Path.
  bool AdvancePath();

  // Shape tests (instance_collision.cpp): the bounding box first, the mask
  // only when precise is asked for and the sprite has precise masks. An
  // instance marked for destruction never collides.
  bool CollisionPoint(float px, float py, bool precise);
  bool CollisionRectangle(float x1, float y1, float x2, float y2, bool precise);
  // The ellipse inside the rectangle (x1, y1)-(x2, y2).
  bool CollisionEllipse(float x1, float y1, float x2, float y2, bool precise);
  bool CollisionLine(float x1, float y1, float x2, float y2, bool precise);
  // This instance has a skeleton state; other may have one too.
  bool CollideWithSkeleton(CInstance* other, bool precise);

  // The instance's record in a saved game (save_records.h). Loading fills a
  // new instance, which joins no object list; false when the stream fails.
  void SaveState(SaveWriter& out);
  bool LoadState(SaveReader& in);

  uint8_t bboxDirty = 1;
  uint8_t visible = 0;
  uint8_t solid = 0;
  uint8_t persistent = 0;
  uint8_t markedForDestruction = 0;
  uint8_t deactivated = 0;
  uint8_t destroyEventDone = 0;
  uint8_t carriedIntoRoom = 0;
  uint8_t created = 0;
  // A value of the game's code was made naming the instance (@@This@@):
  // deleting it retires its record (Instance_Delete).
  uint8_t namedByValue = 0;
  uint64_t eventPassStamp = 0;
  int32_t id = 0;
  int32_t objectIndex = 0;
  CObject* object = nullptr;
  CPhysicsObject* physicsObject = nullptr;
  SkeletonInstance* skeletonInstance = nullptr;
  int32_t spriteIndex = -1;
  float imageIndex = 0.0f;
  float imageSpeed = 1.0f;
  float imageXScale = 1.0f;
  float imageYScale = 1.0f;
  float imageAngle = 0.0f;
  float imageAlpha = 1.0f;
  uint32_t imageBlend = 0xFFFFFF;
  int32_t maskIndex = -1;
  uint8_t preciseShape = 0;
  float x = 0.0f;
  float y = 0.0f;
  float xstart = 0.0f;
  float ystart = 0.0f;
  float xprevious = 0.0f;
  float yprevious = 0.0f;
  float direction = 0.0f;
  float speed = 0.0f;
  float friction = 0.0f;
  float gravityDirection = 270.0f;
  float gravity = 0.0f;
  float hspeed = 0.0f;
  float vspeed = 0.0f;
  int32_t bboxLeft = 0;
  int32_t bboxTop = 0;
  int32_t bboxRight = 0;
  int32_t bboxBottom = 0;
  int32_t alarm[kInstanceAlarmCount];
  int32_t pathIndex = -1;
  float pathPosition = 0.0f;
  float pathPositionPrevious = 0.0f;
  float pathSpeed = 0.0f;
  float pathScale = 1.0f;
  float pathOrientation = 0.0f;
  int32_t pathEndAction = 0;
  float pathStartX = 0.0f;
  float pathStartY = 0.0f;
  int32_t timelineIndex = -1;
  float timelinePrevious = 0.0f;
  float timelinePosition = 0.0f;
  float timelineSpeed = 1.0f;
  uint8_t timelineRunning = 0;
  uint8_t timelineLoop = 0;
  uint8_t outsideRoom = 0;
  CCode* creationCode = nullptr;
  CObject* pendingOldObject = nullptr;
  uint32_t mouseOverState = kMouseStateNotOver;
  int32_t layerId = -1;
  uint8_t onLayer = 0;
  // Its element in its layer while onLayer, so that leaving the layer does
  // not search it.
  CLayerInstanceElement* layerElement = nullptr;
  CInstance* next = nullptr;
  CInstance* previous = nullptr;
  // The room list it is linked in (null when in none): a removal knows which
  // list to leave without walking one.
  InstanceList* linkedList = nullptr;
  float depth = 0.0f;
  float sortDepth = 0.0f;

 private:
  void TakeObjectDefaults(const CObject* from);
  void LeaveObjectLists();
};

// Deletes an instance that has left its room's lists and the id hash. While
// a value of the game's code may name it (always in JavaScript mode, where
// self is an object value; otherwise once @@This@@ named it) its record is
// retired instead, and deleted by the collector when nothing names it any
// more, or with the object table at the end.
void Instance_Delete(CInstance* instance);
