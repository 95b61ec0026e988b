// The "Graphic.." group of built-in script functions: the routines its
// handlers share, the display flags the group keeps, and the handlers, each
// beside the engine code of its family. InitGraphicFunctions
// (graphic_functions.cpp) registers the whole group from one ordered table.
#pragma once

#include <cstdint>

#include "core/function_table.h"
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

// display_functions.cpp: display modes, the main window and the mouse.
QZ_HANDLER(F_DisplayGetWidth);
QZ_HANDLER(F_DisplayGetHeight);
QZ_HANDLER(F_DisplayGetColourDepth);
QZ_HANDLER(F_DisplayGetFrequency);
QZ_HANDLER(F_DisplayGetOrientation);
QZ_HANDLER(F_DisplaySetSize);
QZ_HANDLER(F_DisplaySetColourDepth);
QZ_HANDLER(F_DisplaySetFrequency);
QZ_HANDLER(F_DisplaySetAll);
QZ_HANDLER(F_DisplayTestAll);
QZ_HANDLER(F_DisplayReset);
QZ_HANDLER(F_DisplayMouseGetX);
QZ_HANDLER(F_DisplayMouseGetY);
QZ_HANDLER(F_DisplayMouseSet);
QZ_HANDLER(F_DrawEnableDrawEvent);
QZ_HANDLER(F_DisplayGetVertexBufferMethod);
QZ_HANDLER(F_DisplayGetAlternateSync);
QZ_HANDLER(F_DisplaySetVertexBufferMethod);
QZ_HANDLER(F_DisplaySetAlternateSync);
QZ_HANDLER(F_WindowSetIgnored);
QZ_HANDLER(F_WindowGetVisible);
QZ_HANDLER(F_WindowGetNone);
QZ_HANDLER(F_WindowSetFullscreen);
QZ_HANDLER(F_WindowGetFullscreen);
QZ_HANDLER(F_WindowSetCaption);
QZ_HANDLER(F_WindowGetCaption);
QZ_HANDLER(F_WindowSetCursor);
QZ_HANDLER(F_WindowGetCursor);
QZ_HANDLER(F_WindowSetColour);
QZ_HANDLER(F_WindowGetColour);
QZ_HANDLER(F_WindowSetMinWidth);
QZ_HANDLER(F_WindowSetMaxWidth);
QZ_HANDLER(F_WindowSetMinHeight);
QZ_HANDLER(F_WindowSetMaxHeight);
QZ_HANDLER(F_WindowSetPosition);
QZ_HANDLER(F_WindowSetSize);
QZ_HANDLER(F_WindowSetRectangle);
QZ_HANDLER(F_WindowCenter);
QZ_HANDLER(F_WindowGetX);
QZ_HANDLER(F_WindowGetY);
QZ_HANDLER(F_WindowGetWidth);
QZ_HANDLER(F_WindowGetHeight);
QZ_HANDLER(F_WindowGetVisibleRects);
QZ_HANDLER(F_WindowMouseGetX);
QZ_HANDLER(F_WindowMouseGetY);
QZ_HANDLER(F_WindowMouseSet);
QZ_HANDLER(F_WindowViewMouseGetX);
QZ_HANDLER(F_WindowViewMouseGetY);
QZ_HANDLER(F_WindowViewsMouseGetX);
QZ_HANDLER(F_WindowViewsMouseGetY);

// pixel_functions.cpp: screen saving and pixel read-back.
QZ_HANDLER(F_ScreenSave);
QZ_HANDLER(F_ScreenSavePart);
QZ_HANDLER(F_DrawGetPixel);
QZ_HANDLER(F_DrawGetPixelExt);
QZ_HANDLER(F_SurfaceSave);
QZ_HANDLER(F_SurfaceSavePart);
QZ_HANDLER(F_SurfaceGetPixel);
QZ_HANDLER(F_SurfaceGetPixelExt);

