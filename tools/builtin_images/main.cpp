// Draws the run-time's built-in pictures: image 0 (a plain square), the
// fourteen particle shapes (1-14, 64 x 64, white with the shape in alpha),
// the frame-statistics font sheet (15, 256 x 128) and the start-up picture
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

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Picture {
  int width, height;
  std::vector<uint8_t> rgba;
  Picture(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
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
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(p.width);
  image.height = static_cast<png_uint_32>(p.height);
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, p.rgba.data(), 0, nullptr) != 0;
}

uint8_t Byte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// A white 64 x 64 shape whose alpha is f(x, y) over centred coordinates in
// -1..1.
template <typename F>
Picture Shape(F f) {
  Picture p(64, 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const double u = (x + 0.5) / 32.0 - 1.0, v = (y + 0.5) / 32.0 - 1.0;
      p.Set(x, y, 255, 255, 255, Byte(f(u, v)));
    }
  }
  return p;
}

// A repeatable noise in 0..1 of a lattice point.
double Hash(int x, int y, int seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<double>((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

double Noise(double u, double v, int seed) {
  const double x = (u + 1.0) * 4.0, y = (v + 1.0) * 4.0;
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  const double fx = x - ix, fy = y - iy;
  const double a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed);
  const double c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
  const double top = a + (b - a) * fx, bottom = c + (d - c) * fx;
  return top + (bottom - top) * fy;
}

double Soft(double edge, double width, double value) { return std::clamp((edge - value) / width, 0.0, 1.0); }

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
    return std::clamp((1.0 - r(u, v)) * 1.6 - 0.6 + Noise(u, v, 1) * 0.8, 0.0, 1.0) * Soft(1.0, 0.1, r(u, v));
  }));
  shapes.push_back(Shape([&](double u, double v) {
    return std::clamp((1.0 - r(u, v)) * (0.6 + Noise(u, v, 2) * 0.8), 0.0, 1.0);
  }));
  shapes.push_back(Shape([&](double u, double v) {
    return std::clamp((1.0 - r(u, v)) * 0.8 * (0.4 + Noise(u * 1.5, v * 1.5, 3)), 0.0, 1.0);
  }));
  // snow: six arms
  shapes.push_back(Shape([&](double u, double v) {
    const double a = std::atan2(v, u);
    const double arm = std::fabs(std::sin(a * 3.0)) * r(u, v);
    return arm < 0.06 && r(u, v) < 0.95 ? 1.0 : 0.0;
  }));
  return shapes;
}

// 3 x 5 glyphs: five rows of three bits, top row first, for ' ' to 'Z'.
const char* const kGlyphs[] = {
    "000000000000000", "010010010000010", "101101000000000", "101111101111101",  //  !"#
    "011110010011110", "101001010100101", "010101010101011", "010010000000000",  // $%&'
    "001010010010001", "100010010010100", "000101010101000", "000010111010000",  // ()*+
    "000000000010100", "000000111000000", "000000000000010", "001001010100100",  // ,-./
    "111101101101111", "010110010010111", "111001111100111", "111001111001111",  // 0123
    "101101111001001", "111100111001111", "111100111101111", "111001001001001",  // 4567
    "111101111101111", "111101111001111", "000010000010000", "000010000010100",  // 89:;
    "001010100010001", "000111000111000", "100010001010100", "111001011000010",  // <=>?
    "010101111100011", "010101111101101", "110101110101110", "011100100100011",  // @ABC
    "110101101101110", "111100110100111", "111100110100100", "011100101101011",  // DEFG
    "101101111101101", "111010010010111", "001001001101010", "101101110101101",  // HIJK
    "100100100100111", "101111111101101", "110101101101101", "010101101101010",  // LMNO
    "110101110100100", "010101101110011", "110101110101101", "011100010001110",  // PQRS
    "111010010010010", "101101101101111", "101101101101010", "101101111111101",  // TUVW
    "101101010101101", "101101010010010", "111001010100111",                      // XYZ
};

// Characters 0-127 in a 16 x 8 grid of 16 x 16 cells, each glyph drawn in
// white at twice its size; lower case takes the upper-case shape.
Picture FontSheet() {
  Picture p(256, 128);
  for (int ch = 32; ch < 128; ++ch) {
    int g = ch;
    if (g >= 'a' && g <= 'z') g -= 32;
    if (g > 'Z') continue;
    const char* bits = kGlyphs[g - 32];
    const int cx = (ch % 16) * 16 + 5, cy = (ch / 16) * 16 + 3;
    for (int row = 0; row < 5; ++row) {
      for (int col = 0; col < 3; ++col) {
        if (bits[row * 3 + col] != '1') continue;
        for (int dy = 0; dy < 2; ++dy) {
          for (int dx = 0; dx < 2; ++dx) p.Set(cx + col * 2 + dx, cy + row * 2 + dy, 255, 255, 255, 255);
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
      if (ring < 0.025) red = green = blue = 0.95;
      if (std::fabs(r - 0.34) < 0.01) {
        red = 0.55;
        green = 0.80;
        blue = 1.0;
      }
      if (std::fabs(u) + std::fabs(v) < 0.22) {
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
  images.push_back(Shape([](double, double) { return 1.0; }));
  for (Picture& shape : ParticleShapes()) images.push_back(std::move(shape));
  images.push_back(FontSheet());
  images.push_back(Splash());
  for (size_t i = 0; i < images.size(); ++i) {
    const std::string path = folder + "/image" + std::to_string(i) + ".png";
    if (!Save(images[i], path)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
