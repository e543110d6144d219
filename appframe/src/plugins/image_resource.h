// An image held in the resource table: 8-bit RGBA pixels, shared by the image and menu
// plugins (a menu item may show one as its icon). The pixels of one application's images are
// bounded, so a page cannot run the desktop out of memory with them.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "plugins/plugin_support.h"

namespace appframe::detail {

inline constexpr std::uint64_t kMaxImagePixels = 16'777'216;  // 4096 x 4096
inline constexpr std::uint64_t kImageBudgetBytes = 256ull << 20;

// The pixel bytes the application's images hold now. An image is charged when made and
// refunded when its last holder lets go, which may be a menu after the page closed its id.
class ImageBudget {
 public:
  std::uint64_t held() const { return held_.load(); }
  void charge(std::uint64_t bytes) { held_ += bytes; }
  void refund(std::uint64_t bytes) { held_ -= bytes; }

 private:
  std::atomic<std::uint64_t> held_{0};  // atomic: the last holder may let go on any thread
};

// The application's budget, made on first use.
std::shared_ptr<ImageBudget> image_budget(const App& app);

// Why an RGBA image of width x height may not be made now; empty when it may.
std::optional<std::string> image_size_refusal(const ImageBudget& budget, std::uint64_t width,
                                              std::uint64_t height);

struct ImageResource final : Resource {
  ImageResource(GdkPixbuf* adopted, std::shared_ptr<ImageBudget> budget)
      : pixbuf(adopted), budget_(std::move(budget)), bytes_(gdk_pixbuf_get_byte_length(adopted)) {
    budget_->charge(bytes_);
  }
  ~ImageResource() override {
    g_object_unref(pixbuf);
    budget_->refund(bytes_);
  }
  ImageResource(const ImageResource&) = delete;
  ImageResource& operator=(const ImageResource&) = delete;
  std::string_view kind() const override { return "image"; }

  GdkPixbuf* pixbuf;  // always RGBA, 8 bits a sample, with alpha

 private:
  std::shared_ptr<ImageBudget> budget_;
  std::uint64_t bytes_;
};

}  // namespace appframe::detail