// colour_functions.cpp: colour and drawing state.
QZ_HANDLER(F_DrawSetColour);
QZ_HANDLER(F_DrawSetAlpha);
QZ_HANDLER(F_DrawGetColour);
QZ_HANDLER(F_DrawGetAlpha);
QZ_HANDLER(F_MakeColourRGB);
QZ_HANDLER(F_MakeColourHSV);
QZ_HANDLER(F_ColourGetRed);
QZ_HANDLER(F_ColourGetGreen);
QZ_HANDLER(F_ColourGetBlue);
QZ_HANDLER(F_ColourGetHue);
QZ_HANDLER(F_ColourGetSaturation);
QZ_HANDLER(F_ColourGetValue);
QZ_HANDLER(F_MergeColour);
QZ_HANDLER(F_DrawSetBlendMode);
QZ_HANDLER(F_DrawSetBlendModeExt);
QZ_HANDLER(F_DrawSetColourWriteEnable);
QZ_HANDLER(F_DrawSetAlphaTest);
QZ_HANDLER(F_DrawSetAlphaTestRefValue);
QZ_HANDLER(F_DrawGetAlphaTest);
QZ_HANDLER(F_DrawGetAlphaTestRefValue);
QZ_HANDLER(F_DrawClear);
QZ_HANDLER(F_DrawClearAlpha);
QZ_HANDLER(F_ShaderEnableCornerId);
QZ_HANDLER(F_DrawEnableSwfAA);
QZ_HANDLER(F_DrawSetSwfAALevel);
QZ_HANDLER(F_DrawGetSwfAALevel);

// shape_functions.cpp: shapes, circle precision and primitives.
QZ_HANDLER(F_DrawPoint);
QZ_HANDLER(F_DrawLine);
QZ_HANDLER(F_DrawLineWidth);
QZ_HANDLER(F_DrawRectangle);
QZ_HANDLER(F_DrawRoundRect);
QZ_HANDLER(F_DrawRoundRectExt);
QZ_HANDLER(F_DrawTriangle);
QZ_HANDLER(F_DrawCircle);
QZ_HANDLER(F_DrawEllipse);
QZ_HANDLER(F_DrawArrow);
QZ_HANDLER(F_DrawButton);
QZ_HANDLER(F_DrawHealthbar);
QZ_HANDLER(F_DrawPath);
QZ_HANDLER(F_DrawPointColour);
QZ_HANDLER(F_DrawLineColour);
QZ_HANDLER(F_DrawLineWidthColour);
QZ_HANDLER(F_DrawRectangleColour);
QZ_HANDLER(F_DrawRoundRectColour);
QZ_HANDLER(F_DrawRoundRectColourExt);
QZ_HANDLER(F_DrawTriangleColour);
QZ_HANDLER(F_DrawCircleColour);
QZ_HANDLER(F_DrawEllipseColour);
QZ_HANDLER(F_DrawSetCirclePrecision);
QZ_HANDLER(F_DrawPrimitiveBegin);
QZ_HANDLER(F_DrawPrimitiveBeginTexture);
QZ_HANDLER(F_DrawPrimitiveEnd);
QZ_HANDLER(F_DrawVertex);
QZ_HANDLER(F_DrawVertexColour);
QZ_HANDLER(F_DrawVertexTexture);
QZ_HANDLER(F_DrawVertexTextureColour);

// text_functions.cpp: font and alignment, measuring and drawing text, a
// font's texture and uvs, texture sampler settings.
QZ_HANDLER(F_DrawSetFont);
QZ_HANDLER(F_DrawSetHAlign);
QZ_HANDLER(F_DrawSetVAlign);
QZ_HANDLER(F_StringWidth);
QZ_HANDLER(F_StringHeight);
QZ_HANDLER(F_StringWidthExt);
QZ_HANDLER(F_StringHeightExt);
QZ_HANDLER(F_DrawText);
QZ_HANDLER(F_DrawTextExt);
QZ_HANDLER(F_DrawTextTransformed);
QZ_HANDLER(F_DrawTextExtTransformed);
QZ_HANDLER(F_DrawTextColour);
QZ_HANDLER(F_DrawTextTransformedColour);
QZ_HANDLER(F_DrawTextExtColour);
QZ_HANDLER(F_DrawTextExtTransformedColour);
QZ_HANDLER(F_FontGetUvs);
QZ_HANDLER(F_FontGetTexture);
QZ_HANDLER(F_TextureSetInterpolation);
QZ_HANDLER(F_TextureSetInterpolationExt);
QZ_HANDLER(F_TextureSetBlending);
QZ_HANDLER(F_TextureSetRepeat);
QZ_HANDLER(F_TextureSetRepeatExt);

