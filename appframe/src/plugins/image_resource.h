// An image held in the resource table: 8-bit RGBA pixels, shared by the image and menu
// plugins (a menu item may show one as its icon).
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "plugins/plugin_support.h"

namespace appframe::detail {

struct ImageResource final : Resource {
  explicit ImageResource(GdkPixbuf* adopted) : pixbuf(adopted) {}
  ~ImageResource() override { g_object_unref(pixbuf); }
  ImageResource(const ImageResource&) = delete;
  ImageResource& operator=(const ImageResource&) = delete;
  std::string_view kind() const override { return "image"; }

  GdkPixbuf* pixbuf;  // always RGBA, 8 bits a sample, with alpha
};

}  // namespace appframe::detail
