// Draws the run-time's built-in pictures: image 0 (a plain square), the
// fourteen particle shapes (1-14, 64 x 64, white with the shape in alpha),
// the built-in font's sheet (15, 256 x 128) and the start-up picture
// (16, 1024 x 1024), each as "image<n>.png" in the folder given.
//   builtin_images <folder>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "draw/builtin_font_glyphs.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Eight-bit RGBA pixels, row by row from the top. The buffer starts as all zeros, so a pixel that
// is never set stays fully transparent.
struct Picture {
  int width, height;
  std::vector<uint8_t> rgba;
  Picture(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
  // The caller has to keep x and y inside the picture, as the bounds test is in Set. In a picture
  // 64 wide, pixel (2, 1) starts at byte (64 + 2) * 4 = 264.
  uint8_t* At(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  void Set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = At(x, y);
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
  }
};

bool Save(const Picture& p, const std::string& path) {
  png_image image;
  // libpng's simplified interface wants the struct cleared and the version set before use. In the
  // write call, the first 0 asks for no conversion to 8 bits, a row stride of 0 stands for rows
  // packed without gaps, which is how Picture stores them, and nullptr fits because this format
  // has no colour map.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(p.width);
  image.height = static_cast<png_uint_32>(p.height);
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, p.rgba.data(), 0, nullptr) != 0;
}

// Clamps before scaling, so formulas that overshoot 0..1 can't wrap round in the cast. 0.5 gives
// 127.5, which lround takes to 128.
uint8_t Byte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// A white 64 x 64 shape whose alpha is f(x, y) over centred coordinates in
// -1..1.
template <typename F>
Picture Shape(F f) {
  Picture p(64, 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      // Samples lie at pixel centres: x = 0 gives -0.984375, x = 31 gives -0.015625 and x = 32
      // gives 0.015625. The middle of a shape therefore falls between two pixels, and f never gets
      // exactly 0, -1 or 1.
      const double u = (x + 0.5) / 32.0 - 1.0, v = (y + 0.5) / 32.0 - 1.0;
      p.Set(x, y, 255, 255, 255, Byte(f(u, v)));
    }
  }
  return p;
}

// A repeatable noise in 0..1 of a lattice point.
double Hash(int x, int y, int seed) {
  // The casts to uint32_t make negative coordinates and overflow wrap in a defined way, so a point
  // gives the same value on each run.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<double>((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

// Blends the hashes of the four lattice points around (u, v), first along x and then along y, so
// the noise is continuous across cells. The range -1..1 covers eight cells: u = 0.3 gives x = 5.2,
// which lies 0.2 of the way from column 5 to column 6.
double Noise(double u, double v, int seed) {
  const double x = (u + 1.0) * 4.0, y = (v + 1.0) * 4.0;
  // floor and not a plain cast, because the smoke shape passes coordinates below -1. x = -1.5 has
  // to give cell -2 and fraction 0.5; a cast would cut it to -1 and leave a fraction of -0.5,
  // outside the range the blend needs.
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  const double fx = x - ix, fy = y - iy;
  const double a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed);
  const double c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
  const double top = a + (b - a) * fx, bottom = c + (d - c) * fx;
  return top + (bottom - top) * fy;
}

// Falls from 1 to 0 as value rises from edge - width to edge, which softens an outline. Soft(0.95,
// 0.05, r) is 1 up to r = 0.90, 0.5 at 0.925 and 0 from 0.95 on.
double Soft(double edge, double width, double value) { return std::clamp((edge - value) / width, 0.0, 1.0); }

