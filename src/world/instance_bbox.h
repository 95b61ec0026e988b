// An instance's integer bounding box, from its mask sprite, position, scale
// and angle; recomputed lazily behind the instance's dirty flag.
#pragma once

class CInstance;
class CSpriteShape;

// Brings the box up to date and clears the dirty flag.
void Compute_BoundingBox(CInstance* inst);
// Compute_BoundingBox when the box is dirty.
void Instance_UpdateBoundingBox(CInstance* inst);
// The sprite whose frames shape the instance: mask_index when it is 0 or
// more, else sprite_index; null when that names no sprite.
const CSpriteShape* Instance_MaskSprite(const CInstance* inst);
