// The untextured shapes of the drawing functions, the current drawing colour
// and alpha, clearing, and the primitive lists built vertex by vertex. Each
// shape writes its vertices into the vertex batch; none draws by itself.
#pragma once

#include <cstdint>

// A constexpr at namespace scope is private to the source files that include it. The 3D builder
// has a capacity constant of its own, kPrimitive3DCapacity, with the same value 1001, so changing
// one leaves the other as it was.
constexpr int kPrimitiveListMax = 1001;

// The 3D builder reads this variable directly instead of going through Graphics_GetColour.
// D3D_DrawColourForVertex returns it with bit 0 cleared, so 0xFFFFFFFF reaches a 3D vertex as
// 0xFFFFFFFE. A change to the byte order here must be carried over to that code.
extern uint32_t Graphics_Colour;   // device colour 0xAARRGGBB
// The 3D builder does not read this value: the alpha of its vertices that follow the draw colour
// comes from the top byte of Graphics_Colour.
extern int Graphics_AlphaByte;

void Graphics_SetPrimitiveOffset(float x, float y);
void Graphics_SetColour(uint32_t colour);
void Graphics_SetAlpha(float alpha);
uint32_t Graphics_GetColour();
float Graphics_GetAlpha();
uint32_t Graphics_MakeColourRGB(int r, int g, int b);
void Graphics_Clear(uint32_t colour);
void Graphics_ClearAlpha(uint32_t colour, float alpha);

void Graphics_DrawPoint(float x, float y);
void Graphics_DrawPointColour(float x, float y, uint32_t c);
void Graphics_DrawLine(float x1, float y1, float x2, float y2);
void Graphics_DrawLineColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2);
void Graphics_DrawLineWidth(float x1, float y1, float x2, float y2, float w);
void Graphics_DrawLineWidthColour(float x1, float y1, float x2, float y2, float w, uint32_t c1, uint32_t c2);
void Graphics_DrawTriangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void Graphics_DrawTriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                                 uint32_t c3, bool outline);
void Graphics_DrawRectangle(float x1, float y1, float x2, float y2, bool outline);
void Graphics_DrawRectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                                  uint32_t c4, bool outline);
void Graphics_DrawCircle(float x, float y, float r, bool outline);
void Graphics_DrawCircleColour(float x, float y, float r, uint32_t c1, uint32_t c2, bool outline);
void Graphics_DrawEllipse(float x1, float y1, float x2, float y2, bool outline);
void Graphics_DrawEllipseColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, bool outline);
void Graphics_DrawEllipseGeneral(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void Graphics_DrawRoundRect(float x1, float y1, float x2, float y2, float rw, float rh, bool outline);
void Graphics_DrawRoundRectColour(float x1, float y1, float x2, float y2, float rw, float rh, uint32_t c1,
                                  uint32_t c2, bool outline);
void Graphics_DrawRoundRectGeneral(float x1, float y1, float x2, float y2, float rw, float rh, uint32_t centre,
                                   uint32_t edge, bool outline);
void Graphics_DrawArrow(float x1, float y1, float x2, float y2, float size);
void Graphics_DrawButton(float x1, float y1, float x2, float y2, bool up);
void Graphics_DrawHealthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t min,
                            uint32_t mid, uint32_t max, int direction, bool showBack, bool showBorder);

void Graphics_SetCirclePrecision(int n);
int Graphics_GetCirclePrecision();
void Graphics_InitPrimitives();

// D3D_PrimitiveBegin does not open this list; it resets a separate builder, so the two families of
// begin, vertex and end calls must not be mixed within one primitive.
void Graphics_PrimitiveBegin(int kind, int64_t texture);
void Graphics_PrimitiveVertex(float x, float y);
// The colour is unsigned here, while D3D_VertexColour takes it as int32_t and casts it before
// conversion.
void Graphics_PrimitiveVertexColour(float x, float y, uint32_t colour, float alpha);
void Graphics_PrimitiveVertexTexture(float x, float y, float u, float v);
void Graphics_PrimitiveVertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha);
void Graphics_PrimitiveEnd();
int Graphics_PrimitiveVertexCount();
