// Conversions between the colour forms: the script colour 0x00BBGGRR, the
// device colour 0xAARRGGBB, alpha as a fraction or a byte, and hue,
// saturation and value as bytes.
#pragma once

#include <cstdint>

struct ColourTriple {
  uint8_t b[3];
};

int Colour_UnitToByte(float a);
uint32_t Colour_ToARGBAlphaByte(uint32_t colour, int alphaByte);
// Alpha as a fraction, truncated to a byte and clamped.
uint32_t Colour_ToARGB(uint32_t colour, double alpha);
uint32_t Colour_SetAlphaByte(uint32_t colour, int alphaByte);
uint32_t Colour_Lerp(uint32_t c1, uint32_t c2, float t);
uint32_t Colour_Merge(uint32_t c1, uint32_t c2, float t);
void Colour_SetBGR(ColourTriple* triple, uint8_t a, uint8_t b, uint8_t c);
void Colour_SetRGB(ColourTriple* triple, uint8_t a, uint8_t b, uint8_t c);
uint32_t Colour_PackRGB(const ColourTriple& triple);
ColourTriple Colour_RGBToHSV(uint8_t red, uint8_t green, uint8_t blue);
ColourTriple Colour_HSVToRGB(uint8_t hue, uint8_t saturation, uint8_t value);
ColourTriple Colour_GetHSV(uint32_t colour);
uint32_t Colour_FromHSV(const ColourTriple& hsv);
