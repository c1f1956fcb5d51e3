#include "image_to_png.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <memory>
#include <set>

namespace orvanta::server::pdf {

namespace {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// Scales the picture down while it is read, so a huge image is never held at full size.
void fitWithin(GdkPixbufLoader* loader, int width, int height, gpointer maxSidePtr) {
  const int maxSide = *static_cast<int*>(maxSidePtr);
  if (width <= maxSide && height <= maxSide) return;
  const double scale = static_cast<double>(maxSide) / std::max(width, height);
  gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(width * scale)),
                             std::max(1, static_cast<int>(height * scale)));
}

}  // namespace

std::optional<std::string> imageToPng(const std::string& mediaType, std::string_view bytes,
                                      int maxSide) {
  // Only plain raster types: the reader for each is picked by the type, not guessed from bytes.
  static const std::set<std::string> kRaster = {"image/png", "image/jpeg", "image/webp",
                                                "image/gif", "image/bmp"};
  if (bytes.empty() || kRaster.count(mediaType) == 0) return std::nullopt;
  GError* error = nullptr;
  std::unique_ptr<GdkPixbufLoader, GObjectUnref> loader(
      gdk_pixbuf_loader_new_with_mime_type(mediaType.c_str(), &error));
  g_clear_error(&error);
  if (!loader) return std::nullopt;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(fitWithin), &maxSide);
  const bool written = gdk_pixbuf_loader_write(
      loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error);
  g_clear_error(&error);
  // Closing is needed in every case; it also reports a picture that ended too soon.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), &error);
  g_clear_error(&error);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!written || !closed || pixbuf == nullptr) return std::nullopt;

  gchar* buffer = nullptr;
  gsize size = 0;
  if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", &error, nullptr)) {
    g_clear_error(&error);
    return std::nullopt;
  }
  std::string png(buffer, size);
  g_free(buffer);
  return png;
}

}  // namespace orvanta::server::pdf
