/*
 * Writes and reads a room, its instances and their named variables as a plain run of values
 * without field names, so each load function must read exactly what its save function wrote, in
 * the same order. A room's record ends with its two instance lists; an instance's ends with its
 * named variables and then its slots, where it has them. Repeated records follow their count,
 * except the background and view slots. A failed read makes the variables, the instance, the list
 * and at last the room return false.
 */
#include "world/save_records.h"

#include <memory>
#include <string>

#include "vm/code.h"
#include "vm/variable_list.h"
#include "vm/variables.h"
#include "core/console.h"
#include "world/error_report.h"
#include "world/instance.h"
#include "world/instance_bbox.h"
#include "world/instance_lists.h"
#include "world/room.h"
#include "world/world_hooks.h"
#include "io/save_stream.h"

namespace {

// The count goes out before the records, and LoadList reads exactly that many, so list.count must
// equal the number of linked instances.
void SaveList(const InstanceList& list, SaveWriter& out) {
  out.S32(list.count);
  for (CInstance* inst = list.first; inst; inst = inst->next) inst->SaveState(out);
}

// The instances of one list record; each is linked in as soon as it is made,
// so that the room deletes whatever was read should the stream fail later.
bool LoadList(CRoom* room, InstanceList* list, bool byDepth, SaveReader& in) {
  const int32_t count = in.Count(kSavedInstanceBytes);
  for (int32_t i = 0; i < count && in.ok(); ++i) {
    auto* inst = new CInstance(0.0f, 0.0f, 0, -1, false);
    if (!inst->LoadState(in)) {
      // Not linked into the list yet, so the room would not delete this one; it has to go here.
      delete inst;
      return false;
    }
    // The layer is not part of the record. It is looked up by the saved id, and the insertion by
    // depth needs the saved depth, so both must come after LoadState.
    inst->layerId = room->FindInstanceLayer(inst->id);
    if (byDepth) InstanceList_InsertByDepth(list, inst); else InstanceList_Append(list, inst);
  }
  return in.ok();
}

// The name under which a named variable is saved: a game variable's name for
// an id key, the text of a name key; null for any other key.
const char* SavedName(const VariableNode* node) {
  if (node->key.Kind() == VALUE_INT32) return CodeVariable_PropertyName(node->key.v32);
  if (node->key.Kind() == VALUE_STRING) return RValue_GetString(&node->key);
  return nullptr;
}

}  // namespace

void RoomBackground_Save(const RoomBackground& b, SaveWriter& out) {
  out.Flag(b.visible);
  out.Flag(b.foreground);
  out.S32(b.index);
  out.F32(b.x);
  out.F32(b.y);
  out.Flag(b.htiled);
  out.Flag(b.vtiled);
  out.F32(b.hspeed);
  out.F32(b.vspeed);
  out.F32(b.xscale);
  out.F32(b.yscale);
  // The cast to a signed value and back in the load keeps all 32 bits: 0xFFFFFFFF travels as -1
  // and comes back unchanged.
  out.S32(static_cast<int32_t>(b.blend));
  out.F32(b.alpha);
}

void RoomBackground_Load(RoomBackground* b, SaveReader& in) {
  b->visible = in.Flag();
  b->foreground = in.Flag();
  b->index = in.S32();
  b->x = in.F32();
  b->y = in.F32();
  b->htiled = in.Flag();
  b->vtiled = in.Flag();
  b->hspeed = in.F32();
  b->vspeed = in.F32();
  b->xscale = in.F32();
  b->yscale = in.F32();
  b->blend = static_cast<uint32_t>(in.S32());
  b->alpha = in.F32();
}

void RoomView_Save(const RoomView& v, SaveWriter& out) {
  out.Flag(v.visible);
  // Position and size of the view are floats in memory but whole numbers in the stream, so a
  // fraction is lost by saving. The load turns them back into floats.
  out.S32(Room_Truncate(v.xview));
  out.S32(Room_Truncate(v.yview));
  out.S32(Room_Truncate(v.wview));
  out.S32(Room_Truncate(v.hview));
  out.S32(v.xport);
  out.S32(v.yport);
  out.S32(v.wport);
  out.S32(v.hport);
  out.F32(v.angle);
  out.S32(v.hborder);
  out.S32(v.vborder);
  out.S32(v.hspeed);
  out.S32(v.vspeed);
  out.S32(v.object);
  out.S32(v.surfaceId);
}

void RoomView_Load(RoomView* v, SaveReader& in) {
  v->visible = in.Flag();
  v->xview = static_cast<float>(in.S32());
  v->yview = static_cast<float>(in.S32());
  v->wview = static_cast<float>(in.S32());
  v->hview = static_cast<float>(in.S32());
  v->xport = in.S32();
  v->yport = in.S32();
  v->wport = in.S32();
  v->hport = in.S32();
  v->angle = in.F32();
  v->hborder = in.S32();
  v->vborder = in.S32();
  v->hspeed = in.S32();
  v->vspeed = in.S32();
  v->object = in.S32();
  v->surfaceId = in.S32();
}

