/*
 * Converts colours between packed words, alpha values and byte triples, and blends two colours
 * channel by channel. The functions are pure apart from the two setters, which write into the
 * caller's triple. Script colours hold red in the low byte and device colours hold it in bits 16
 * to 23, so the byte order matters when results are passed on. Rounding differs too: some
 * conversions truncate and others go to the nearest byte.
 */
#include "gfx/colour.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounds to nearest, so 0.5 gives 128, where Colour_UnitToByte truncates to 127.
uint8_t ToByte(float unit) {
  const int v = static_cast<int>(unit * 255.0f + 0.5f);
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Works on the low three bytes, so the top byte of the result is 0. Expects t from 0 to 1: beyond
// that a channel can leave the byte range and the mask wraps it.
uint32_t Blend(uint32_t c1, uint32_t c2, float t, bool merge) {
  uint32_t result = 0;
  const float inverse = 1.0f - t;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const float b1 = static_cast<float>((c1 >> shift) & 0xFF);
    const float b2 = static_cast<float>((c2 >> shift) & 0xFF);
    const double v = merge ? static_cast<double>(b1 * inverse) + static_cast<double>(b2 * t)
                           : static_cast<double>(b2 * t) + static_cast<double>(b1 * (1.0f - t));
    // Blending 0 and 255 at t 0.5 gives 127.5 and so 128; 0 and 1 give 0.5 and so 0.
    const long rounded = std::lrint(v);  // to nearest, ties to even
    result |= (static_cast<uint32_t>(rounded) & 0xFF) << shift;
  }
  return result;
}

}  // namespace

int Colour_UnitToByte(float a) {
  if (a > 1.0f) a = 1.0f;
  // The negated test also catches NaN, which would fail a plain a < 0 test and reach the cast.
  if (!(a >= 0.0f)) a = 0.0f;
  return static_cast<int>(a * 255.0f);
}

uint32_t Colour_ToARGBAlphaByte(uint32_t colour, int alphaByte) {
  return static_cast<uint32_t>(alphaByte & 0xFF) << 24 | (colour & 0xFF) << 16 | (colour & 0xFF00) |
         ((colour >> 16) & 0xFF);
}

uint32_t Colour_ToARGB(uint32_t colour, double alpha) {
  // Clamped before the conversion: a huge alpha never meets an integer
  // conversion it does not fit.
  const double scaled = alpha * 255.0;
  // Alpha 0.5 scales to 127.5 and gives 127; NaN fails the first comparison and gives 0.
  const int a = !(scaled >= 0.0) ? 0 : scaled >= 255.0 ? 255 : static_cast<int>(scaled);
  return Colour_ToARGBAlphaByte(colour, a);
}

// Unlike Colour_ToARGBAlphaByte, leaves red and blue where they are.
uint32_t Colour_SetAlphaByte(uint32_t colour, int alphaByte) {
  return (colour & 0x00FFFFFF) | static_cast<uint32_t>(alphaByte & 0xFF) << 24;
}

uint32_t Colour_Lerp(uint32_t c1, uint32_t c2, float t) { return Blend(c1, c2, t, false); }
uint32_t Colour_Merge(uint32_t c1, uint32_t c2, float t) { return Blend(c1, c2, t, true); }

void Colour_SetBGR(ColourTriple* triple, uint8_t a, uint8_t b, uint8_t c) {
  triple->b[0] = c;
  triple->b[1] = b;
  triple->b[2] = a;
}

void Colour_SetRGB(ColourTriple* triple, uint8_t a, uint8_t b, uint8_t c) {
  triple->b[0] = a;
  triple->b[1] = b;
  triple->b[2] = c;
}

// Puts b[0] in the high byte, the reverse of Colour_FromHSV.
uint32_t Colour_PackRGB(const ColourTriple& t) {
  return static_cast<uint32_t>(t.b[0]) << 16 | static_cast<uint32_t>(t.b[1]) << 8 | t.b[2];
}

ColourTriple Colour_RGBToHSV(uint8_t red, uint8_t green, uint8_t blue) {
  const float r = red / 255.0f, g = green / 255.0f, b = blue / 255.0f;
  const float max = std::max({r, g, b});
  const float min = std::min({r, g, b});
  const float v = max;
  float s = 0.0f, h = 0.0f;
  if (max != 0.0f) {
    const float delta = max - min;
    s = delta / max;
    // A grey has delta 0, so hue stays 0 and the divisions by delta are not reached.
    if (s != 0.0f) {
      if (r == max) {
        h = (g - b) * 60.0f / delta;
      } else if (g == max) {
        h = (b - r) * 60.0f / delta + 120.0f;
      } else {
        h = (r - g) * 60.0f / delta + 240.0f;
      }
      // Only the red branch can go negative, when blue exceeds green.
      if (h < 0.0f) h += 360.0f;
    }
  }
  ColourTriple out;
  // The circle is scaled to a byte: pure blue is 240 degrees and gives 170.
  out.b[0] = static_cast<uint8_t>(std::clamp(static_cast<int>(h * 255.0f / 360.0f + 0.5f), 0, 255));
  out.b[1] = ToByte(s);
  out.b[2] = ToByte(v);
  return out;
}

ColourTriple Colour_HSVToRGB(uint8_t hue, uint8_t saturation, uint8_t value) {
  float h = hue * 360.0f / 255.0f;
  // Hue 255 is a full circle. Unwrapped, it would fall into the default case with f at 0 and turn
  // red into magenta.
  if (h == 360.0f) h = 0.0f;
  const float s = saturation / 255.0f;
  const float v = value / 255.0f;
  float r, g, b;
  if (s == 0.0f) {
    r = g = b = v;
  } else {
    const float hh = h / 60.0f;
    // The sector of 60 degrees: hue 85 is 120 degrees, so i is 2 and f is 0, which at full
    // saturation and value gives pure green.
    const int i = static_cast<int>(hh);
    const float f = hh - static_cast<float>(i);
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    switch (i) {
      case 0: r = v; g = t; b = p; break;
      case 1: r = q; g = v; b = p; break;
      case 2: r = p; g = v; b = t; break;
      case 3: r = p; g = q; b = v; break;
      case 4: r = t; g = p; b = v; break;
      default: r = v; g = p; b = q; break;
    }
  }
  ColourTriple out;
  out.b[0] = ToByte(r);
  out.b[1] = ToByte(g);
  out.b[2] = ToByte(b);
  return out;
}

ColourTriple Colour_GetHSV(uint32_t colour) {
  return Colour_RGBToHSV(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

uint32_t Colour_FromHSV(const ColourTriple& hsv) {
  const ColourTriple rgb = Colour_HSVToRGB(hsv.b[0], hsv.b[1], hsv.b[2]);
  return static_cast<uint32_t>(rgb.b[0]) | static_cast<uint32_t>(rgb.b[1]) << 8 | static_cast<uint32_t>(rgb.b[2]) << 16;
}