// sprite_draw_functions.cpp: sprite and background drawing.
QZ_HANDLER(F_DrawSelf);
QZ_HANDLER(F_DrawSprite);
QZ_HANDLER(F_DrawSpriteExt);
QZ_HANDLER(F_DrawSpritePos);
QZ_HANDLER(F_DrawSpriteStretched);
QZ_HANDLER(F_DrawSpriteStretchedExt);
QZ_HANDLER(F_DrawSpritePart);
QZ_HANDLER(F_DrawSpritePartExt);
QZ_HANDLER(F_DrawSpriteGeneral);
QZ_HANDLER(F_DrawSpriteTiled);
QZ_HANDLER(F_DrawSpriteTiledExt);
QZ_HANDLER(F_DrawBackground);
QZ_HANDLER(F_DrawBackgroundExt);
QZ_HANDLER(F_DrawBackgroundStretched);
QZ_HANDLER(F_DrawBackgroundStretchedExt);
QZ_HANDLER(F_DrawBackgroundPart);
QZ_HANDLER(F_DrawBackgroundPartExt);
QZ_HANDLER(F_DrawBackgroundGeneral);
QZ_HANDLER(F_DrawBackgroundTiled);
QZ_HANDLER(F_DrawBackgroundTiledExt);

// texture_functions.cpp: textures behind sprites and backgrounds, queries by
// handle.
// A texture handle as a pointer value.
void RValue_SetTextureHandle(RValue* result, int64_t handle);
// The uvs of a handle as an array of n reals (4 or 8): an entry's rectangle on
// its texture (then its offsets and trimmed fractions), or 0, 0, 1, 1 (0, 0,
// 1, 1) for a plain texture id or none.
void TextureUvs_Create(RValue* result, int64_t handle, int n);
QZ_HANDLER(F_SpriteGetUvs);
QZ_HANDLER(F_BackgroundGetUvs);
QZ_HANDLER(F_SpriteGetTexture);
QZ_HANDLER(F_BackgroundGetTexture);
QZ_HANDLER(F_TextureExists);
QZ_HANDLER(F_TextureGetWidth);
QZ_HANDLER(F_TextureGetHeight);
QZ_HANDLER(F_TexturePreload);
QZ_HANDLER(F_TextureSetPriority);

// surface_functions.cpp: surfaces.
QZ_HANDLER(F_SurfaceCreate);
QZ_HANDLER(F_SurfaceCreateExt);
QZ_HANDLER(F_SurfaceResize);
QZ_HANDLER(F_SurfaceFree);
QZ_HANDLER(F_SurfaceExists);
QZ_HANDLER(F_SurfaceGetWidth);
QZ_HANDLER(F_SurfaceGetHeight);
QZ_HANDLER(F_SurfaceGetTexture);
QZ_HANDLER(F_SurfaceSetTarget);
QZ_HANDLER(F_SurfaceSetTargetExt);
QZ_HANDLER(F_SurfaceResetTarget);
QZ_HANDLER(F_DrawSurface);
QZ_HANDLER(F_DrawSurfaceExt);
QZ_HANDLER(F_DrawSurfaceStretched);
QZ_HANDLER(F_DrawSurfaceStretchedExt);
QZ_HANDLER(F_DrawSurfacePart);
QZ_HANDLER(F_DrawSurfacePartExt);
QZ_HANDLER(F_DrawSurfaceGeneral);
QZ_HANDLER(F_DrawSurfaceTiled);
QZ_HANDLER(F_DrawSurfaceTiledExt);
QZ_HANDLER(F_SurfaceCopy);
QZ_HANDLER(F_SurfaceCopyPart);

