// The "Graphic.." group of built-in script functions: the routines its
// handlers share, the display flags the group keeps, and the handlers, each
// beside the engine code of its family. InitGraphicFunctions
// (graphic_functions.cpp) registers the whole group from one ordered table.
#pragma once

#include <cstdint>

#include "gfx/textured_quad.h"

struct RValue;
class CInstance;

// The text form of argument 2 (the text of draw_text and its kin) in a new
// memory-manager block that the caller frees: whole reals as integers, other
// reals with two decimals, strings as they are.
char* Graphics_TextArgument(const RValue* args);
// What a sprite-drawing call reports for a sprite id that names no sprite.
inline constexpr char kMissingSpriteDrawMessage[] = "Trying to draw non-existing sprite.";
// Reads the image (argument 1) and the sprite (argument 0) of a sprite-drawing
// call; a negative image takes the instance's image_index rounded down. false,
// after "Trying to draw non-existing sprite.", when there is no such sprite.
bool Sprite_ReadDrawArgs(CInstance* self, const RValue* args, int32_t* sprite, int32_t* image);

// Anti-aliasing of vector sprites and its level, 0..1.
extern uint8_t VectorSprite_AAEnabled;
extern float VectorSprite_AALevel;

#define QZ_GRAPHIC_HANDLER(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)
// The same signature for a handler's definition, whatever it reads.
#define QZ_GRAPHIC_HANDLER_DEF(name)                                                                  \
  void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self,                        \
            [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

// display_functions.cpp: display modes, the main window and the mouse.
QZ_GRAPHIC_HANDLER(F_DisplayGetWidth);
QZ_GRAPHIC_HANDLER(F_DisplayGetHeight);
QZ_GRAPHIC_HANDLER(F_DisplayGetColourDepth);
QZ_GRAPHIC_HANDLER(F_DisplayGetFrequency);
QZ_GRAPHIC_HANDLER(F_DisplayGetOrientation);
QZ_GRAPHIC_HANDLER(F_DisplaySetSize);
QZ_GRAPHIC_HANDLER(F_DisplaySetColourDepth);
QZ_GRAPHIC_HANDLER(F_DisplaySetFrequency);
QZ_GRAPHIC_HANDLER(F_DisplaySetAll);
QZ_GRAPHIC_HANDLER(F_DisplayTestAll);
QZ_GRAPHIC_HANDLER(F_DisplayReset);
QZ_GRAPHIC_HANDLER(F_DisplayMouseGetX);
QZ_GRAPHIC_HANDLER(F_DisplayMouseGetY);
QZ_GRAPHIC_HANDLER(F_DisplayMouseSet);
QZ_GRAPHIC_HANDLER(F_DrawEnableDrawEvent);
QZ_GRAPHIC_HANDLER(F_DisplayGetVertexBufferMethod);
QZ_GRAPHIC_HANDLER(F_DisplayGetAlternateSync);
QZ_GRAPHIC_HANDLER(F_DisplaySetVertexBufferMethod);
QZ_GRAPHIC_HANDLER(F_DisplaySetAlternateSync);
QZ_GRAPHIC_HANDLER(F_WindowSetIgnored);
QZ_GRAPHIC_HANDLER(F_WindowGetVisible);
QZ_GRAPHIC_HANDLER(F_WindowGetNone);
QZ_GRAPHIC_HANDLER(F_WindowSetFullscreen);
QZ_GRAPHIC_HANDLER(F_WindowGetFullscreen);
QZ_GRAPHIC_HANDLER(F_WindowSetCaption);
QZ_GRAPHIC_HANDLER(F_WindowGetCaption);
QZ_GRAPHIC_HANDLER(F_WindowSetCursor);
QZ_GRAPHIC_HANDLER(F_WindowGetCursor);
QZ_GRAPHIC_HANDLER(F_WindowSetColour);
QZ_GRAPHIC_HANDLER(F_WindowGetColour);
QZ_GRAPHIC_HANDLER(F_WindowSetMinWidth);
QZ_GRAPHIC_HANDLER(F_WindowSetMaxWidth);
QZ_GRAPHIC_HANDLER(F_WindowSetMinHeight);
QZ_GRAPHIC_HANDLER(F_WindowSetMaxHeight);
QZ_GRAPHIC_HANDLER(F_WindowSetPosition);
QZ_GRAPHIC_HANDLER(F_WindowSetSize);
QZ_GRAPHIC_HANDLER(F_WindowSetRectangle);
QZ_GRAPHIC_HANDLER(F_WindowCenter);
QZ_GRAPHIC_HANDLER(F_WindowGetX);
QZ_GRAPHIC_HANDLER(F_WindowGetY);
QZ_GRAPHIC_HANDLER(F_WindowGetWidth);
QZ_GRAPHIC_HANDLER(F_WindowGetHeight);
QZ_GRAPHIC_HANDLER(F_WindowGetVisibleRects);
QZ_GRAPHIC_HANDLER(F_WindowMouseGetX);
QZ_GRAPHIC_HANDLER(F_WindowMouseGetY);
QZ_GRAPHIC_HANDLER(F_WindowMouseSet);
QZ_GRAPHIC_HANDLER(F_WindowViewMouseGetX);
QZ_GRAPHIC_HANDLER(F_WindowViewMouseGetY);
QZ_GRAPHIC_HANDLER(F_WindowViewsMouseGetX);
QZ_GRAPHIC_HANDLER(F_WindowViewsMouseGetY);

// pixel_functions.cpp: screen saving and pixel read-back.
QZ_GRAPHIC_HANDLER(F_ScreenSave);
QZ_GRAPHIC_HANDLER(F_ScreenSavePart);
QZ_GRAPHIC_HANDLER(F_DrawGetPixel);
QZ_GRAPHIC_HANDLER(F_DrawGetPixelExt);
QZ_GRAPHIC_HANDLER(F_SurfaceSave);
QZ_GRAPHIC_HANDLER(F_SurfaceSavePart);
QZ_GRAPHIC_HANDLER(F_SurfaceGetPixel);
QZ_GRAPHIC_HANDLER(F_SurfaceGetPixelExt);

// colour_functions.cpp: colour and drawing state.
QZ_GRAPHIC_HANDLER(F_DrawSetColour);
QZ_GRAPHIC_HANDLER(F_DrawSetAlpha);
QZ_GRAPHIC_HANDLER(F_DrawGetColour);
QZ_GRAPHIC_HANDLER(F_DrawGetAlpha);
QZ_GRAPHIC_HANDLER(F_MakeColourRGB);
QZ_GRAPHIC_HANDLER(F_MakeColourHSV);
QZ_GRAPHIC_HANDLER(F_ColourGetRed);
QZ_GRAPHIC_HANDLER(F_ColourGetGreen);
QZ_GRAPHIC_HANDLER(F_ColourGetBlue);
QZ_GRAPHIC_HANDLER(F_ColourGetHue);
QZ_GRAPHIC_HANDLER(F_ColourGetSaturation);
QZ_GRAPHIC_HANDLER(F_ColourGetValue);
QZ_GRAPHIC_HANDLER(F_MergeColour);
QZ_GRAPHIC_HANDLER(F_DrawSetBlendMode);
QZ_GRAPHIC_HANDLER(F_DrawSetBlendModeExt);
QZ_GRAPHIC_HANDLER(F_DrawSetColourWriteEnable);
QZ_GRAPHIC_HANDLER(F_DrawSetAlphaTest);
QZ_GRAPHIC_HANDLER(F_DrawSetAlphaTestRefValue);
QZ_GRAPHIC_HANDLER(F_DrawGetAlphaTest);
QZ_GRAPHIC_HANDLER(F_DrawGetAlphaTestRefValue);
QZ_GRAPHIC_HANDLER(F_DrawClear);
QZ_GRAPHIC_HANDLER(F_DrawClearAlpha);
QZ_GRAPHIC_HANDLER(F_ShaderEnableCornerId);
QZ_GRAPHIC_HANDLER(F_DrawEnableSwfAA);
QZ_GRAPHIC_HANDLER(F_DrawSetSwfAALevel);
QZ_GRAPHIC_HANDLER(F_DrawGetSwfAALevel);

// shape_functions.cpp: shapes, circle precision and primitives.
QZ_GRAPHIC_HANDLER(F_DrawPoint);
QZ_GRAPHIC_HANDLER(F_DrawLine);
QZ_GRAPHIC_HANDLER(F_DrawLineWidth);
QZ_GRAPHIC_HANDLER(F_DrawRectangle);
QZ_GRAPHIC_HANDLER(F_DrawRoundRect);
QZ_GRAPHIC_HANDLER(F_DrawRoundRectExt);
QZ_GRAPHIC_HANDLER(F_DrawTriangle);
QZ_GRAPHIC_HANDLER(F_DrawCircle);
QZ_GRAPHIC_HANDLER(F_DrawEllipse);
QZ_GRAPHIC_HANDLER(F_DrawArrow);
QZ_GRAPHIC_HANDLER(F_DrawButton);
QZ_GRAPHIC_HANDLER(F_DrawHealthbar);
QZ_GRAPHIC_HANDLER(F_DrawPath);
QZ_GRAPHIC_HANDLER(F_DrawPointColour);
QZ_GRAPHIC_HANDLER(F_DrawLineColour);
QZ_GRAPHIC_HANDLER(F_DrawLineWidthColour);
QZ_GRAPHIC_HANDLER(F_DrawRectangleColour);
QZ_GRAPHIC_HANDLER(F_DrawRoundRectColour);
QZ_GRAPHIC_HANDLER(F_DrawRoundRectColourExt);
QZ_GRAPHIC_HANDLER(F_DrawTriangleColour);
QZ_GRAPHIC_HANDLER(F_DrawCircleColour);
QZ_GRAPHIC_HANDLER(F_DrawEllipseColour);
QZ_GRAPHIC_HANDLER(F_DrawSetCirclePrecision);
QZ_GRAPHIC_HANDLER(F_DrawPrimitiveBegin);
QZ_GRAPHIC_HANDLER(F_DrawPrimitiveBeginTexture);
QZ_GRAPHIC_HANDLER(F_DrawPrimitiveEnd);
QZ_GRAPHIC_HANDLER(F_DrawVertex);
QZ_GRAPHIC_HANDLER(F_DrawVertexColour);
QZ_GRAPHIC_HANDLER(F_DrawVertexTexture);
QZ_GRAPHIC_HANDLER(F_DrawVertexTextureColour);

// text_functions.cpp: font and alignment, measuring and drawing text, a
// font's texture and uvs, texture sampler settings.
QZ_GRAPHIC_HANDLER(F_DrawSetFont);
QZ_GRAPHIC_HANDLER(F_DrawSetHAlign);
QZ_GRAPHIC_HANDLER(F_DrawSetVAlign);
QZ_GRAPHIC_HANDLER(F_StringWidth);
QZ_GRAPHIC_HANDLER(F_StringHeight);
QZ_GRAPHIC_HANDLER(F_StringWidthExt);
QZ_GRAPHIC_HANDLER(F_StringHeightExt);
QZ_GRAPHIC_HANDLER(F_DrawText);
QZ_GRAPHIC_HANDLER(F_DrawTextExt);
QZ_GRAPHIC_HANDLER(F_DrawTextTransformed);
QZ_GRAPHIC_HANDLER(F_DrawTextExtTransformed);
QZ_GRAPHIC_HANDLER(F_DrawTextColour);
QZ_GRAPHIC_HANDLER(F_DrawTextTransformedColour);
QZ_GRAPHIC_HANDLER(F_DrawTextExtColour);
QZ_GRAPHIC_HANDLER(F_DrawTextExtTransformedColour);
QZ_GRAPHIC_HANDLER(F_FontGetUvs);
QZ_GRAPHIC_HANDLER(F_FontGetTexture);
QZ_GRAPHIC_HANDLER(F_TextureSetInterpolation);
QZ_GRAPHIC_HANDLER(F_TextureSetInterpolationExt);
QZ_GRAPHIC_HANDLER(F_TextureSetBlending);
QZ_GRAPHIC_HANDLER(F_TextureSetRepeat);
QZ_GRAPHIC_HANDLER(F_TextureSetRepeatExt);

// sprite_draw_functions.cpp: sprite and background drawing.
QZ_GRAPHIC_HANDLER(F_DrawSelf);
QZ_GRAPHIC_HANDLER(F_DrawSprite);
QZ_GRAPHIC_HANDLER(F_DrawSpriteExt);
QZ_GRAPHIC_HANDLER(F_DrawSpritePos);
QZ_GRAPHIC_HANDLER(F_DrawSpriteStretched);
QZ_GRAPHIC_HANDLER(F_DrawSpriteStretchedExt);
QZ_GRAPHIC_HANDLER(F_DrawSpritePart);
QZ_GRAPHIC_HANDLER(F_DrawSpritePartExt);
QZ_GRAPHIC_HANDLER(F_DrawSpriteGeneral);
QZ_GRAPHIC_HANDLER(F_DrawSpriteTiled);
QZ_GRAPHIC_HANDLER(F_DrawSpriteTiledExt);
QZ_GRAPHIC_HANDLER(F_DrawBackground);
QZ_GRAPHIC_HANDLER(F_DrawBackgroundExt);
QZ_GRAPHIC_HANDLER(F_DrawBackgroundStretched);
QZ_GRAPHIC_HANDLER(F_DrawBackgroundStretchedExt);
QZ_GRAPHIC_HANDLER(F_DrawBackgroundPart);
QZ_GRAPHIC_HANDLER(F_DrawBackgroundPartExt);
QZ_GRAPHIC_HANDLER(F_DrawBackgroundGeneral);
QZ_GRAPHIC_HANDLER(F_DrawBackgroundTiled);
QZ_GRAPHIC_HANDLER(F_DrawBackgroundTiledExt);

// texture_functions.cpp: textures behind sprites and backgrounds, queries by
// handle.
// A texture handle as a pointer value.
void RValue_SetTextureHandle(RValue* result, int64_t handle);
// The uvs of a handle as an array of n reals (4 or 8): an entry's rectangle on
// its texture (then its offsets and trimmed fractions), or 0, 0, 1, 1 (0, 0,
// 1, 1) for a plain texture id or none.
void TextureUvs_Create(RValue* result, int64_t handle, int n);
QZ_GRAPHIC_HANDLER(F_SpriteGetUvs);
QZ_GRAPHIC_HANDLER(F_BackgroundGetUvs);
QZ_GRAPHIC_HANDLER(F_SpriteGetTexture);
QZ_GRAPHIC_HANDLER(F_BackgroundGetTexture);
QZ_GRAPHIC_HANDLER(F_TextureExists);
QZ_GRAPHIC_HANDLER(F_TextureGetWidth);
QZ_GRAPHIC_HANDLER(F_TextureGetHeight);
QZ_GRAPHIC_HANDLER(F_TexturePreload);
QZ_GRAPHIC_HANDLER(F_TextureSetPriority);

// surface_functions.cpp: surfaces.
QZ_GRAPHIC_HANDLER(F_SurfaceCreate);
QZ_GRAPHIC_HANDLER(F_SurfaceCreateExt);
QZ_GRAPHIC_HANDLER(F_SurfaceResize);
QZ_GRAPHIC_HANDLER(F_SurfaceFree);
QZ_GRAPHIC_HANDLER(F_SurfaceExists);
QZ_GRAPHIC_HANDLER(F_SurfaceGetWidth);
QZ_GRAPHIC_HANDLER(F_SurfaceGetHeight);
QZ_GRAPHIC_HANDLER(F_SurfaceGetTexture);
QZ_GRAPHIC_HANDLER(F_SurfaceSetTarget);
QZ_GRAPHIC_HANDLER(F_SurfaceSetTargetExt);
QZ_GRAPHIC_HANDLER(F_SurfaceResetTarget);
QZ_GRAPHIC_HANDLER(F_DrawSurface);
QZ_GRAPHIC_HANDLER(F_DrawSurfaceExt);
QZ_GRAPHIC_HANDLER(F_DrawSurfaceStretched);
QZ_GRAPHIC_HANDLER(F_DrawSurfaceStretchedExt);
QZ_GRAPHIC_HANDLER(F_DrawSurfacePart);
QZ_GRAPHIC_HANDLER(F_DrawSurfacePartExt);
QZ_GRAPHIC_HANDLER(F_DrawSurfaceGeneral);
QZ_GRAPHIC_HANDLER(F_DrawSurfaceTiled);
QZ_GRAPHIC_HANDLER(F_DrawSurfaceTiledExt);
QZ_GRAPHIC_HANDLER(F_SurfaceCopy);
QZ_GRAPHIC_HANDLER(F_SurfaceCopyPart);

// tile_functions.cpp: tiles of the current room.
QZ_GRAPHIC_HANDLER(F_TileGetX);
QZ_GRAPHIC_HANDLER(F_TileGetY);
QZ_GRAPHIC_HANDLER(F_TileGetLeft);
QZ_GRAPHIC_HANDLER(F_TileGetTop);
QZ_GRAPHIC_HANDLER(F_TileGetWidth);
QZ_GRAPHIC_HANDLER(F_TileGetHeight);
QZ_GRAPHIC_HANDLER(F_TileGetDepth);
QZ_GRAPHIC_HANDLER(F_TileGetVisible);
QZ_GRAPHIC_HANDLER(F_TileGetXScale);
QZ_GRAPHIC_HANDLER(F_TileGetYScale);
QZ_GRAPHIC_HANDLER(F_TileGetBlend);
QZ_GRAPHIC_HANDLER(F_TileGetAlpha);
QZ_GRAPHIC_HANDLER(F_TileGetBackground);
QZ_GRAPHIC_HANDLER(F_TileSetVisible);
QZ_GRAPHIC_HANDLER(F_TileSetBackground);
QZ_GRAPHIC_HANDLER(F_TileSetRegion);
QZ_GRAPHIC_HANDLER(F_TileSetPosition);
QZ_GRAPHIC_HANDLER(F_TileSetDepth);
QZ_GRAPHIC_HANDLER(F_TileSetScale);
QZ_GRAPHIC_HANDLER(F_TileSetBlend);
QZ_GRAPHIC_HANDLER(F_TileSetAlpha);
QZ_GRAPHIC_HANDLER(F_TileGetCount);
QZ_GRAPHIC_HANDLER(F_TileGetId);
QZ_GRAPHIC_HANDLER(F_TileGetIds);
QZ_GRAPHIC_HANDLER(F_TileGetIdsAtDepth);
QZ_GRAPHIC_HANDLER(F_TileAdd);
QZ_GRAPHIC_HANDLER(F_TileExists);
QZ_GRAPHIC_HANDLER(F_TileDelete);
QZ_GRAPHIC_HANDLER(F_TileLayerHide);
QZ_GRAPHIC_HANDLER(F_TileLayerShow);
QZ_GRAPHIC_HANDLER(F_TileLayerDelete);
QZ_GRAPHIC_HANDLER(F_TileLayerShift);
QZ_GRAPHIC_HANDLER(F_TileLayerFind);
QZ_GRAPHIC_HANDLER(F_TileLayerDeleteAt);
QZ_GRAPHIC_HANDLER(F_TileLayerDepth);

// skeleton_functions.cpp: skeleton sprites.
QZ_GRAPHIC_HANDLER(F_SkeletonAnimationSet);
QZ_GRAPHIC_HANDLER(F_SkeletonAnimationGet);
QZ_GRAPHIC_HANDLER(F_SkeletonAnimationMix);
QZ_GRAPHIC_HANDLER(F_SkeletonAnimationSetExt);
QZ_GRAPHIC_HANDLER(F_SkeletonAnimationGetDuration);
QZ_GRAPHIC_HANDLER(F_SkeletonAnimationClear);
QZ_GRAPHIC_HANDLER(F_SkeletonSkinSet);
QZ_GRAPHIC_HANDLER(F_SkeletonSkinGet);
QZ_GRAPHIC_HANDLER(F_SkeletonAttachmentSet);
QZ_GRAPHIC_HANDLER(F_SkeletonAttachmentGet);
QZ_GRAPHIC_HANDLER(F_SkeletonAttachmentCreate);
QZ_GRAPHIC_HANDLER(F_SkeletonCollisionDrawSet);
QZ_GRAPHIC_HANDLER(F_SkeletonBoneDataGet);
QZ_GRAPHIC_HANDLER(F_SkeletonBoneDataSet);
QZ_GRAPHIC_HANDLER(F_SkeletonBoneStateGet);
QZ_GRAPHIC_HANDLER(F_SkeletonBoneStateSet);
QZ_GRAPHIC_HANDLER(F_DrawSkeleton);
QZ_GRAPHIC_HANDLER(F_DrawSkeletonTime);
QZ_GRAPHIC_HANDLER(F_DrawSkeletonCollision);
QZ_GRAPHIC_HANDLER(F_SkeletonAnimationList);
QZ_GRAPHIC_HANDLER(F_SkeletonSkinList);
QZ_GRAPHIC_HANDLER(F_SkeletonSlotData);

// pending_functions.cpp: names whose families are not built yet. Each answers
// what its function answers when there is nothing to act on, and reports
// nothing; the registration table names them Pending_*.
QZ_GRAPHIC_HANDLER(Pending_None);
QZ_GRAPHIC_HANDLER(Pending_Zero);
QZ_GRAPHIC_HANDLER(Pending_One);
QZ_GRAPHIC_HANDLER(Pending_MinusOne);
QZ_GRAPHIC_HANDLER(Pending_EmptyText);
QZ_GRAPHIC_HANDLER(Pending_EmptyArray);