// Fourteen values of at least four bytes each, which is what kSavedTileBytes counts. A new field
// has to be added here, at the same place in RoomTile_Load, and in that constant.
void RoomTile_Save(const RoomTile& t, SaveWriter& out) {
  out.F32(t.x);
  out.F32(t.y);
  out.S32(t.background);
  out.S32(t.left);
  out.S32(t.top);
  out.S32(t.width);
  out.S32(t.height);
  out.F32(t.depth);
  out.S32(t.id);
  out.F32(t.xscale);
  out.F32(t.yscale);
  out.S32(static_cast<int32_t>(t.blend));
  out.F32(t.alpha);
  out.Flag(t.visible);
}

void RoomTile_Load(RoomTile* t, SaveReader& in) {
  t->x = in.F32();
  t->y = in.F32();
  t->background = in.S32();
  t->left = in.S32();
  t->top = in.S32();
  t->width = in.S32();
  t->height = in.S32();
  t->depth = in.F32();
  t->id = in.S32();
  t->xscale = in.F32();
  t->yscale = in.F32();
  t->blend = static_cast<uint32_t>(in.S32());
  t->alpha = in.F32();
  t->visible = in.Flag();
}

// --- rooms ---

void CRoom::SaveState(SaveWriter& out) {
  if (physicsWorld) Error_Show("ERROR: game_save unavailable for rooms using physics", true);
  out.Text(caption);
  out.S32(width);
  out.S32(height);
  out.S32(speed);
  out.Flag(persistent);
  out.U32(colour);
  out.Flag(showColour);
  out.Text(creationCodeText);
  // No count is written for the backgrounds or the views: reader and writer both walk the whole
  // array, so changing the number of slots changes the stream format.
  for (const RoomBackground& b : backgrounds) RoomBackground_Save(b, out);
  out.Flag(viewsEnabled);
  for (const RoomView& v : views) RoomView_Save(v, out);
  out.S32(tileCount);
  for (int32_t i = 0; i < tileCount; ++i) RoomTile_Save(tiles[i], out);
  SaveList(activeList, out);
  SaveList(deactivatedList, out);
}

bool CRoom::LoadState(SaveReader& in) {
  SetCaption(in.Text().c_str());
  width = in.S32();
  height = in.S32();
  speed = in.S32();
  persistent = in.Flag();
  colour = in.U32();
  showColour = in.Flag();
  MemoryManager_Free(creationCodeText);
  // The text read is a temporary string, so the room needs a copy of its own; the old one is freed
  // just before.
  creationCodeText = QZ_STRDUP(in.Text().c_str());
  for (RoomBackground& b : backgrounds) RoomBackground_Load(&b, in);
  viewsEnabled = in.Flag();
  for (RoomView& v : views) RoomView_Load(&v, in);

  const int32_t count = in.Count(kSavedTileBytes);
  // Checked before the count is used to size the tile array.
  if (!in.ok()) return false;
  if (count > tileCapacity) {
    MemoryManager_Resize(tiles, sizeof(RoomTile) * count, __FILE__, __LINE__);
    tileCapacity = count;
  }
  // Appending takes a new tile id; the tile gets its saved one back and the
  // counter is left as it was, so that the room table's value stands.
  const int32_t lastTileId = g_lastTileId;
  for (int32_t i = 0; i < count && in.ok(); ++i) {
    RoomTile tile;
    RoomTile_Load(&tile, in);
    tiles[AddTile(tile)].id = tile.id;
    g_lastTileId = lastTileId;
  }
  // No tile index from before the load may be kept, as the tiles have been filled anew.
  lastTileHit = -1;
  // The active list is rebuilt in depth order and the deactivated one in stream order. When the
  // first fails, the second is not read at all.
  return LoadList(this, &activeList, true, in) && LoadList(this, &deactivatedList, false, in);
}

// --- instances ---

void CInstance::SaveState(SaveWriter& out) {
  // Brings the box up to date first, because its four edges are saved below.
  Instance_UpdateBoundingBox(this);
  out.S32(id);
  out.Flag(deactivated);
  out.S32(objectIndex);
  out.S32(spriteIndex);
  for (float v : {imageIndex, imageSpeed, imageXScale, imageYScale, imageAngle, imageAlpha}) out.F32(v);
  out.U32(imageBlend);
  out.S32(maskIndex);
  out.F32(depth);
  out.Flag(preciseShape);
  for (float v : {x, y, xstart, ystart, xprevious, yprevious, direction, speed, friction, gravityDirection, gravity,
                  hspeed, vspeed}) {
    out.F32(v);
  }
  for (int32_t v : {bboxLeft, bboxRight, bboxTop, bboxBottom}) out.S32(v);
  out.Flag(visible);
  out.Flag(solid);
  out.Flag(persistent);
  for (int32_t a : alarm) out.S32(a);
  out.Flag(markedForDestruction);
  out.S32(pathIndex);
  for (float v : {pathPosition, pathPositionPrevious, pathSpeed, pathScale, pathOrientation}) out.F32(v);
  out.S32(pathEndAction);
  out.F32(pathStartX);
  out.F32(pathStartY);
  out.S32(timelineIndex);
  for (float v : {timelinePrevious, timelinePosition, timelineSpeed}) out.F32(v);
  out.Flag(timelineRunning);
  out.Flag(timelineLoop);
  out.Flag(outsideRoom);
  // Nothing in the stream says whether these two parts follow. LoadState decides by whether its
  // own instance has properties and slots once the object index is set, so both sides must agree
  // on that.
  if (properties) properties->Save(out);
  if (slots) {
    out.S32(slotCount);
    for (int32_t i = 0; i < slotCount; ++i) out.Value(&slots[i]);
  }
}