// The order of the push_back calls sets the numbers of the pictures: main places the first of
// these shapes at image 1, so inserting or moving one shifts those after it. The lambdas may
// capture r by reference because Shape has finished with them when it returns.
std::vector<Picture> ParticleShapes() {
  std::vector<Picture> shapes;
  auto r = [](double u, double v) { return std::sqrt(u * u + v * v); };
  // pixel, disk, square, line
  shapes.push_back(Shape([](double u, double v) { return std::fabs(u) < 0.07 && std::fabs(v) < 0.07 ? 1.0 : 0.0; }));
  shapes.push_back(Shape([&](double u, double v) { return Soft(0.95, 0.05, r(u, v)); }));
  shapes.push_back(Shape([](double u, double v) { return std::max(std::fabs(u), std::fabs(v)) < 0.94 ? 1.0 : 0.0; }));
  shapes.push_back(Shape([](double u, double v) { return std::fabs(v) < 0.08 && std::fabs(u) < 0.98 ? 1.0 : 0.0; }));
  // star: five points
  shapes.push_back(Shape([&](double u, double v) {
    const double a = std::atan2(v, u) + kPi / 2.0;
    // k folds the angle into five equal sectors, running from 1 at a sector's borders to 0 in its
    // middle, and the edge below follows it. a = 0 gives k = 1 and an edge of 0.38, a notch; a =
    // pi gives 2.5, fraction 0.5, k = 0 and an edge of 0.95, a tip. Adding 100 keeps the argument
    // of fmod positive, since fmod keeps the sign of its input and a can be as low as about -pi /
    // 2.
    const double k = std::fabs(std::fmod(a * 5.0 / (2.0 * kPi) + 100.0, 1.0) - 0.5) * 2.0;
    return Soft(0.38 + 0.57 * (1.0 - k), 0.05, r(u, v));
  }));
  // circle, ring, sphere
  shapes.push_back(Shape([&](double u, double v) { return std::fabs(r(u, v) - 0.88) < 0.07 ? 1.0 : 0.0; }));
  shapes.push_back(Shape([&](double u, double v) { return std::clamp(1.0 - std::fabs(r(u, v) - 0.7) / 0.25, 0.0, 1.0); }));
  shapes.push_back(Shape([&](double u, double v) { return std::clamp(1.0 - r(u, v), 0.0, 1.0); }));
  // flare: a bright middle with four rays
  shapes.push_back(Shape([&](double u, double v) {
    const double core = std::pow(std::clamp(1.0 - r(u, v), 0.0, 1.0), 3.0);
    // A ray fades to nothing 1/12 (about 0.083) from its axis and also along its length towards
    // the border. The larger of core and rays is taken, not the sum, so the result stays within 1.
    const double rays = std::max(std::clamp(1.0 - std::fabs(u) * 12.0, 0.0, 1.0) * (1.0 - std::fabs(v)),
                                 std::clamp(1.0 - std::fabs(v) * 12.0, 0.0, 1.0) * (1.0 - std::fabs(u)));
    return std::max(core, rays);
  }));
  // spark: eight thin rays
  shapes.push_back(Shape([&](double u, double v) {
    const double a = std::atan2(v, u);
    const double k = std::fabs(std::sin(a * 4.0));
    return std::clamp((1.0 - r(u, v)) * (1.0 - k * 6.0), 0.0, 1.0);
  }));
  // explosion, cloud, smoke: noisy soft blobs
  shapes.push_back(Shape([&](double u, double v) {
    // Noise moves the radius where the blob ends: with noise 0 the first factor reaches 0 at r =
    // 0.625, with noise 1 it is still 0.2 at r = 1. Soft takes that remainder down to 0 between
    // 0.9 and 1, so the outline has no hard cut.
    return std::clamp((1.0 - r(u, v)) * 1.6 - 0.6 + Noise(u, v, 1) * 0.8, 0.0, 1.0) * Soft(1.0, 0.1, r(u, v));
  }));
  shapes.push_back(Shape([&](double u, double v) {
    return std::clamp((1.0 - r(u, v)) * (0.6 + Noise(u, v, 2) * 0.8), 0.0, 1.0);
  }));
  shapes.push_back(Shape([&](double u, double v) {
    // The factor 1.5 packs twelve noise cells across the picture in place of eight, for a finer
    // grain.
    return std::clamp((1.0 - r(u, v)) * 0.8 * (0.4 + Noise(u * 1.5, v * 1.5, 3)), 0.0, 1.0);
  }));
  // snow: six arms
  shapes.push_back(Shape([&](double u, double v) {
    const double a = std::atan2(v, u);
    // The sine is zero at each multiple of 60 degrees, which gives six arms. Multiplying by the
    // radius turns the angle into a distance from the arm, so an arm keeps nearly the same width
    // along its length and doesn't widen like a wedge.
    const double arm = std::fabs(std::sin(a * 3.0)) * r(u, v);
    return arm < 0.06 && r(u, v) < 0.95 ? 1.0 : 0.0;
  }));
  return shapes;
}

