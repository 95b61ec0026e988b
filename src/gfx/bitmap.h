// Pictures on the CPU side. `TBitmap` holds a picture in the layout of a BMP
// file (read from BMP bytes, or filled through Lock); `BitmapLoader` hands
// out 32-bit pictures that the decoders made; `CBitmap32` is the working form,
// plain 32-bit pixels (the little-endian word 0xAARRGGBB: bytes blue, green,
// red, alpha; rows of width pixels, top row first), from which textures and
// masks are made. Script colours are 0x00BBGGRR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Format codes by bits per pixel: 1 -> 1, 4 -> 2, 8 -> 3, 15 -> 4, 16 -> 5,
// 24 -> 6, anything else (32) -> 7.
constexpr int kBitmapFormat8 = 3;
constexpr int kBitmapFormat24 = 6;
constexpr int kBitmapFormat32 = 7;

class IBitmap {
 public:
  virtual ~IBitmap() = default;
  // Reads a BMP file; anything that is not a sound BMP leaves the bitmap
  // empty.
  virtual void LoadFromStream(const uint8_t* data, size_t size) = 0;
  virtual void SetWidth(int32_t width) = 0;
  virtual int32_t GetWidth() const = 0;
  virtual void SetHeight(int32_t height) = 0;
  virtual int32_t GetHeight() const = 0;
  virtual void SetFormat(int format) = 0;
  virtual int GetFormat() const = 0;
  // The address of a row (allocating the pixels, zero-filled, on first use)
  // and the bytes between rows; null when the size cannot be held.
  virtual uint8_t* Lock(int32_t row, uint8_t** rowAddress, int32_t* pitch) = 0;
  virtual void Unlock(uint8_t* address) = 0;
  virtual void CopyFrom(const IBitmap& other) = 0;
  virtual void FreePixels() = 0;
  virtual uint32_t GetTag() const = 0;
  // Takes a 32-bit block in the loader layout; returns the height.
  virtual int32_t TakeBlock(uint8_t* block, size_t size) = 0;
};

class TBitmap : public IBitmap {
 public:
  TBitmap() = default;
  ~TBitmap() override;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  void LoadFromStream(const uint8_t* data, size_t size) override;
  void SetWidth(int32_t width) override;
  int32_t GetWidth() const override { return width_; }
  void SetHeight(int32_t height) override;
  int32_t GetHeight() const override { return height_; }
  void SetFormat(int format) override;
  int GetFormat() const override { return format_; }
  uint8_t* Lock(int32_t row, uint8_t** rowAddress, int32_t* pitch) override;
  void Unlock(uint8_t*) override {}
  void CopyFrom(const IBitmap& other) override;
  void FreePixels() override;
  uint32_t GetTag() const override { return 0; }
  int32_t TakeBlock(uint8_t* block, size_t size) override;

  int32_t Pitch() const { return pitch_; }
  bool HasPixels() const { return block_ != nullptr; }

 private:
  void UpdatePitch();
  // Reads the header of the block and checks the pixels against its size.
  bool ReadHeader();
  bool ExpandPalette(const uint8_t* palette, uint32_t paletteEntries);

  uint8_t* block_ = nullptr;
  size_t blockSize_ = 0;
  uint8_t* pixels_ = nullptr;
  int format_ = kBitmapFormat32;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t pitch_ = 0;
};

class IBitmapLoader {
 public:
  virtual ~IBitmapLoader() = default;
  virtual bool HasFrames() const = 0;
  virtual int GetCount() const = 0;
  // A new bitmap the caller deletes; null past the count.
  virtual IBitmap* GetBitmap(int index) const = 0;
};

class BitmapLoader : public IBitmapLoader {
 public:
  // A copy of width x height 32-bit pixels.
  BitmapLoader(const void* pixels, int32_t width, int32_t height);
  ~BitmapLoader() override;
  BitmapLoader(const BitmapLoader&) = delete;
  BitmapLoader& operator=(const BitmapLoader&) = delete;
  bool HasFrames() const override { return false; }
  int GetCount() const override { return block_ ? 1 : 0; }
  IBitmap* GetBitmap(int index) const override;

 private:
  uint8_t* block_ = nullptr;
  size_t size_ = 0;
};

IBitmap* TBitmap_Create();
// A BMP file of 8, 24 or 32 bits a pixel as 32-bit pixels (bytes blue, green,
// red, alpha; rows top first). 24-bit files are opaque; so are 32-bit files
// whose alpha bytes are all 0, as writers that keep no alpha leave them.
bool BMP_Decode(const uint8_t* data, size_t size, std::vector<uint8_t>* bgra, int* width, int* height);
// Null when the size is outside the decoders' limits.
IBitmapLoader* BitmapLoader_Create(const void* pixels, int32_t width, int32_t height);

// Each 8-bit channel of two script colours mixed at t, rounded to the nearest
// (ties to even); the top byte is 0.
uint32_t Colour_Lerp(uint32_t a, uint32_t b, double t);

class CBitmap32 {
 public:
  CBitmap32() = default;
  // Width and height raised to at least 1, filled with an opaque script colour.
  CBitmap32(int32_t width, int32_t height, uint32_t colour);
  CBitmap32(const CBitmap32& other);
  // The rectangle of other; invalid when it does not lie inside.
  CBitmap32(const CBitmap32& other, int32_t x, int32_t y, int32_t width, int32_t height);
  // From a 24- or 32-bit bitmap made opaque, or with keepAlpha a 32-bit one
  // as it is; then the background removal and edge smoothing.
  CBitmap32(const IBitmap& bitmap, bool removeBackground, bool smooth, bool keepAlpha = false);
  // A gradient of two script colours; kind 0..5.
  CBitmap32(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int kind);
  virtual ~CBitmap32();
  CBitmap32& operator=(const CBitmap32& other);

  bool IsValid() const { return valid_; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  uint32_t GetSize() const { return size_; }
  uint32_t* GetPixels() const { return pixels_; }
  // The pixel at (x, y); 0 (transparent) outside the bitmap.
  uint32_t At(int32_t x, int32_t y) const {
    if (!valid_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
  }
  void Stretch(int32_t width, int32_t height);
  void SetAlphaFromBitmap(const CBitmap32& other);
  // {left, top, right, bottom} of the pixels with alpha; all 0 for an invalid
  // bitmap, {width - 1, height - 1, 0, 0} when every pixel is transparent.
  void GetBoundingBox(int32_t box[4]) const;
  // A new 32-bit bitmap whose bytes are red, green, blue, alpha (for the image
  // writers); null when invalid.
  TBitmap* CreateBitmap() const;
  void RemoveBackground();
  void BleedColours();
  void SmoothEdges();

 private:
  void Allocate(int32_t width, int32_t height);
  void Release();

  bool valid_ = false;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint32_t size_ = 0;
  uint32_t* pixels_ = nullptr;
};