bool CInstance::LoadState(SaveReader& in) {
  id = in.S32();
  deactivated = in.Flag();
  // The object's defaults first; the saved values below override them.
  SetObjectIndex(in.S32(), false);
  spriteIndex = in.S32();
  for (float* v : {&imageIndex, &imageSpeed, &imageXScale, &imageYScale, &imageAngle, &imageAlpha}) *v = in.F32();
  imageBlend = in.U32();
  maskIndex = in.S32();
  depth = in.F32();
  preciseShape = in.Flag();
  for (float* v : {&x, &y, &xstart, &ystart, &xprevious, &yprevious, &direction, &speed, &friction,
                   &gravityDirection, &gravity, &hspeed, &vspeed}) {
    *v = in.F32();
  }
  for (int32_t* v : {&bboxLeft, &bboxRight, &bboxTop, &bboxBottom}) *v = in.S32();
  visible = in.Flag();
  solid = in.Flag();
  persistent = in.Flag();
  for (int32_t& a : alarm) a = in.S32();
  markedForDestruction = in.Flag();
  // Not saved on its own but derived: an instance saved while marked for destruction counts as
  // having had its destroy event.
  destroyEventDone = markedForDestruction;
  pathIndex = in.S32();
  for (float* v : {&pathPosition, &pathPositionPrevious, &pathSpeed, &pathScale, &pathOrientation}) *v = in.F32();
  pathEndAction = in.S32();
  pathStartX = in.F32();
  pathStartY = in.F32();
  timelineIndex = in.S32();
  for (float* v : {&timelinePrevious, &timelinePosition, &timelineSpeed}) *v = in.F32();
  timelineRunning = in.Flag();
  timelineLoop = in.Flag();
  outsideRoom = in.Flag();
  // Also not in the stream; a loaded instance counts as created already.
  created = 1;
  // One check covers all the fixed fields above, before the parts of variable length are read.
  if (!in.ok()) return false;
  if (properties && !properties->Load(in)) return false;
  // Accessors are saved without their payload: a JavaScript-mode instance
  // gets its built-in variables' accessors back.
  g_instanceAccessorHook(this);
  if (!slots) return in.ok();

  const int32_t count = in.Count(kSavedValueBytes);
  if (!in.ok()) return false;
  // A different number of slots is only a warning. With 5 saved values and 3 slots, the first 3
  // are stored and the other 2 are read and released; with 3 values and 5 slots, the last 2 slots
  // keep what they had.
  if (count != slotCount) DebugConsole->Output("WARNING! game_load variable mismatch - unpredictable results!");
  for (int32_t i = 0; i < count; ++i) {
    RValue v;
    if (!in.Value(&v)) return false;
    if (i < slotCount) {
      // The slot's old value is released before it is overwritten. The value read is released only
      // in the other branch, where no slot takes it.
      RValue_Clear(&slots[i]);
      slots[i] = v;
    } else {
      RValue_Clear(&v);
    }
  }
  return true;
}

// --- named variables ---

void CVariableList::Save(SaveWriter& out) const {
  // A first pass counts the variables that have a name, so that the count agrees with the pairs
  // written by the second pass. With three nodes, one of them without a name, it writes 2 and then
  // two pairs of name and value.
  int32_t saved = 0;
  for (const VariableNode* node = first; node; node = node->after) saved += SavedName(node) ? 1 : 0;
  out.S32(saved);
  for (const VariableNode* node = first; node; node = node->after) {
    const char* name = SavedName(node);
    if (!name) continue;
    out.Text(name);
    out.Value(&node->value);
  }
}

bool CVariableList::Load(SaveReader& in) {
  // Whatever the list held, defaults included, is dropped; only the saved variables are in it
  // afterwards.
  Reset();
  const int32_t n = in.Count(kSavedVariableBytes);
  for (int32_t i = 0; i < n && in.ok(); ++i) {
    const std::string name = in.Text();
    RValue value;
    if (!in.Value(&value)) return false;
    // Variables are saved by name and get their id looked up here. The value has been read by now
    // even if the name is unknown, so the stream stands at the next pair when this one is skipped.
    const int32_t variableId = CodeVariable_PropertyId(name.c_str());
    if (variableId < 0) {
      DebugConsole->Output("WARNING: Load game failed to find variable \"%s\"\n", name.c_str());
      RValue_Clear(&value);
      continue;
    }
    // In JavaScript mode objects keep such variables by name.
    VariableNode* node = g_javaScriptMode ? VariableNode_AllocNamed(name.c_str()) : VariableNode_Alloc(variableId);
    node->value = value;
    Add(node);
  }
  return in.ok();
}