// The glyphs of the built-in font: each '#' of a pattern is a 2 x 2 block of
// opaque white, drawn from the top-left of the glyph's rectangle in the font
// table moved right by the ink offset and down by one row. Patterns are five
// rows (seven with a descender).
struct GlyphPattern {
  int code;
  int inkX;
  std::vector<const char*> rows;
};

// FontSheet finds the cell by code, so the order of this list doesn't matter. The codes 127 to 136
// share one hollow box.
const GlyphPattern kGlyphs[] = {
    {33, 2, {"#", "#", "#", ".", "#"}},
    {34, 0, {"#.#", "#.#", "...", "...", "..."}},
    {35, 0, {".#.#.", "#####", ".#.#.", "#####", ".#.#."}},
    {36, 0, {".####", "#.#..", ".###.", "..#.#", "####."}},
    {37, 0, {"##..#", "##.#.", "..#..", ".#.##", "#..##"}},
    {38, 0, {".##..", "#..#.", ".##.#", "#..#.", ".##.#"}},
    {39, 0, {"#", "#", ".", ".", "."}},
    {40, 0, {".#", "#.", "#.", "#.", ".#"}},
    {41, 0, {"#.", ".#", ".#", ".#", "#."}},
    {42, 0, {".....", "#.#.#", ".###.", "#.#.#", "....."}},
    {43, 0, {"...", ".#.", "###", ".#.", "..."}},
    {44, 0, {"..", "..", "..", ".#", "#."}},
    {45, 0, {"...", "...", "###", "...", "..."}},
    {46, 0, {".", ".", ".", ".", "#"}},
    {47, 0, {"..#", "..#", ".#.", "#..", "#.."}},
    {48, 0, {".###.", "#..##", "#.#.#", "##..#", ".###."}},
    {49, 0, {".#.", "##.", ".#.", ".#.", "###"}},
    {50, 0, {"####.", "....#", ".###.", "#....", "#####"}},
    {51, 0, {"####.", "....#", ".###.", "....#", "####."}},
    {52, 0, {"#..#.", "#..#.", "#####", "...#.", "...#."}},
    {53, 0, {"#####", "#....", "####.", "....#", "####."}},
    {54, 0, {".###.", "#....", "####.", "#...#", ".###."}},
    {55, 0, {"#####", "....#", "...#.", "..#..", "..#.."}},
    {56, 0, {".###.", "#...#", ".###.", "#...#", ".###."}},
    {57, 0, {".###.", "#...#", ".####", "....#", ".###."}},
    {58, 0, {".", "#", ".", "#", "."}},
    {59, 0, {"..", ".#", "..", ".#", "#."}},
    {60, 0, {"..#", ".#.", "#..", ".#.", "..#"}},
    {61, 0, {"...", "###", "...", "###", "..."}},
    {62, 0, {"#..", ".#.", "..#", ".#.", "#.."}},
    {63, 0, {".###.", "#...#", "..##.", ".....", "..#.."}},
    {64, 0, {".####.", "#....#", "#.##.#", "#.####", ".#...."}},
    {65, 0, {".###.", "#...#", "#####", "#...#", "#...#"}},
    {66, 0, {"####.", "#...#", "####.", "#...#", "####."}},
    {67, 0, {".####", "#....", "#....", "#....", ".####"}},
    {68, 0, {"####.", "#...#", "#...#", "#...#", "####."}},
    {69, 0, {"#####", "#....", "####.", "#....", "#####"}},
    {70, 0, {"#####", "#....", "####.", "#....", "#...."}},
    {71, 0, {".####", "#....", "#..##", "#...#", ".####"}},
    {72, 0, {"#...#", "#...#", "#####", "#...#", "#...#"}},
    {73, 0, {"###", ".#.", ".#.", ".#.", "###"}},
    {74, 0, {"....#", "....#", "....#", "#...#", ".###."}},
    {75, 0, {"#...#", "#..#.", "###..", "#..#.", "#...#"}},
    {76, 0, {"#....", "#....", "#....", "#....", "#####"}},
    {77, 0, {"#...#", "##.##", "#.#.#", "#...#", "#...#"}},
    {78, 0, {"#...#", "##..#", "#.#.#", "#..##", "#...#"}},
    {79, 0, {".###.", "#...#", "#...#", "#...#", ".###."}},
    {80, 0, {"####.", "#...#", "####.", "#....", "#...."}},
    {81, 0, {".###.", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {82, 0, {"####.", "#...#", "####.", "#..#.", "#...#"}},
    {83, 0, {".####", "#....", ".###.", "....#", "####."}},
    {84, 0, {"#####", "..#..", "..#..", "..#..", "..#.."}},
    {85, 0, {"#...#", "#...#", "#...#", "#...#", ".###."}},
    {86, 0, {"#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {87, 0, {"#...#", "#...#", "#.#.#", "##.##", "#...#"}},
    {88, 0, {"#...#", ".#.#.", "..#..", ".#.#.", "#...#"}},
    {89, 0, {"#...#", ".#.#.", "..#..", "..#..", "..#.."}},
    {90, 0, {"#####", "...#.", "..#..", ".#...", "#####"}},
    {91, 0, {"##", "#.", "#.", "#.", "##"}},
    {92, 0, {"#..", "#..", ".#.", "..#", "..#"}},
    {93, 0, {"##", ".#", ".#", ".#", "##"}},
    {94, 0, {".#.", "#.#", "...", "...", "..."}},
    {95, 0, {"....", "....", "....", "....", "####"}},
    {96, 0, {"#.", ".#", "..", "..", ".."}},
    {97, 0, {"....", ".###", "#..#", "#..#", ".###"}},
    {98, 0, {"#...", "###.", "#..#", "#..#", "###."}},
    {99, 0, {"....", ".###", "#...", "#...", ".###"}},
    {100, 0, {"...#", ".###", "#..#", "#..#", ".###"}},
    {101, 0, {"....", ".##.", "####", "#...", ".###"}},
    {102, 0, {"..##", ".#..", "###.", ".#..", ".#.."}},
    {103, 0, {"....", ".###", "#..#", "#..#", ".###", "...#", "###."}},
    {104, 0, {"#...", "###.", "#..#", "#..#", "#..#"}},
    {105, 0, {"#", ".", "#", "#", "#"}},
    {106, 0, {".#", "..", ".#", ".#", ".#", ".#", "#."}},
    {107, 0, {"#...", "#..#", "###.", "#.#.", "#..#"}},
    {108, 0, {"#.", "#.", "#.", "#.", ".#"}},
    {109, 0, {".....", "##.#.", "#.#.#", "#.#.#", "#.#.#"}},
    {110, 0, {"....", "###.", "#..#", "#..#", "#..#"}},
    {111, 0, {"....", ".##.", "#..#", "#..#", ".##."}},
    {112, 0, {"....", "###.", "#..#", "#..#", "###.", "#...", "#..."}},
    {113, 0, {"....", ".###", "#..#", "#..#", ".###", "...#", "...#"}},
    {114, 0, {"....", "#.##", "##..", "#...", "#..."}},
    {115, 0, {"....", ".###", "##..", "..##", "###."}},
    {116, 0, {".#..", "####", ".#..", ".#..", "..##"}},
    {117, 0, {"....", "#..#", "#..#", "#..#", ".###"}},
    {118, 0, {".....", "#...#", "#...#", ".#.#.", "..#.."}},
    {119, 0, {".....", "#...#", "#.#.#", "#.#.#", ".#.#."}},
    {120, 0, {"....", "#..#", ".##.", ".##.", "#..#"}},
    {121, 0, {"....", "#..#", "#..#", "#..#", ".###", "...#", "###."}},
    {122, 0, {"....", "####", "..#.", ".#..", "####"}},
    {123, 0, {"..#", ".#.", "##.", ".#.", "..#"}},
    {124, 0, {"#", "#", "#", "#", "#"}},
    {125, 0, {"#..", ".#.", ".##", ".#.", "#.."}},
    {126, 0, {"....", ".#.#", "#.#.", "....", "...."}},
    {127, 0, {"######", "#....#", "#....#", "#....#", "######"}},
    {128, 0, {"######", "#....#", "#....#", "#....#", "######"}},
    {129, 0, {"######", "#....#", "#....#", "#....#", "######"}},
    {130, 0, {"######", "#....#", "#....#", "#....#", "######"}},
    {131, 0, {"######", "#....#", "#....#", "#....#", "######"}},
    {132, 0, {"######", "#....#", "#....#", "#....#", "######"}},
    {133, 0, {"######", "#....#", "#....#", "#....#", "######"}},
    {134, 0, {"######", "#....#", "#....#", "#....#", "######"}},
    {135, 0, {"######", "#....#", "#....#", "#....#", "######"}},
    {136, 0, {"######", "#....#", "#....#", "#....#", "######"}},
};

// The built-in font's sheet: the characters 33 to 136 in the rectangles of its
// glyph table, white on transparent.
Picture FontSheet() {
  Picture p(kBuiltinFontSheetWidth, kBuiltinFontSheetHeight);
  for (const GlyphPattern& g : kGlyphs) {
    // Each code in kGlyphs has to lie in the font table's range, as the index is used as it
    // stands.
    const BuiltinGlyphRow& cell = kBuiltinFontTable[g.code - kBuiltinFontFirst];
    for (size_t row = 0; row < g.rows.size(); ++row) {
      for (int col = 0; g.rows[row][col]; ++col) {
        if (g.rows[row][col] != '#') continue;
        // Row 4 starts at cell.y + 9 and fills 9 and 10, so a five-row glyph needs a cell 11 high
        // to show whole, and one with seven rows needs 15. The test below needs no lower bounds,
        // since no offset is negative.
        const int x = cell.x + g.inkX + col * 2, y = cell.y + 1 + static_cast<int>(row) * 2;
        for (int dy = 0; dy < 2; ++dy) {
          for (int dx = 0; dx < 2; ++dx) {
            // Nothing is drawn outside the glyph's own rectangle.
            if (x + dx < cell.x + cell.width && y + dy < cell.y + cell.height) {
              p.Set(x + dx, y + dy, 255, 255, 255, 255);
            }
          }
        }
      }
    }
  }
  return p;
}

// A deep blue field with a lighter middle and an emblem of rings and a
// diamond.
Picture Splash() {
  Picture p(1024, 1024);
  for (int y = 0; y < 1024; ++y) {
    for (int x = 0; x < 1024; ++x) {
      const double u = (x - 511.5) / 512.0, v = (y - 511.5) / 512.0;
      const double r = std::sqrt(u * u + v * v);
      const double glow = std::clamp(1.0 - r, 0.0, 1.0);
      double red = 0.05 + 0.10 * glow, green = 0.08 + 0.18 * glow, blue = 0.20 + 0.35 * glow;
      const double ring = std::fabs(r - 0.42);
      // This band covers r from 0.395 to 0.445, the next one 0.33 to 0.35, and the diamond stays
      // within 0.22, so the three never overlap and their order doesn't matter.
      if (ring < 0.025) red = green = blue = 0.95;
      if (std::fabs(r - 0.34) < 0.01) {
        red = 0.55;
        green = 0.80;
        blue = 1.0;
      }
      if (std::fabs(u) + std::fabs(v) < 0.22) {
        // The upper half has shade 1.0 and the lower half 0.7 + 0.3 * 0.6 = 0.88, so the diamond
        // looks lit from above.
        const double shade = 0.7 + 0.3 * (v < 0 ? 1.0 : 0.6);
        red = 1.0 * shade;
        green = 0.75 * shade;
        blue = 0.25 * shade;
      }
      p.Set(x, y, Byte(red), Byte(green), Byte(blue), 255);
    }
  }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: builtin_images <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::vector<Picture> images;
  // The index in images becomes the number in the file name, so these pushes have to stay in this
  // order.
  images.push_back(Shape([](double, double) { return 1.0; }));
  for (Picture& shape : ParticleShapes()) images.push_back(std::move(shape));
  images.push_back(FontSheet());
  images.push_back(Splash());
  for (size_t i = 0; i < images.size(); ++i) {
    const std::string path = folder + "/image" + std::to_string(i) + ".png";
    // The run stops at the first failure with exit code 1, and pictures already written stay. The
    // folder has to exist, as nothing here creates it.
    if (!Save(images[i], path)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
