/*
 * Decodes the embedded pictures for cairo and the window manager. LoadPicture tells a BMP by its
 * first two bytes and hands everything else to cairo as PNG. LoadIconSizes walks the directory of
 * an icon file and shares the bitmap decoder with the BMP path, because an icon image is a bitmap
 * without a file header.
 */
#include "platform/posix/pictures.h"

#include "base/byte_reader.h"
#include "platform/posix/embedded_pictures.h"

namespace tolven {
namespace {

struct Bitmap {
  uint32_t width;
  uint32_t height;
  std::vector<uint32_t> pixels;  // ARGB, from the top
};

// An uncompressed bitmap of 24 or 32 bits, from its info header on. An icon counts its rows twice,
// since a mask follows them.
Bitmap ReadBitmap(ByteReader reader, uint32_t layers) {
  constexpr size_t kHeaderFieldsRead = 16;
  const uint32_t headerSize = reader.LittleEndian32();
  // Braces evaluate from left to right, so the width is read before the height. An icon of 32 rows
  // states 64, and two layers bring that back to 32.
  Bitmap bitmap{reader.LittleEndian32(), reader.LittleEndian32() / layers, {}};
  reader.Skip(sizeof(uint16_t));  // planes
  const size_t pixelSize = reader.LittleEndian16() / 8;
  reader.Skip(headerSize - kHeaderFieldsRead);

  // Pixels of 24 bits have no alpha and are made opaque; those of 32 bits bring their own.
  const uint32_t alpha = pixelSize == 3 ? 0xFF000000 : 0;
  // Rows are padded to four bytes: 5 pixels of 3 bytes are 15, stored as 16.
  const size_t rowSize = (bitmap.width * pixelSize + 3) / 4 * 4;
  bitmap.pixels.resize(size_t{bitmap.width} * bitmap.height);
  // The file starts with the bottom row, so the first row read goes to the end of the picture.
  for (size_t y = bitmap.height; y-- > 0;) {
    ByteReader row(reader.Take(rowSize));
    for (uint32_t& pixel : std::span(bitmap.pixels).subspan(y * bitmap.width, bitmap.width)) {
      pixel = alpha | FromLittleEndian(row.Take(pixelSize));
    }
  }
  return bitmap;
}

Surface ReadBmp(ByteReader file) {
  constexpr size_t kFileHeaderSize = 14;
  file.Skip(kFileHeaderSize);
  const Bitmap bitmap = ReadBitmap(file, 1);
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(bitmap.width),
                                             static_cast<int>(bitmap.height)));
  auto* pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface.get()));
  Require(pixels != nullptr, CKR_HOST_MEMORY);
  // One copy is enough, as cairo puts no padding between rows of four-byte pixels.
  std::ranges::copy(bitmap.pixels, pixels);
  // Cairo must be told of pixels that were written without it.
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

Surface ReadPng(ByteReader file) {
  const auto read = [](void* source, uint8_t* buffer, unsigned length) noexcept {
    const ByteView piece = static_cast<ByteReader*>(source)->TakeAtMost(length);
    std::ranges::copy(piece, buffer);
    // Cairo needs exactly the length it asked for, so a file that ends early is a read error.
    return piece.size() == length ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_READ_ERROR;
  };
  return Surface(cairo_image_surface_create_from_png_stream(read, &file));
}

}  // namespace

Surface LoadPicture(ResourceId id) {
  const ByteView file = EmbeddedPicture(id);
  if (file.empty()) return nullptr;
  const bool isBmp = Equal(FirstAtMost(file, 2), TextBytes("BM"));
  return isBmp ? ReadBmp(ByteReader(file)) : ReadPng(ByteReader(file));
}

std::vector<uint32_t> LoadIconSizes(ResourceId id) {
  constexpr size_t kBeforeCount = 4;
  constexpr size_t kBeforeOffset = 12;
  const ByteView file = EmbeddedPicture(id);
  if (file.empty()) return {};

  std::vector<uint32_t> sizes;
  ByteReader directory(file);
  directory.Skip(kBeforeCount);
  for (int left = directory.LittleEndian16(); left > 0; --left) {
    directory.Skip(kBeforeOffset);
    // Offsets count from the start of the file, so each image gets a fresh reader while the
    // directory keeps its place.
    ByteReader image(file);
    image.Skip(directory.LittleEndian32());
    const Bitmap bitmap = ReadBitmap(image, 2);
    sizes.push_back(bitmap.width);
    sizes.push_back(bitmap.height);
    std::ranges::copy(bitmap.pixels, std::back_inserter(sizes));
  }
  return sizes;
}

}  // namespace tolven