// tile_functions.cpp: tiles of the current room.
QZ_HANDLER(F_TileGetX);
QZ_HANDLER(F_TileGetY);
QZ_HANDLER(F_TileGetLeft);
QZ_HANDLER(F_TileGetTop);
QZ_HANDLER(F_TileGetWidth);
QZ_HANDLER(F_TileGetHeight);
QZ_HANDLER(F_TileGetDepth);
QZ_HANDLER(F_TileGetVisible);
QZ_HANDLER(F_TileGetXScale);
QZ_HANDLER(F_TileGetYScale);
QZ_HANDLER(F_TileGetBlend);
QZ_HANDLER(F_TileGetAlpha);
QZ_HANDLER(F_TileGetBackground);
QZ_HANDLER(F_TileSetVisible);
QZ_HANDLER(F_TileSetBackground);
QZ_HANDLER(F_TileSetRegion);
QZ_HANDLER(F_TileSetPosition);
QZ_HANDLER(F_TileSetDepth);
QZ_HANDLER(F_TileSetScale);
QZ_HANDLER(F_TileSetBlend);
QZ_HANDLER(F_TileSetAlpha);
QZ_HANDLER(F_TileGetCount);
QZ_HANDLER(F_TileGetId);
QZ_HANDLER(F_TileGetIds);
QZ_HANDLER(F_TileGetIdsAtDepth);
QZ_HANDLER(F_TileAdd);
QZ_HANDLER(F_TileExists);
QZ_HANDLER(F_TileDelete);
QZ_HANDLER(F_TileLayerHide);
QZ_HANDLER(F_TileLayerShow);
QZ_HANDLER(F_TileLayerDelete);
QZ_HANDLER(F_TileLayerShift);
QZ_HANDLER(F_TileLayerFind);
QZ_HANDLER(F_TileLayerDeleteAt);
QZ_HANDLER(F_TileLayerDepth);

// skeleton_functions.cpp: skeleton sprites.
QZ_HANDLER(F_SkeletonAnimationSet);
QZ_HANDLER(F_SkeletonAnimationGet);
QZ_HANDLER(F_SkeletonAnimationMix);
QZ_HANDLER(F_SkeletonAnimationSetExt);
QZ_HANDLER(F_SkeletonAnimationGetDuration);
QZ_HANDLER(F_SkeletonAnimationClear);
QZ_HANDLER(F_SkeletonSkinSet);
QZ_HANDLER(F_SkeletonSkinGet);
QZ_HANDLER(F_SkeletonAttachmentSet);
QZ_HANDLER(F_SkeletonAttachmentGet);
QZ_HANDLER(F_SkeletonAttachmentCreate);
QZ_HANDLER(F_SkeletonCollisionDrawSet);
QZ_HANDLER(F_SkeletonBoneDataGet);
QZ_HANDLER(F_SkeletonBoneDataSet);
QZ_HANDLER(F_SkeletonBoneStateGet);
QZ_HANDLER(F_SkeletonBoneStateSet);
QZ_HANDLER(F_DrawSkeleton);
QZ_HANDLER(F_DrawSkeletonTime);
QZ_HANDLER(F_DrawSkeletonCollision);
QZ_HANDLER(F_SkeletonAnimationList);
QZ_HANDLER(F_SkeletonSkinList);
QZ_HANDLER(F_SkeletonSlotData);

// pending_functions.cpp: names whose families are not built yet. Each answers
// what its function answers when there is nothing to act on, and reports
// nothing; the registration table names them Pending_*.
QZ_HANDLER(Pending_None);
QZ_HANDLER(Pending_Zero);
QZ_HANDLER(Pending_One);
QZ_HANDLER(Pending_MinusOne);
QZ_HANDLER(Pending_EmptyText);
QZ_HANDLER(Pending_EmptyArray);
