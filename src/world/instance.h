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

  // Motion kept in step: setting one form recomputes the other.
  void ComputeDirectionAndSpeed();
  void ComputeSpeeds();
  void SetDirection(float value);
  void SetSpeed(float value);
  void SetHSpeed(float value);
  void SetVSpeed(float value);
  void SetPosition(float newX, float newY);
  void SetImageXScale(float value);
  void SetImageYScale(float value);
  void SetImageAngle(float value);
  void SetMaskIndex(int32_t value);
  int32_t GetAlarm(int32_t number) const;
  void SetAlarm(int32_t number, int32_t value);
  void SetPathPosition(float value);
  void SetPathPositionPrevious(float value);
  void SetPathSpeed(float value);

  uint8_t bboxDirty = 1;
  uint8_t visible = 0;
  uint8_t solid = 0;
  uint8_t persistent = 0;
  uint8_t markedForDestruction = 0;
  uint8_t deactivated = 0;
  uint8_t destroyEventDone = 0;
  uint8_t carriedIntoRoom = 0;
  uint8_t created = 0;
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
  CInstance* next = nullptr;
  CInstance* previous = nullptr;
  float depth = 0.0f;
  float sortDepth = 0.0f;

 private:
  void TakeObjectDefaults(const CObject* from);
  void LeaveObjectLists();
};
