/*
 * Draws a dialog's pictures, colours and text into a cairo image surface whose pixel format
 * follows the screen's depth. Each drawing call first sets the context's source, a picture or a
 * colour, and then fills a rectangle or shows text with it. Errors while drawing stay in the cairo
 * context and come to light when Pixels is called. Pictures are loaded on first use and kept for
 * the canvas's lifetime.
 */
#include "platform/posix/canvas.h"

#include <sstream>

#include "base/errors.h"
#include "base/table.h"

namespace tolven {
namespace {

struct PixelFormat {
  int depth;
  cairo_format_t format;
};

constexpr PixelFormat kPixelFormats[] = {
    {16, CAIRO_FORMAT_RGB16_565},
    {24, CAIRO_FORMAT_RGB24},
    {30, CAIRO_FORMAT_RGB30},
};

// The room is negative when a single word is wider than the area: with -10, centred text starts 5
// pixels left of the area and right-aligned text 10.
int Indent(Alignment alignment, int room) {
  if (alignment == Alignment::kLeft) return 0;
  return alignment == Alignment::kCentre ? room / 2 : room;
}

}  // namespace

Canvas::Canvas(Size size, int depth)
    : size_(size),
      surface_(cairo_image_surface_create(
          Required(FindRow(kPixelFormats, &PixelFormat::depth, depth)).format, size.width,
          size.height)),
      cairo_(cairo_create(surface_.get())) {
  // One check covers both objects, as cairo_create on a failed surface returns a context in error.
  Require(cairo_status(cairo_.get()) == CAIRO_STATUS_SUCCESS, CKR_HOST_MEMORY);
}

void Canvas::DrawPicture(PlacedPicture picture) { DrawPicturePart(picture, {{0, 0}, size_}); }

void Canvas::DrawPicturePart(PlacedPicture picture, Area area) {
  if (UsePicture(picture)) FillArea(area);
}

void Canvas::FillWithPattern(ResourceId pattern, Area area) {
  if (!UsePicture({pattern, area.corner})) return;
  // Applies to the source that UsePicture has just set, so it must follow that call. The next
  // picture gets a fresh source that does not repeat.
  cairo_pattern_set_extend(cairo_get_source(cairo_.get()), CAIRO_EXTEND_REPEAT);
  FillArea(area);
}

void Canvas::Fill(Colour colour, Area area) {
  UseColour(colour);
  FillArea(area);
}

void Canvas::DrawText(const std::string& text, Area area, Font font, Colour colour,
                      Alignment alignment) {
  UseColour(colour);
  // Integer steps: a height of 20 puts the first baseline 18 below the top and the following ones
  // 25 apart.
  int baseline = area.corner.y + font.height * 9 / 10;
  for (const std::string& line : BreakIntoLines(text, font, area.size.width)) {
    // TextWidth also selects the font in which cairo_show_text then draws, so this call is needed
    // even for left-aligned text.
    const int indent = Indent(alignment, area.size.width - TextWidth(line, font));
    cairo_move_to(cairo_.get(), area.corner.x + indent, baseline);
    cairo_show_text(cairo_.get(), line.c_str());
    baseline += font.height * 5 / 4;
  }
}

int Canvas::TextWidth(const std::string& text, Font font) {
  cairo_select_font_face(cairo_.get(), font.family, CAIRO_FONT_SLANT_NORMAL,
                         CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cairo_.get(), font.height);
  cairo_text_extents_t extents;
  cairo_text_extents(cairo_.get(), text.c_str(), &extents);
  return static_cast<int>(extents.x_advance);
}

ByteView Canvas::Pixels() {
  // After an error cairo draws nothing more, and a dialog that no longer changes would mislead.
  Require(cairo_status(cairo_.get()) == CAIRO_STATUS_SUCCESS);
  // Cairo may hold back drawing, so it has to be flushed before the memory is read.
  cairo_surface_flush(surface_.get());
  // Rows may be padded: at 16 bits, 5 pixels take 10 bytes but the stride is 12. The view points
  // into the surface and shows later drawing too.
  const int length = cairo_image_surface_get_stride(surface_.get()) * size_.height;
  return {cairo_image_surface_get_data(surface_.get()), static_cast<size_t>(length)};
}

bool Canvas::UsePicture(PlacedPicture picture) {
  Surface& loaded = pictures_[picture.id];
  // A picture that fails to load leaves an empty entry, so the next use tries again.
  if (!loaded) loaded = LoadPicture(picture.id);
  if (!loaded) return false;
  cairo_set_source_surface(cairo_.get(), loaded.get(), picture.corner.x, picture.corner.y);
  return true;
}

void Canvas::UseColour(Colour colour) {
  constexpr double kFull = UINT8_MAX;
  cairo_set_source_rgb(cairo_.get(), colour.red / kFull, colour.green / kFull, colour.blue / kFull);
}

void Canvas::FillArea(Area area) {
  cairo_rectangle(cairo_.get(), area.corner.x, area.corner.y, area.size.width, area.size.height);
  cairo_fill(cairo_.get());
}

std::vector<std::string> Canvas::BreakIntoLines(const std::string& text, Font font, int width) {
  std::vector<std::string> lines;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    // A word that is too wide still gets a line of its own. Runs of blanks and line breaks in the
    // text shrink to one space.
    if (!lines.empty() && TextWidth(lines.back() + ' ' + word, font) <= width) {
      lines.back() += ' ' + word;
    } else {
      lines.push_back(word);
    }
  }
  return lines;
}

}  // namespace tolven
